// Helpers of the tests that look at the annotation window on the real
// screen: pattern images, XTest pointer input, screen pixels, a fixture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/floating_window.h"
#include "editor/view_math.h"
#include "settings/settings.h"
#include "support/pattern.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace placement_checks {

// An opaque image of the unique colour pattern from pattern pixel (px0, 0).
inline GdkPixbuf* pattern_image(int width, int height, int px0) {
    // The caller owns the returned image. It has no alpha, hence the three bytes per pixel below.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guint8* pixels = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guint8* p = pixels + y * stride + x * 3;
            // With px0 = 250, column 6 is pattern pixel 256: red wraps to 0 and, in the first 256
            // rows, blue becomes 16.
            pattern_pixel(px0 + x, y, p[0], p[1], p[2]);
        }
    }
    return image;
}

// Runs xdotool and waits for it to exit. The flush sends GTK's queued requests first, as xdotool
// talks to the X server over a connection of its own.
inline bool xdotool(const std::vector<std::string>& args) {
    gdk_display_flush(gdk_display_get_default());
    std::vector<gchar*> argv = {const_cast<gchar*>("xdotool")};
    for (const std::string& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    // The spawn call finds the end of the arguments by this null.
    argv.push_back(nullptr);
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr))
        return false;
    // A successful spawn only means the program ran; a non-zero exit is also reported as false.
    return g_spawn_check_wait_status(status, nullptr);
}

// Whether the screen shows `image` 1:1 on device pixels at (x, y), asked of
// the X server; x and y in GDK's pixels, `scale` device pixels each.
inline bool screen_shows(const GdkPixbuf* image, int x, int y, int scale = 1) {
    // The image is measured in device pixels but the request in GDK's: at scale 2 an image 200
    // wide asks for 100 and gets 200 back. A size that scale does not divide fails the size check.
    const int w = gdk_pixbuf_get_width(image);
    const int h = gdk_pixbuf_get_height(image);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w / scale, h / scale);
    if (shot == nullptr)
        return false;
    bool same = gdk_pixbuf_get_width(shot) == w && gdk_pixbuf_get_height(shot) == h;
    for (int row = 0; same && row < h; ++row) {
        const guint8* a = gdk_pixbuf_read_pixels(shot) + row * gdk_pixbuf_get_rowstride(shot);
        const guint8* b = gdk_pixbuf_read_pixels(image) + row * gdk_pixbuf_get_rowstride(image);
        for (int col = 0; same && col < w; ++col) {
            // The channel counts are taken separately, as one side may carry alpha; only the three
            // colour bytes are compared.
            const int ca = gdk_pixbuf_get_n_channels(shot);
            const int cb = gdk_pixbuf_get_n_channels(image);
            same = memcmp(a + col * ca, b + col * cb, 3) == 0;
        }
    }
    g_object_unref(shot);
    return same;
}

// Exact match with no tolerance, so a blended edge pixel of a stroke does not count.
inline bool screen_is_red(int x, int y) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (shot == nullptr)
        return false;
    const guint8* p = gdk_pixbuf_read_pixels(shot);
    const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
    g_object_unref(shot);
    return red;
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
    // Presenting is only a request to the window manager, so the window becomes active some time
    // later.
    gtk_window_present(fw->window);
    return vxtest::pump_until([&] { return gtk_window_is_active(fw->window) != FALSE; });
}

// Tests pair open with close, which waits for the window to be gone so that it cannot cover the
// next one's pixels.
class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &g);
        screen_width = g.width;
        screen_height = g.height;
        // The defaults (an opaque red pen 8 wide), without shadow and outline.
        Settings* s = vxtest::reset_settings();
        s->shadow_enabled = false;
        s->outline_enabled = false;
    }
    // Settings is shared between tests, and a test may have left the bars hidden.
    void TearDown() override { Settings::instance()->toolbars_visible = true; }

    // The caller keeps its own reference to the image and releases it. A failed placement is
    // recorded with EXPECT because gtest's ASSERT macros cannot be used in a function that returns
    // a value.
    FloatingWindow* open(GdkPixbuf* image, int x, int y) {
        auto* fw = new FloatingWindow(nullptr, image, x, y);  // owned by its window
        fw->show();
        EXPECT_TRUE(vxtest::wait_until_placed(fw->window));
        return fw;
    }

    void close(FloatingWindow* fw) {
        GtkWindow* top = fw->window;
        // GObject sets top to null when the window is finalized, which is what the wait below
        // watches. The window owns fw, so fw must not be used after this method.
        g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
        fw->has_unsaved_changes = false;
        fw->handle_close();
        EXPECT_TRUE(vxtest::pump_until([&] { return top == nullptr; }));
    }

    int screen_width = 0;
    int screen_height = 0;
};

}  // namespace placement_checks
