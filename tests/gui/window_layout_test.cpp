// Construction, layout and the one-time placement of the annotation window,
// on a real X server with openbox managing the windows.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace {

class WindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        vxtest::reset_settings();
    }

    // Opens a capture-mode window for a fresh image and waits for placement.
    FloatingWindow* open(int width, int height, int x, int y) {
        GdkPixbuf* image = vxtest::make_image(width, height);
        auto* fw = new FloatingWindow(nullptr, image, x, y);  // owned by its window
        g_object_unref(image);
        fw->show();
        EXPECT_TRUE(vxtest::wait_until_placed(fw->window));
        return fw;
    }

    // Closes through the command and waits until the top-level is gone.
    void close(FloatingWindow* fw) {
        GtkWindow* top = fw->window;
        ASSERT_NE(top, nullptr);
        g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
        fw->handle_close();  // deletes fw
        EXPECT_TRUE(vxtest::pump_until([&] { return top == nullptr; }));
    }
};

TEST_F(WindowLayout, ConstructorKeepsTheImageAndTheSettings) {
    Settings* s = Settings::instance();
    s->line_width = 13.0;
    s->pen_color_r = 0.25;
    s->pen_color_g = 0.5;
    s->pen_color_b = 0.75;
    s->pen_color_a = 0.9;
    s->shadow_enabled = false;
    s->outline_width = 4.5;
    s->shadow_offset = 6.0;

    GdkPixbuf* image = vxtest::make_image(120, 90);
    auto* fw = new FloatingWindow(nullptr, image, 10, 200);
    // The window holds a reference of its own, not a copy: a capture is as
    // large as the screen, and history entries are never changed in place.
    EXPECT_EQ(G_OBJECT(image)->ref_count, 2u);
    ASSERT_EQ(fw->history.size(), 1u);
    EXPECT_EQ(fw->history[0].get(), image);
    EXPECT_EQ(fw->history_index, 0);
    EXPECT_FALSE(fw->has_unsaved_changes);
    g_autoptr(GdkPixbuf) expected = gdk_pixbuf_copy(image);
    g_object_unref(image);
    // The caller's reference gone, the window's image is whole.
    EXPECT_EQ(gdk_pixbuf_get_width(fw->shown_image()), 120);
    EXPECT_EQ(memcmp(gdk_pixbuf_get_pixels(expected), gdk_pixbuf_get_pixels(fw->shown_image()),
                     gdk_pixbuf_get_byte_length(expected)),
              0);

    EXPECT_DOUBLE_EQ(fw->style.line_width, 13.0);
    EXPECT_DOUBLE_EQ(fw->style.color.red, 0.25);
    EXPECT_DOUBLE_EQ(fw->style.color.green, 0.5);
    EXPECT_DOUBLE_EQ(fw->style.color.blue, 0.75);
    EXPECT_DOUBLE_EQ(fw->style.color.alpha, 0.9);
    EXPECT_FALSE(fw->style.shadow_enabled);
    EXPECT_DOUBLE_EQ(fw->style.outline_width, 4.5);
    EXPECT_DOUBLE_EQ(fw->style.shadow_offset, 6.0);
    EXPECT_EQ(fw->initial_x, 10);
    EXPECT_EQ(fw->initial_y, 200);
    EXPECT_EQ(fw->zoom_level, 1.0);
    EXPECT_EQ(fw->current_tool, FloatingWindow::Tool::Pen);

    // Built and shown by the constructor, kept above, focus on the drawing area.
    ASSERT_NE(fw->window, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(fw->window)));
    EXPECT_EQ(gtk_window_get_focus(fw->window), fw->drawing_area);
    // The title comes from the header bar.
    EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(fw->header_bar)), "Vellumix");
    EXPECT_EQ(gtk_window_get_titlebar(fw->window), fw->header_bar);
    EXPECT_TRUE(gtk_window_get_resizable(fw->window));
    EXPECT_TRUE(gtk_widget_get_app_paintable(GTK_WIDGET(fw->window)));
    int w = 0;
    int h = 0;
    gtk_widget_get_size_request(fw->drawing_area, &w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 90);
    EXPECT_TRUE(gtk_widget_get_events(fw->drawing_area) & GDK_POINTER_MOTION_MASK);
    EXPECT_TRUE(gtk_widget_get_events(fw->drawing_area) & GDK_BUTTON_PRESS_MASK);
    EXPECT_TRUE(gtk_widget_get_events(fw->drawing_area) & GDK_BUTTON_RELEASE_MASK);

    // A later settings change reaches only windows built afterwards.
    s->line_width = 20.0;
    EXPECT_DOUBLE_EQ(fw->style.line_width, 13.0);
    s->shadow_enabled = true;
    s->outline_width = 2.0;
    s->shadow_offset = 3.0;
    s->pen_color_r = 1.0;
    s->pen_color_g = 0.0;
    s->pen_color_b = 0.0;
    s->pen_color_a = 1.0;
    close(fw);
}

TEST_F(WindowLayout, ImageLiesExactlyOverTheCapturedRegion) {
    struct Case {
        int x, y;
        bool toolbars_visible;
    };
    const Case kCases[] = {{300, 400, true}, {300, 400, false}, {317, 263, true}, {41, 97, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " bars " << c.toolbars_visible);
        Settings::instance()->toolbars_visible = c.toolbars_visible;
        FloatingWindow* fw = open(240, 160, c.x, c.y);
        EXPECT_TRUE(fw->initial_position_applied);
        EXPECT_EQ(gtk_widget_get_visible(fw->toolbar), c.toolbars_visible);
        EXPECT_EQ(gtk_widget_get_visible(fw->bottom_toolbar), c.toolbars_visible);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(vxtest::root_origin(fw->drawing_area, &x, &y));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        close(fw);
    }
}

TEST_F(WindowLayout, RegionAtTheTopOfTheScreenPutsTheWindowAtZero) {
    FloatingWindow* fw = open(200, 100, 150, 10);
    int wx = 0;
    int wy = 0;
    gtk_window_get_position(fw->window, &wx, &wy);
    EXPECT_EQ(wy, 0);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(vxtest::root_origin(fw->drawing_area, &x, &y));
    EXPECT_EQ(x, 150);
    // The image sits lower than the region, right under the bars.
    EXPECT_EQ(y, wy + gtk_widget_get_allocated_height(fw->header_bar) +
                     gtk_widget_get_allocated_height(fw->toolbar));
    EXPECT_GT(y, 10);
    close(fw);
}

// The window manager keeps a new window on the screen; no frame of the
// window's own may stick out left of the image there.
TEST_F(WindowLayout, RegionAtTheLeftEdgeLiesExactlyOverIt) {
    FloatingWindow* fw = open(200, 100, 0, 400);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(vxtest::root_origin(fw->drawing_area, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 400);
    close(fw);
}

TEST_F(WindowLayout, PlacementHappensOnceOnly) {
    FloatingWindow* fw = open(200, 100, 220, 300);
    // A later resize (zooming) allocates again but must not move the window.
    gtk_window_move(fw->window, 20, 30);
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    fw->handle_zoom_in();
    vxtest::pump_for(200);
    int x = 0;
    int y = 0;
    gtk_window_get_position(fw->window, &x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    close(fw);
}

TEST_F(WindowLayout, NarrowCaptureGetsTheWidthOfTheWidestBar) {
    FloatingWindow* fw = open(40, 30, 100, 200);
    const int window_width = gtk_widget_get_allocated_width(GTK_WIDGET(fw->window));
    const int bars = std::max(FloatingWindow::get_real_preferred_width(fw->toolbar),
                              FloatingWindow::get_real_preferred_width(fw->bottom_toolbar));
    EXPECT_GE(window_width, bars);
    EXPECT_GT(window_width, 300);
    // Every tool item fits: the overflow arrow is not needed.
    for (GtkWidget* bar : {fw->toolbar, fw->bottom_toolbar}) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
        for (GList* l = items; l != nullptr; l = l->next)
            EXPECT_TRUE(gtk_widget_get_child_visible(GTK_WIDGET(l->data)));
        g_list_free(items);
    }
    close(fw);
}

TEST_F(WindowLayout, RealPreferredWidth) {
    EXPECT_EQ(FloatingWindow::get_real_preferred_width(nullptr), 0);
    GtkWidget* label = gtk_label_new("a long label that is not shown yet");
    g_object_ref_sink(label);
    EXPECT_EQ(FloatingWindow::get_real_preferred_width(label), 0);
    gtk_widget_show(label);
    GtkRequisition natural;
    gtk_widget_get_preferred_size(label, nullptr, &natural);
    EXPECT_EQ(FloatingWindow::get_real_preferred_width(label), natural.width);

    // A narrow container counts each visible child as at least 34, plus 60.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    g_object_ref_sink(box);
    GtkWidget* small = gtk_label_new("a");
    GtkWidget* hidden = gtk_label_new("b");
    gtk_box_pack_start(GTK_BOX(box), small, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("c"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), hidden, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    gtk_widget_hide(hidden);
    gtk_widget_get_preferred_size(small, nullptr, &natural);
    ASSERT_LT(natural.width, 34);
    EXPECT_EQ(FloatingWindow::get_real_preferred_width(box), 2 * 34 + 60);
    gtk_widget_hide(box);
    EXPECT_EQ(FloatingWindow::get_real_preferred_width(box), 0);
    gtk_widget_destroy(box);
    g_object_unref(box);
    gtk_widget_destroy(label);
    g_object_unref(label);
}

TEST_F(WindowLayout, BrowseModeWithoutImages) {
    auto* fw = new FloatingWindow(nullptr, nullptr, 0, 0);
    fw->show();
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    EXPECT_TRUE(fw->history.empty());
    EXPECT_EQ(fw->history_index, -1);
    EXPECT_EQ(fw->shown_image(), nullptr);
    int w = 0;
    int h = 0;
    gtk_widget_get_size_request(fw->drawing_area, &w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->nav_label)), "-/-");
    EXPECT_FALSE(gtk_widget_get_sensitive(fw->undo_button));
    EXPECT_FALSE(gtk_widget_get_sensitive(fw->redo_button));
    // Browse mode goes to the top-left corner of the screen.
    int x = -1;
    int y = -1;
    gtk_window_get_position(fw->window, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(fw->initial_position_applied);
    // Commands on the image do nothing.
    fw->handle_rotate();
    fw->handle_undo();
    fw->handle_redo();
    EXPECT_TRUE(fw->history.empty());
    close(fw);
}

TEST_F(WindowLayout, WindowManagerCloseDestroysTheWindow) {
    FloatingWindow* fw = open(100, 80, 200, 200);
    GtkWindow* top = fw->window;
    g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
    // The same path as the window manager's close button: a delete event.
    gtk_window_close(top);
    EXPECT_TRUE(vxtest::pump_until([&] { return top == nullptr; }));
}

TEST_F(WindowLayout, PendingMoveFindsNoWindowAfterClose) {
    FloatingWindow* fw = open(100, 80, 200, 200);
    fw->handle_toolbar_toggle();  // schedules the 10 ms move
    close(fw);                    // within the 10 ms
    vxtest::pump_for(100);        // the move runs and must find nothing
    Settings::instance()->toolbars_visible = true;
    SUCCEED();
}

TEST_F(WindowLayout, DelayedMoveUsesAWeakReference) {
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(top);
    ASSERT_TRUE(vxtest::wait_until_placed(GTK_WINDOW(top)));
    schedule_delayed_move(GTK_WINDOW(top), 123, 234);
    vxtest::pump_for(5);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(vxtest::pump_until([&] {
        gtk_window_get_position(GTK_WINDOW(top), &x, &y);
        return x == 123 && y == 234;
    }));
    const guint id = schedule_delayed_move(GTK_WINDOW(top), 5, 5);
    EXPECT_GT(id, 0u);
    gtk_widget_destroy(top);
    vxtest::pump_for(50);  // the timeout runs with a cleared reference
}

}  // namespace
