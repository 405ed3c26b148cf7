// Where the annotation window goes and where its image lies inside it.
#include "editor/placement.h"

#include <gtest/gtest.h>

#include "editor/view_math.h"

namespace {

TEST(Placement, MonitorHoldingMostOfTheRegion) {
    const std::vector<ScreenRect> side_by_side = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::vector<ScreenRect> stacked_with_gap = {{0, 0, 1280, 720}, {100, 800, 1920, 1080}};
    struct Case {
        const std::vector<ScreenRect>* monitors;
        ScreenRect region;
        int want;
    };
    const Case kCases[] = {
        {&side_by_side, {100, 100, 200, 150}, 0},
        {&side_by_side, {2000, 900, 200, 100}, 1},
        // Across the boundary: the larger part decides, not the top-left.
        {&side_by_side, {1900, 10, 300, 100}, 1},
        {&side_by_side, {1700, 10, 300, 100}, 0},
        {&stacked_with_gap, {200, 900, 50, 50}, 1},
        // In the gap between two monitors: none overlaps, none holds it.
        {&stacked_with_gap, {1500, 750, 10, 10}, -1},
        // Only the corner is known (an empty region) and it is on the second.
        {&stacked_with_gap, {150, 850, 0, 0}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.region.x << "," << c.region.y);
        EXPECT_EQ(monitor_for_region(*c.monitors, c.region), c.want);
    }
    EXPECT_EQ(monitor_for_region({}, {0, 0, 10, 10}), -1);
}

TEST(Placement, WindowEndsAtTheRightEdgeAndTheImageKeepsItsPlace) {
    struct Case {
        int work_x, work_width, image_x, window_width;
        int want_x, want_offset;
    };
    const Case kCases[] = {
        {0, 1920, 300, 930, 300, 0},     // room enough: the window starts at the image
        {0, 1920, 990, 930, 990, 0},     // ends exactly at the edge
        {0, 1920, 1720, 930, 990, 730},  // pushed back; the image stays at 1720
        {0, 1280, 1080, 930, 350, 730},
        {1920, 1280, 3000, 930, 2270, 730},  // the second monitor's own edge
        {0, 800, 500, 930, 0, 500},          // wider than the monitor: from its left edge
        {100, 1820, 40, 930, 40, 0},         // image left of the work area: never right of it
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.work_x << "+" << c.work_width << " image at "
                                        << c.image_x << " window " << c.window_width);
        const HorizontalFit fit =
            fit_horizontally(c.work_x, c.work_width, c.image_x, c.window_width);
        EXPECT_EQ(fit.window_x, c.want_x);
        EXPECT_EQ(fit.image_offset, c.want_offset);
        EXPECT_EQ(fit.window_x + fit.image_offset, c.image_x);
    }
}

TEST(Placement, AGrownImageMovesLeftInsteadOfPastTheRightEdge) {
    struct Case {
        int work_right, window_x, offset, view;
        int want;
    };
    const Case kCases[] = {
        {1280, 350, 729, 200, 729},   // as placed: ends at the edge
        {1280, 350, 729, 250, 680},   // zoomed in: moved left just enough
        {1280, 350, 729, 150, 729},   // smaller (trimmed, zoomed out): stays over its region
        {1280, 350, 829, 480, 450},   // a tall capture rotated
        {1280, 350, 729, 1200, 0},    // wider than the room right of the window
        {1280, 350, 0, 200, 0},       // no offset: nothing to give up
        {3200, 2270, 730, 300, 630},  // the second monitor's own edge
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "window at " << c.window_x << " offset " << c.offset << " view " << c.view);
        EXPECT_EQ(offset_within(c.work_right, c.window_x, c.offset, c.view), c.want);
    }
}

TEST(Placement, WindowEndsAtTheBottomEdgeAndNeverLeavesTheTop) {
    struct Case {
        int work_y, work_height, window_y, window_height;
        int want_y;
    };
    const Case kCases[] = {
        {0, 1080, 300, 500, 300},       // room enough: over the region
        {0, 1080, 580, 500, 580},       // ends exactly at the edge
        {0, 1080, 700, 500, 580},       // the bottom bar would hang below: pulled up
        {0, 720, 560, 310, 410},        // a region at the bottom of a small screen
        {1080, 1080, 2000, 300, 1860},  // the lower monitor's own edge
        {28, 1052, 28, 1052, 28},       // as high as the work area under a top panel
        {28, 1000, 900, 1200, 28},      // higher than it: its top stays reachable
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.work_y << "+" << c.work_height << " window at "
                                        << c.window_y << " height " << c.window_height);
        EXPECT_EQ(fit_vertically(c.work_y, c.work_height, c.window_y, c.window_height), c.want_y);
    }
}

TEST(Placement, OversizedCaptureOpensAtTheLargestFittingZoomStep) {
    struct Case {
        int image_width, image_height, scale, chrome, work_width, work_height;
        int want_steps_out;
    };
    const Case kCases[] = {
        {200, 150, 1, 150, 1920, 1080, 0},
        {1920, 930, 1, 150, 1920, 1080, 0},   // exactly fits
        {1920, 931, 1, 150, 1920, 1080, 1},   // one pixel too high
        {1921, 100, 1, 150, 1920, 1080, 1},   // one pixel too wide
        {1920, 1080, 1, 150, 1920, 1080, 1},  // full screen: 80% leaves 864 + 150
        {1280, 720, 1, 150, 1280, 720, 2},    // 576 + 150 is still too high at 80%
        {3840, 2160, 2, 150, 1920, 1080, 1},  // HiDPI: device pixels at half size
        {1920, 1080, 2, 150, 960, 540, 2},
        {100000, 100, 1, 150, 1920, 1080, 7},  // never fits: the deepest step
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.image_width << "x" << c.image_height << " on "
                                        << c.work_width << "x" << c.work_height);
        double want = 1.0;
        for (int i = 0; i < c.want_steps_out; ++i)
            want = zoom_step_out(want);
        EXPECT_EQ(fitting_zoom(c.image_width, c.image_height, c.scale, c.chrome, c.work_width,
                               c.work_height),
                  want);
    }
}

TEST(Placement, ViewSizeKeepsEveryDevicePixel) {
    struct Case {
        int image;
        double zoom;
        int scale;
        int want;
    };
    const Case kCases[] = {
        {200, 1.0, 1, 200},  {201, 0.8, 1, 160},  // truncated like the zoom commands
        {800, 1.0, 2, 400},  {801, 1.0, 2, 401},  // the odd device column stays visible
        {801, 1.25, 2, 501}, {3, 1.0, 3, 1},     {0, 1.0, 2, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(view_size(c.image, c.zoom, c.scale), c.want) << c.image << " " << c.zoom;
}

TEST(Placement, ViewMappingRoundTrips) {
    ViewMapping m;
    m.offset_x = 730;
    m.scale = 1.25 / 2;  // zoom 125% on a window of device scale 2
    EXPECT_DOUBLE_EQ(m.to_image_x(730), 0.0);
    EXPECT_DOUBLE_EQ(m.to_image_x(730 + 125), 200.0);
    EXPECT_DOUBLE_EQ(m.to_image_y(125), 200.0);
    EXPECT_DOUBLE_EQ(m.to_widget_x(m.to_image_x(17.5)), 17.5);
    EXPECT_DOUBLE_EQ(m.to_widget_y(200), 125.0);
    // Left of the image: negative image positions, used unchanged.
    EXPECT_LT(m.to_image_x(0), 0.0);
}

}  // namespace
