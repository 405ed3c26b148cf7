// View controls on a real window under openbox: zoom label and sizes,
// opacity steps, keep-above as the window manager sees it, and the toolbar
// toggle that keeps the image in place on screen.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

// The toolbar toggle moves the window after 10 ms; a 30 ms timeout that has
// run is proof that the move has run too.
bool let_the_deferred_move_run() {
    bool done = false;
    g_timeout_add(
        30,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &done);
    return vxtest::pump_until([&] { return done; });
}

class WindowView : public vxtest::WindowTest {
protected:
    void open(bool with_image, int x = 300, int y = 400) {
        open_window(with_image ? vxtest::make_image(400, 300) : nullptr, x, y);
    }
    std::string zoom_text() const { return gtk_label_get_text(GTK_LABEL(fw->zoom_label)); }
    double opacity() const { return gtk_range_get_value(GTK_RANGE(fw->opacity_scale)); }
};

TEST_F(WindowView, ZoomLabels) {
    open(true);
    EXPECT_EQ(zoom_text(), "100%");
    const char* kIn[] = {"125%", "156%", "195%", "244%", "305%", "381%", "476%", "476%"};
    for (const char* label : kIn) {
        fw->handle_zoom_in();
        EXPECT_EQ(zoom_text(), label);
    }
    fw->handle_zoom_reset();
    EXPECT_EQ(zoom_text(), "100%");
    const char* kOut[] = {"80%", "64%", "51%", "40%", "32%", "26%", "20%", "20%"};
    for (const char* label : kOut) {
        fw->handle_zoom_out();
        EXPECT_EQ(zoom_text(), label);
    }
}

TEST_F(WindowView, ZoomWithoutAnImageChangesOnlyTheLabel) {
    open(false);
    fw->handle_zoom_in();
    fw->handle_zoom_in();
    EXPECT_DOUBLE_EQ(fw->zoom_level, 1.5625);
    EXPECT_EQ(zoom_text(), "156%");
    int w = 0;
    int h = 0;
    gtk_widget_get_size_request(fw->drawing_area, &w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

TEST_F(WindowView, ZoomResizesTheWindowButNotBelowTheBars) {
    open(true);
    const auto width_of_window = [&] {
        return gtk_widget_get_allocated_width(GTK_WIDGET(fw->window));
    };
    const auto area_height = [&] { return gtk_widget_get_allocated_height(fw->drawing_area); };
    for (int i = 0; i < 3; ++i)
        fw->handle_zoom_in();  // 195%: 781 x 585
    // The new size is the window manager's answer, which comes when it comes.
    vxtest::pump_until([&] { return width_of_window() >= 781 && area_height() >= 585; });
    const int bars = std::max(FloatingWindow::get_real_preferred_width(fw->toolbar),
                              FloatingWindow::get_real_preferred_width(fw->bottom_toolbar));
    int width = width_of_window();
    EXPECT_GE(width, std::max(bars, 781));
    EXPECT_GE(area_height(), 585);
    for (int i = 0; i < 10; ++i)
        fw->handle_zoom_out();
    vxtest::pump_until(
        [&] { return width_of_window() <= bars + 20 && area_height() <= 300 * 0.21 + 1; });
    width = width_of_window();
    EXPECT_GE(width, bars);
    // Tight fit: the window shrinks back to the widest bar.
    EXPECT_LE(width, bars + 20);
    EXPECT_LE(area_height(), 300 * 0.21 + 1);
}

TEST_F(WindowView, OpacitySteps) {
    open(true);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    fw->handle_opacity_change(true);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    for (int i = 0; i < 11; ++i)
        fw->handle_opacity_change(false);
    EXPECT_NEAR(opacity(), 0.45, 1e-9);
    EXPECT_NEAR(gtk_widget_get_opacity(GTK_WIDGET(fw->window)), 0.45, 1e-2);
    for (int i = 11; i < 18; ++i)
        fw->handle_opacity_change(false);
    EXPECT_NEAR(opacity(), 0.1, 1e-9);
    fw->handle_opacity_change(false);
    EXPECT_NEAR(opacity(), 0.1, 1e-9);
    // Moving the slider directly applies as well.
    gtk_range_set_value(GTK_RANGE(fw->opacity_scale), 0.7);
    EXPECT_NEAR(gtk_widget_get_opacity(GTK_WIDGET(fw->window)), 0.7, 1e-2);
}

TEST_F(WindowView, KeepAboveAsTheWindowManagerSeesIt) {
    open(true);
    EXPECT_TRUE(fw->keep_above);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->keep_above_button)));
    EXPECT_TRUE(vxtest::pump_until(
        [&] { return vxtest::has_net_wm_state(fw->window, "_NET_WM_STATE_ABOVE"); }));

    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw->keep_above_button), FALSE);
    EXPECT_FALSE(fw->keep_above);
    EXPECT_TRUE(vxtest::pump_until(
        [&] { return !vxtest::has_net_wm_state(fw->window, "_NET_WM_STATE_ABOVE"); }));

    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw->keep_above_button), TRUE);
    EXPECT_TRUE(fw->keep_above);
    EXPECT_TRUE(vxtest::pump_until(
        [&] { return vxtest::has_net_wm_state(fw->window, "_NET_WM_STATE_ABOVE"); }));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(WindowView, ToolbarToggleKeepsTheImageInPlace) {
    open(true, 300, 400);
    int x0 = 0;
    int y0 = 0;
    ASSERT_TRUE(vxtest::root_origin(fw->drawing_area, &x0, &y0));
    ASSERT_EQ(y0, 400);
    int wx = 0;
    int wy = 0;
    gtk_window_get_position(fw->window, &wx, &wy);
    const int toolbar_height = gtk_widget_get_allocated_height(fw->toolbar);
    ASSERT_GT(toolbar_height, 0);

    fw->handle_toolbar_toggle();  // hide
    EXPECT_FALSE(fw->toolbars_visible);
    EXPECT_FALSE(gtk_widget_get_visible(fw->toolbar));
    EXPECT_FALSE(gtk_widget_get_visible(fw->bottom_toolbar));
    EXPECT_FALSE(Settings::instance()->toolbars_visible);
    EXPECT_NE(read_file(Settings::instance()->settings_file_path).find("toolbars_visible=false"),
              std::string::npos);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(vxtest::pump_until([&] {
        gtk_window_get_position(fw->window, &x, &y);
        return y == wy + toolbar_height;
    }));
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    ASSERT_TRUE(vxtest::root_origin(fw->drawing_area, &x, &y));
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);

    fw->handle_toolbar_toggle();  // show again
    EXPECT_TRUE(fw->toolbars_visible);
    EXPECT_TRUE(gtk_widget_get_visible(fw->toolbar));
    ASSERT_TRUE(vxtest::pump_until([&] {
        gtk_window_get_position(fw->window, &x, &y);
        return y == wy;
    }));
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    ASSERT_TRUE(vxtest::root_origin(fw->drawing_area, &x, &y));
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);

    // Twice within the 10 ms of the move (F11 pressed twice quickly): the
    // second toggle starts from where the first was about to put the window.
    fw->handle_toolbar_toggle();
    fw->handle_toolbar_toggle();
    ASSERT_TRUE(let_the_deferred_move_run());
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    ASSERT_TRUE(vxtest::root_origin(fw->drawing_area, &x, &y));
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);

    // The header toggle button shows the state whichever way it changed (the
    // command as F11 runs it, or a click on the button), and each change
    // flips the bars exactly once.
    GtkToggleButton* button = GTK_TOGGLE_BUTTON(fw->toolbar_toggle_button);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fw->handle_toolbar_toggle();
        EXPECT_FALSE(fw->toolbars_visible);
        EXPECT_FALSE(gtk_toggle_button_get_active(button));
        gtk_button_clicked(GTK_BUTTON(button));
        EXPECT_TRUE(fw->toolbars_visible);
        EXPECT_TRUE(gtk_toggle_button_get_active(button));
        EXPECT_TRUE(Settings::instance()->toolbars_visible);
    }
}

// Shown again, the bars come above and below the image; at a screen edge
// the window stays on the screen (its header bar reachable), and the image
// moves as little as that allows.
TEST_F(WindowView, ToolbarsShownAtAScreenEdgeKeepTheWindowOnTheScreen) {
    GdkWindow* root = gdk_get_default_root_window();
    const int screen_height = gdk_window_get_height(root);
    struct Case {
        const char* name;
        int image_y;
    };
    for (const Case& c : {Case{"top", 0}, Case{"bottom", screen_height - 310}}) {
        SCOPED_TRACE(c.name);
        Settings::instance()->toolbars_visible = false;
        open(true, 300, c.image_y);
        fw->handle_toolbar_toggle();
        ASSERT_TRUE(fw->toolbars_visible);
        ASSERT_TRUE(let_the_deferred_move_run());
        ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
        int y = 0;
        gtk_window_get_position(fw->window, nullptr, &y);
        const int height = gtk_widget_get_allocated_height(GTK_WIDGET(fw->window));
        EXPECT_GT(gtk_widget_get_allocated_height(fw->bottom_toolbar), 1);
        EXPECT_GE(y, 0);
        EXPECT_LE(y + height, screen_height);
        fw->handle_close();
        fw = nullptr;
        vxtest::pump_for(20);
    }
}

// A capture at the right edge lies at an offset inside the wider window.
// Grown by a zoom or a rotation, the image moves left as far as needed
// rather than push the window (and its close button) past the screen's edge:
// not every window manager pulls it back. Back at its own size, it returns.
TEST_F(WindowView, AGrownImageAtTheRightEdgeKeepsTheWindowOnTheScreen) {
    const int screen_width = gdk_window_get_width(gdk_get_default_root_window());
    struct Case {
        const char* name;
        int width, height;
        void (FloatingWindow::*grow)();
        void (FloatingWindow::*back)();
    };
    for (const Case& c :
         {Case{"zoom in", 200, 150, &FloatingWindow::handle_zoom_in,
               &FloatingWindow::handle_zoom_reset},
          Case{"rotate", 100, 300, &FloatingWindow::handle_rotate, &FloatingWindow::handle_undo}}) {
        SCOPED_TRACE(c.name);
        open_window(vxtest::make_image(c.width, c.height), screen_width - c.width, 400);
        ASSERT_GT(fw->image_offset_x, 0);
        int x = 0;
        gtk_window_get_position(fw->window, &x, nullptr);
        (fw->*c.grow)();
        // Where the window asks to end, as it does not move itself.
        EXPECT_EQ(x + fw->image_offset_x + fw->view_width(), screen_width);
        int width = 0;
        gtk_widget_get_size_request(fw->drawing_area, &width, nullptr);
        EXPECT_LE(x + std::max(width, fw->bar_width()), screen_width);
        // Back at its own size, the image lies over its region again.
        (fw->*c.back)();
        EXPECT_EQ(x + fw->image_offset_x, screen_width - c.width);
        fw->handle_close();
        fw = nullptr;
        vxtest::pump_for(20);
    }
}

}  // namespace
