// Zoom steps and labels, opacity steps, bar width correction, initial
// placement and the navigation label.
#include "editor/view_math.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewMath, ZoomLevelsAndLabelsFromHundredPercent) {
    struct Level {
        int steps;  // positive: in, negative: out
        double level;
        int percent;
    };
    const Level kLevels[] = {
        {7, 4.76837158203125, 476},
        {6, 3.814697265625, 381},
        {5, 3.0517578125, 305},
        {4, 2.44140625, 244},
        {3, 1.953125, 195},
        {2, 1.5625, 156},
        {1, 1.25, 125},
        {0, 1.0, 100},
        {-1, 0.8, 80},
        {-2, 0.64, 64},
        {-3, 0.512, 51},
        {-4, 0.4096, 40},
        {-5, 0.32768, 32},
        {-6, 0.262144, 26},
        {-7, 0.2097152, 20},
    };
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.steps);
        double level = 1.0;
        for (int i = 0; i < l.steps; ++i)
            level = zoom_step_in(level);
        for (int i = 0; i < -l.steps; ++i)
            level = zoom_step_out(level);
        EXPECT_DOUBLE_EQ(level, l.level);
        EXPECT_EQ(zoom_percent(level), l.percent);
    }
}

TEST(ViewMath, ZoomStopsOneStepPastTheBounds) {
    double level = 1.0;
    for (int i = 0; i < 12; ++i)
        level = zoom_step_in(level);
    EXPECT_DOUBLE_EQ(level, 4.76837158203125);
    level = 1.0;
    for (int i = 0; i < 12; ++i)
        level = zoom_step_out(level);
    EXPECT_DOUBLE_EQ(level, 0.2097152);
    // The bounds themselves no longer step.
    EXPECT_DOUBLE_EQ(zoom_step_in(4.0), 4.0);
    EXPECT_DOUBLE_EQ(zoom_step_out(0.25), 0.25);
}

TEST(ViewMath, ZoomedSizesTruncate) {
    EXPECT_EQ(zoomed_size(333, 1.25), 416);  // 416.25
    EXPECT_EQ(zoomed_size(101, 0.8), 80);    // 80.8
    EXPECT_EQ(zoomed_size(400, 2.0), 800);
    EXPECT_EQ(zoomed_size(7, 0.2097152), 1);  // 1.468
}

TEST(ViewMath, OpacityStepsClamp) {
    EXPECT_DOUBLE_EQ(opacity_step(1.0, true), 1.0);
    double value = 1.0;
    for (int i = 0; i < 11; ++i)
        value = opacity_step(value, false);
    EXPECT_NEAR(value, 0.45, 1e-9);
    for (int i = 11; i < 18; ++i)
        value = opacity_step(value, false);
    EXPECT_NEAR(value, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(opacity_step(0.1, false), 0.1);
    EXPECT_DOUBLE_EQ(opacity_step(0.12, false), 0.1);
    EXPECT_NEAR(opacity_step(0.1, true), 0.15, 1e-12);
}

TEST(ViewMath, BarWidthCorrection) {
    // A wide enough natural width is taken as it is, container or not.
    EXPECT_EQ(corrected_bar_width(420, true, {10, 10}), 420);
    EXPECT_EQ(corrected_bar_width(101, true, {}), 101);
    // A leaf widget keeps its natural width, however small.
    EXPECT_EQ(corrected_bar_width(40, false, {}), 40);
    // A collapsed toolbar: children summed, each at least 34, plus 60.
    EXPECT_EQ(corrected_bar_width(100, true, {20, 34, 50}), 34 + 34 + 50 + 60);
    EXPECT_EQ(corrected_bar_width(30, true, {}), 60);
}

TEST(ViewMath, InitialPosition) {
    struct Case {
        int x, y, header, toolbar;
        bool visible;
        bool placed;
        int want_x, want_y;
    };
    const Case kCases[] = {
        {300, 400, 46, 40, true, true, 300, 314},
        {300, 400, 46, 40, false, true, 300, 354},  // hidden bars: header only
        {300, 400, 46, 0, false, true, 300, 354},   // a hidden toolbar's height is not needed
        {300, 20, 46, 40, true, true, 300, 0},      // top of the screen: raised to 0
        {0, 0, 46, 40, true, true, 0, 0},           // browse mode
        {300, 400, 0, 40, true, false, 0, 0},       // no header height yet
        {300, 400, 46, 0, true, false, 0, 0},       // toolbar not allocated yet
        {-50, 400, 46, 40, true, true, -50, 314},   // x is never clamped
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " h=" << c.header
                                        << " t=" << c.toolbar << " visible=" << c.visible);
        const auto pos = initial_window_position(c.x, c.y, c.header, c.toolbar, c.visible);
        ASSERT_EQ(pos.has_value(), c.placed);
        if (!pos)
            continue;
        EXPECT_EQ(pos->x, c.want_x);
        EXPECT_EQ(pos->y, c.want_y);
    }
}

TEST(ViewMath, NavLabel) {
    EXPECT_EQ(nav_label_text(-1, 0), "-/-");
    EXPECT_EQ(nav_label_text(3, 0), "-/-");
    EXPECT_EQ(nav_label_text(-1, 7), "-/7");
    EXPECT_EQ(nav_label_text(0, 7), "1/7");
    EXPECT_EQ(nav_label_text(6, 7), "7/7");
}

}  // namespace
