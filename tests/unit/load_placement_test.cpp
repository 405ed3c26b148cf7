// The zoom a loaded saved image gets and where its window goes.
#include "editor/load_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadPlacement, ZoomIsKeptWhileTheImageFitsAndLoweredWhenItDoesNot) {
    struct Case {
        double chosen;
        int image_width, image_height, scale;
        double want;
    };
    // A 1280x720 work area under 141 pixels of bars.
    const Case kCases[] = {
        // Fits: whatever the user chose stays, above 100% too.
        {1.0, 640, 360, 1, 1.0},
        {2.0, 300, 200, 1, 2.0},
        {0.8, 640, 360, 1, 0.8},
        // A full-screen capture of a larger screen: the fitting step.
        {1.0, 1920, 1080, 1, 0.512},
        // Zoomed in on a small image, then a large one: lowered to the
        // fitting step, even below 100%.
        {2.0, 1920, 1080, 1, 0.512},
        {2.0, 800, 400, 1, 1.0},
        // Already below the fitting step: never raised.
        {0.4096, 1920, 1080, 1, 0.4096},
        // Half as many widget pixels on a scaled window: fits at 100%.
        {1.0, 1920, 1080, 2, 1.0},
        // Taller than any step fits: the smallest step.
        {1.0, 100, 40000, 1, 0.2097152},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.chosen << " " << c.image_width << "x" << c.image_height
                                        << " @" << c.scale);
        EXPECT_NEAR(
            loaded_image_zoom(c.chosen, c.image_width, c.image_height, c.scale, 141, 1280, 720),
            c.want, 1e-9);
    }
}

TEST(LoadPlacement, WindowIsMovedOntoItsWorkAreaOnlyWhenItLeavesIt) {
    const ScreenRect first = {0, 30, 1280, 690};  // a panel along the top
    const ScreenRect second = {1280, 0, 1920, 1080};
    struct Case {
        const char* what;
        ScreenRect work, window;
        int want_x, want_y;
    };
    const Case kCases[] = {
        {"inside", first, {100, 200, 900, 400}, 100, 200},
        {"left of the screen", first, {-358, 200, 900, 400}, 0, 200},
        {"under the panel", first, {100, 0, 900, 400}, 100, 30},
        {"past the right and bottom", first, {800, 500, 900, 400}, 380, 320},
        {"larger than the work area", first, {-50, -20, 1400, 800}, 0, 30},
        {"across onto the second", second, {1000, 100, 900, 400}, 1280, 100},
        {"past the second's right", second, {2900, 100, 900, 400}, 2300, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const ScreenRect kept = kept_on_work_area(c.work, c.window);
        EXPECT_EQ(kept.x, c.want_x);
        EXPECT_EQ(kept.y, c.want_y);
        EXPECT_EQ(kept.width, c.window.width);
        EXPECT_EQ(kept.height, c.window.height);
    }
}

}  // namespace
