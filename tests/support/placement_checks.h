// The annotation window over its region on the real screen: one set of
// checks, compiled into a test binary per screen size (the session options
// of the including file choose the size).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/floating_window.h"
#include "editor/view_math.h"
#include "settings/settings.h"
#include "support/pattern.h"
#include "support/window_support.h"

namespace placement_checks {

// An opaque image of the unique colour pattern from pattern pixel (px0, 0).
inline GdkPixbuf* pattern_image(int width, int height, int px0) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guint8* pixels = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guint8* p = pixels + y * stride + x * 3;
            pattern_pixel(px0 + x, y, p[0], p[1], p[2]);
        }
    }
    return image;
}

inline bool xdotool(const std::vector<std::string>& args) {
    gdk_display_flush(gdk_display_get_default());
    std::vector<gchar*> argv = {const_cast<gchar*>("xdotool")};
    for (const std::string& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr))
        return false;
    return g_spawn_check_wait_status(status, nullptr);
}

// Whether the screen shows `image` 1:1 at (x, y), asked of the X server.
inline bool screen_shows(const GdkPixbuf* image, int x, int y) {
    const int w = gdk_pixbuf_get_width(image);
    const int h = gdk_pixbuf_get_height(image);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
    if (shot == nullptr)
        return false;
    bool same = gdk_pixbuf_get_width(shot) == w && gdk_pixbuf_get_height(shot) == h;
    for (int row = 0; same && row < h; ++row) {
        const guint8* a = gdk_pixbuf_read_pixels(shot) + row * gdk_pixbuf_get_rowstride(shot);
        const guint8* b = gdk_pixbuf_read_pixels(image) + row * gdk_pixbuf_get_rowstride(image);
        for (int col = 0; same && col < w; ++col) {
            const int ca = gdk_pixbuf_get_n_channels(shot);
            const int cb = gdk_pixbuf_get_n_channels(image);
            same = memcmp(a + col * ca, b + col * cb, 3) == 0;
        }
    }
    g_object_unref(shot);
    return same;
}

inline void pixel(const GdkPixbuf* image, int x, int y, guint8 out[3]) {
    const guint8* p = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                      x * gdk_pixbuf_get_n_channels(image);
    memcpy(out, p, 3);
}

// The window's frame in screen pixels.
inline GdkRectangle frame_of(FloatingWindow* fw) {
    GdkRectangle r = {0, 0, 0, 0};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(fw->window)), &r);
    return r;
}

inline bool focus(FloatingWindow* fw) {
    gtk_window_present(fw->window);
    return vxtest::pump_until([&] { return gtk_window_is_active(fw->window) != FALSE; });
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &g);
        screen_width = g.width;
        screen_height = g.height;
        Settings* s = Settings::instance();
        s->shadow_enabled = false;
        s->outline_enabled = false;
        s->line_width = 8.0;
        s->pen_color_r = 1.0;
        s->pen_color_g = 0.0;
        s->pen_color_b = 0.0;
        s->pen_color_a = 1.0;
    }
    void TearDown() override { Settings::instance()->toolbars_visible = true; }

    FloatingWindow* open(GdkPixbuf* image, int x, int y) {
        auto* fw = new FloatingWindow(nullptr, image, x, y);  // owned by its window
        fw->show();
        EXPECT_TRUE(vxtest::wait_until_placed(fw->window));
        return fw;
    }

    void close(FloatingWindow* fw) {
        GtkWindow* top = fw->window;
        g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
        fw->has_unsaved_changes = false;
        fw->handle_close();
        EXPECT_TRUE(vxtest::pump_until([&] { return top == nullptr; }));
    }

    int screen_width = 0;
    int screen_height = 0;
};

// Left, middle and right edge, bars shown and hidden, then flipped with F11:
// the screen shows the captured pixels where they were captured, and a line
// dragged across the screen lands on the image pixels that lay under it.
TEST_F(Placement, ImageLiesOverItsRegionAndALineLandsUnderThePointer) {
    const int w = 200;
    const int h = 150;
    const int y = screen_height / 2 - h / 2;
    const int xs[] = {0, screen_width / 2 - w / 2, screen_width - w};
    for (const bool bars : {true, false}) {
        for (const int x : xs) {
            SCOPED_TRACE(testing::Message() << "region at " << x << "," << y << " bars " << bars);
            Settings::instance()->toolbars_visible = bars;
            GdkPixbuf* image = pattern_image(w, h, x);
            FloatingWindow* fw = open(image, x, y);
            EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(image, x, y); }));
            const GdkRectangle frame = frame_of(fw);
            EXPECT_GE(frame.x, 0);
            EXPECT_LE(frame.x + frame.width, screen_width);

            ASSERT_TRUE(focus(fw));
            ASSERT_TRUE(vxtest::xtest_key("F11"));
            ASSERT_TRUE(vxtest::pump_until([&] { return fw->toolbars_visible != bars; }));
            ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
            EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(image, x, y); }))
                << "after F11";
            const GdkRectangle toggled = frame_of(fw);
            EXPECT_GE(toggled.x, 0);
            EXPECT_LE(toggled.x + toggled.width, screen_width);

            // A horizontal line through image row 75, from column 20 to 150.
            fw->handle_tool_change(FloatingWindow::Tool::Line);
            const int row = y + 75;
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 20), std::to_string(row)}));
            ASSERT_TRUE(xdotool({"mousedown", "1"}));
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 90), std::to_string(row)}));
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 150), std::to_string(row)}));
            ASSERT_TRUE(xdotool({"mouseup", "1"}));
            ASSERT_TRUE(vxtest::pump_until([&] { return fw->history.size() == 2; }));
            const GdkPixbuf* done = fw->shown_image();
            guint8 p[3];
            guint8 before[3];
            for (const int col : {22, 85, 148}) {
                SCOPED_TRACE(col);
                pixel(done, col, 75, p);
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[1], 0);
                EXPECT_EQ(p[2], 0);
            }
            // Beyond the round caps and above the stroke the capture is untouched.
            for (const auto& at : {std::pair<int, int>{14, 75}, {156, 75}, {85, 69}, {85, 81}}) {
                SCOPED_TRACE(testing::Message() << at.first << "," << at.second);
                pixel(done, at.first, at.second, p);
                pixel(image, at.first, at.second, before);
                EXPECT_EQ(memcmp(p, before, 3), 0);
            }
            g_object_unref(image);
            close(fw);
        }
    }
}

// A full-screen capture opens at the largest zoom-out step at which the
// whole window, both toolbars included, is on the screen.
TEST_F(Placement, FullScreenCaptureOpensZoomedOutToFit) {
    Settings::instance()->toolbars_visible = true;
    GdkPixbuf* image = pattern_image(screen_width, screen_height, 0);
    FloatingWindow* fw = open(image, 0, 0);
    g_object_unref(image);
    EXPECT_LT(fw->zoom_level, 1.0);
    // One step larger the bars and the image would be higher than the screen.
    const int bars = gtk_widget_get_allocated_height(fw->header_bar) +
                     gtk_widget_get_allocated_height(fw->toolbar) +
                     gtk_widget_get_allocated_height(fw->bottom_toolbar);
    EXPECT_GT(bars + zoomed_size(screen_height, zoom_step_in(fw->zoom_level)), screen_height)
        << "not the largest fitting step: " << fw->zoom_level;
    const std::string label = std::to_string(zoom_percent(fw->zoom_level)) + "%";
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)), label);
    const GdkRectangle frame = frame_of(fw);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, screen_width);
    EXPECT_LE(frame.y + frame.height, screen_height);
    int bx = 0;
    int by = 0;
    ASSERT_TRUE(vxtest::root_origin(fw->bottom_toolbar, &bx, &by));
    EXPECT_LE(by + gtk_widget_get_allocated_height(fw->bottom_toolbar), screen_height);

    ASSERT_TRUE(focus(fw));
    ASSERT_TRUE(vxtest::xtest_key("ctrl+0"));
    EXPECT_TRUE(vxtest::pump_until([&] { return fw->zoom_level == 1.0; }));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)), "100%");
    close(fw);
}

}  // namespace placement_checks
