// The window built ahead of a capture: it must open exactly as a window
// built after the grab would, on a real X server with openbox.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_support.h"

namespace {

struct Opened {
    int x = 0, y = 0;  // the drawing area's origin on the screen
    int width = 0, height = 0;
    double zoom = 0.0;
};

class WindowSpare : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        Settings* s = Settings::instance();
        s->toolbars_visible = true;
        s->line_width = 8.0;
    }
    void TearDown() override { FloatingWindow::discard_spare(); }

    // Opens a capture of a fresh image, through the spare or not, waits for
    // its placement, records where it went and closes it.
    Opened open_and_close(int width, int height, int x, int y, bool spare) {
        if (spare)
            FloatingWindow::prepare_spare();
        GdkPixbuf* image = vxtest::make_image(width, height);
        FloatingWindow* fw = FloatingWindow::open_capture(nullptr, image, x, y);
        g_object_unref(image);
        fw->show();
        Opened result;
        EXPECT_TRUE(vxtest::wait_until_placed(fw->window));
        EXPECT_TRUE(vxtest::root_origin(fw->drawing_area, &result.x, &result.y));
        GtkWidget* top = GTK_WIDGET(fw->window);
        vxtest::pump_until([&] { return gtk_widget_get_allocated_height(top) > 1; });
        result.width = gtk_widget_get_allocated_width(top);
        result.height = gtk_widget_get_allocated_height(top);
        result.zoom = fw->zoom_level;
        EXPECT_EQ(gtk_window_get_focus(fw->window), fw->drawing_area);
        EXPECT_FALSE(gtk_widget_get_sensitive(fw->undo_button));
        g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
        fw->handle_close();
        EXPECT_TRUE(vxtest::pump_until([&] { return top == nullptr; }));
        return result;
    }
};

TEST_F(WindowSpare, OpensAsAWindowBuiltAfterTheGrab) {
    struct Case {
        int width, height, x, y;
        bool toolbars_visible;
    };
    const Case kCases[] = {
        {600, 444, 300, 400, true},  {600, 444, 300, 400, false},
        {40, 30, 0, 0, true},         // narrower than the bars, at the top edge
        {1920, 1200, 0, 0, true},     // the whole screen: zoomed out to fit
        {500, 300, 1700, 800, true},  // ends past the right edge
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "+" << c.x << "+" << c.y
                                        << " bars " << c.toolbars_visible);
        Settings::instance()->toolbars_visible = c.toolbars_visible;
        const Opened built_after = open_and_close(c.width, c.height, c.x, c.y, false);
        const Opened built_ahead = open_and_close(c.width, c.height, c.x, c.y, true);
        EXPECT_EQ(built_ahead.x, built_after.x);
        EXPECT_EQ(built_ahead.y, built_after.y);
        EXPECT_EQ(built_ahead.width, built_after.width);
        EXPECT_EQ(built_ahead.height, built_after.height);
        EXPECT_EQ(built_ahead.zoom, built_after.zoom);
    }
}

TEST_F(WindowSpare, WaitsOffTheScreenAndOutsideTheApplication) {
    FloatingWindow::prepare_spare();
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* spare = nullptr;
    for (GList* l = toplevels; l != nullptr; l = l->next) {
        if (gtk_widget_get_realized(GTK_WIDGET(l->data)))
            spare = GTK_WIDGET(l->data);
    }
    g_list_free(toplevels);
    ASSERT_NE(spare, nullptr);
    vxtest::pump_for(100);
    EXPECT_FALSE(gtk_widget_get_mapped(spare));
    EXPECT_EQ(gtk_window_get_application(GTK_WINDOW(spare)), nullptr);
    // Discarding destroys it, and a second discard has nothing left to do.
    g_object_add_weak_pointer(G_OBJECT(spare), reinterpret_cast<gpointer*>(&spare));
    FloatingWindow::discard_spare();
    EXPECT_EQ(spare, nullptr);
    FloatingWindow::discard_spare();
}

TEST_F(WindowSpare, SettingsChangedWhileItWaitedAreFollowed) {
    FloatingWindow::prepare_spare();
    Settings* s = Settings::instance();
    s->line_width = 17.0;
    s->pen_color_g = 0.5;
    GdkPixbuf* image = vxtest::make_image(200, 100);
    FloatingWindow* fw = FloatingWindow::open_capture(nullptr, image, 100, 300);
    g_object_unref(image);
    fw->show();
    EXPECT_DOUBLE_EQ(fw->style.line_width, 17.0);
    EXPECT_DOUBLE_EQ(fw->style.color.green, 0.5);
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(fw->width_spin)), 17.0);
    s->pen_color_g = 0.0;
    GtkWidget* top = GTK_WIDGET(fw->window);
    g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
    fw->handle_close();
    EXPECT_TRUE(vxtest::pump_until([&] { return top == nullptr; }));
}

}  // namespace
