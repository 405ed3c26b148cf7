// The annotation window on a screen split into two monitors: it fits the
// monitor of its region, not the whole screen.
// session-options: --screen 3840x1080x24
#include "support/placement_support.h"

namespace {

// Before gtk_init in main, so that GDK reads the split when it opens the
// display. The left monitor keeps the screen's output; the right one is a
// virtual monitor, which GDK does not list.
const int kSplit = system(
    "xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null 2>&1 &&"
    " xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null 2>&1");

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
    ASSERT_EQ(left.width, 1920);
    Settings::instance()->toolbars_visible = true;
    struct Case {
        int x;
        int right_edge;  // of the window: its monitor's, or the screen's
    };
    // At the left monitor's right edge; and on the monitor GDK does not know
    // of, at the screen's right edge.
    for (const Case c : {Case{1920 - 200, 1920}, Case{3840 - 200, 3840}}) {
        SCOPED_TRACE(c.x);
        GdkPixbuf* image = pattern_image(200, 150, c.x);
        FloatingWindow* fw = open(image, c.x, 500);
        EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(image, c.x, 500); }));
        const GdkRectangle frame = frame_of(fw);
        EXPECT_LE(frame.x + frame.width, c.right_edge);
        EXPECT_GT(frame.x + frame.width, c.right_edge - 20);
        g_object_unref(image);
        close(fw);
    }
}

}  // namespace
