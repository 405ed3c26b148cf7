// The annotation window on a window scale of 2: the capture shown 1:1 on
// device pixels, over its region, and drawn on in device pixels.
// session-options: --screen 3840x2160x24
#include "support/placement_support.h"

namespace {

// Before gtk_init in main: GDK reads the scale once, when it opens the display.
const bool kScaled = g_setenv("GDK_SCALE", "2", TRUE);

using placement_checks::pattern_image;
using placement_checks::pixel;
using placement_checks::Placement;
using placement_checks::screen_shows;
using placement_checks::xdotool;

TEST_F(Placement, ScaledWindowShowsTheCaptureOnDevicePixels) {
    ASSERT_TRUE(kScaled);
    ASSERT_EQ(gdk_monitor_get_scale_factor(gdk_display_get_monitor(gdk_display_get_default(), 0)),
              2);
    Settings::instance()->toolbars_visible = true;
    // A 400 x 300 region at (600, 500) in GDK's pixels: 800 x 600 device pixels.
    struct Case {
        int x, y;
    };
    for (const Case c : {Case{600, 500}, Case{screen_width - 400, 500}}) {
        SCOPED_TRACE(c.x);
        GdkPixbuf* image = pattern_image(800, 600, 2 * c.x);
        FloatingWindow* fw = open(image, c.x, c.y);
        EXPECT_EQ(fw->zoom_level, 1.0);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)), "100%");
        EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(image, c.x, c.y, 2); }));

        // XTest works in device pixels: a line through image row 150.
        fw->handle_tool_change(FloatingWindow::Tool::Line);
        const int dx = 2 * c.x;
        const int row = 2 * c.y + 150;
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(dx + 40), std::to_string(row)}));
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(dx + 200), std::to_string(row)}));
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(dx + 400), std::to_string(row)}));
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(vxtest::pump_until([&] { return fw->history.size() == 2; }));
        const GdkPixbuf* done = fw->shown_image();
        // Still the device resolution, which saving and copying take.
        EXPECT_EQ(gdk_pixbuf_get_width(done), 800);
        EXPECT_EQ(gdk_pixbuf_get_height(done), 600);
        guint8 p[3];
        guint8 before[3];
        for (const int col : {42, 220, 398}) {
            pixel(done, col, 150, p);
            EXPECT_EQ(p[0], 255) << col;
            EXPECT_EQ(p[1], 0) << col;
        }
        for (const auto& at : {std::pair<int, int>{34, 150}, {406, 150}, {220, 144}, {220, 156}}) {
            pixel(done, at.first, at.second, p);
            pixel(image, at.first, at.second, before);
            EXPECT_EQ(memcmp(p, before, 3), 0) << at.first << "," << at.second;
        }
        // And the screen shows the committed image, 1:1 again.
        EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(done, c.x, c.y, 2); }));
        g_object_unref(image);
        close(fw);
    }
}

}  // namespace
