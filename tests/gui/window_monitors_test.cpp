// The annotation window on a screen split into three monitors: it fits the
// monitor of its region, not the whole screen.
// session-options: --screen 3840x1080x24
#include "support/placement_support.h"

namespace {

// Before gtk_init in main, so that GDK reads the split when it opens the
// display. The left monitor keeps the screen's output; the others are
// virtual monitors, which GDK does not list but the X server does.
const int kSplit = system(
    "xrandr --setmonitor left 1280/339x1080/286+0+0 screen >/dev/null 2>&1 &&"
    " xrandr --setmonitor middle 1280/339x1080/286+1280+0 none >/dev/null 2>&1 &&"
    " xrandr --setmonitor right 1280/339x1080/286+2560+0 none >/dev/null 2>&1");

using placement_checks::frame_of;
using placement_checks::pattern_image;
using placement_checks::Placement;
using placement_checks::screen_shows;

TEST_F(Placement, WindowFitsTheMonitorOfItsRegion) {
    ASSERT_EQ(kSplit, 0) << "xrandr --setmonitor failed";
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_GE(gdk_display_get_n_monitors(display), 1);
    GdkRectangle left;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &left);
    ASSERT_EQ(left.width, 1280);
    Settings::instance()->toolbars_visible = true;
    // At each monitor's right edge: the window ends there, on the region's
    // monitor, and the image lies over its region.
    for (const int right_edge : {1280, 2560, 3840}) {
        SCOPED_TRACE(right_edge);
        const int x = right_edge - 200;
        GdkPixbuf* image = pattern_image(200, 150, x);
        FloatingWindow* fw = open(image, x, 500);
        EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(image, x, 500); }));
        const GdkRectangle frame = frame_of(fw);
        EXPECT_GE(frame.x, right_edge - 1280);
        EXPECT_LE(frame.x + frame.width, right_edge);
        EXPECT_GT(frame.x + frame.width, right_edge - 20);
        g_object_unref(image);
        close(fw);
    }
    // Across a boundary the window opens on the monitor holding most of the
    // region. (The window manager keeps a window that fits one monitor
    // inside it, so the image lies over its region only from that
    // monitor's edge on.)
    GdkPixbuf* image = pattern_image(200, 150, 0);
    FloatingWindow* fw = open(image, 1280 - 50, 500);
    const GdkRectangle frame = frame_of(fw);
    EXPECT_GE(frame.x, 1280);
    EXPECT_LE(frame.x + frame.width, 2560);
    g_object_unref(image);
    close(fw);
}

}  // namespace
