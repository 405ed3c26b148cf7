// The display-free rules of the X11 capture: grab delay, tiny selections,
// drag normalisation, frame extents, window state, margins and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "capture/geometry.h"
#include "capture/window_geometry.h"

// Xlib's macros would break every header included after this one.
#if defined(None) || defined(Bool) || defined(Status) || defined(Window)
#error "capture/window_geometry.h brings in Xlib's macros"
#endif

namespace {

// Uses EXPECT rather than ASSERT so that one run reports all the fields that differ. Failures
// carry this helper's own line numbers, so the larger tables below set SCOPED_TRACE to name the
// row that was being checked.
void expect_rect(const SelectionRect& actual, const SelectionRect& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

TEST(GrabDelay, HasA16MillisecondFloor) {
    const struct {
        // A setting below 16, negative ones included, is raised to 16. From 16 upwards it passes
        // through unchanged, with 17 the first value to show that.
        int setting, expected;
    } cases[] = {{-50, 16}, {0, 16}, {15, 16}, {16, 16}, {17, 17}, {120, 120}, {500, 500}};
    for (const auto& c : cases)
        EXPECT_EQ(grab_delay_ms(c.setting), c.expected) << c.setting;
}

TEST(Selection, TinyMeansAtMostThreePixelsOnBothAxes) {
    // Both axes must stay within 3 for a drag to be tiny, so 3x0 counts while 10x0 does not: one
    // axis above the limit is enough to make a real selection.
    const struct {
        int dx, dy;
        bool tiny;
    } cases[] = {{0, 0, true},  {3, 3, true},   {3, 0, true}, {4, 1, false},
                 {1, 4, false}, {10, 0, false}, {4, 4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(is_tiny_selection(c.dx, c.dy), c.tiny) << c.dx << "x" << c.dy;
}

TEST(Selection, DragIsNormalisedToTopLeftAndPositiveSize) {
    expect_rect(normalized_selection(10, 20, 110, 70), {10, 20, 100, 50});
    expect_rect(normalized_selection(110, 70, 10, 20), {10, 20, 100, 50});
    // From top right to bottom left only x runs backwards, so each axis has to be ordered on its
    // own; swapping the two points as a whole would leave a negative width.
    expect_rect(normalized_selection(110, 20, 10, 70), {10, 20, 100, 50});
    // A flat drag keeps its height of 0 and is not widened to a pixel.
    expect_rect(normalized_selection(5, 5, 15, 5), {5, 5, 10, 0});
}

TEST(FrameExtents, OnlyExactlyFourItemsCount) {
    // The fifth item keeps the count of 5 below within the array.
    const long items[] = {10, 10, 8, 12, 99};
    // Distinct starting values make a write by a rejected parse visible: left must still be 1
    // after each refused count.
    FrameExtents extents{1, 2, 3, 4};
    for (unsigned long count : {0ul, 3ul, 5ul}) {
        EXPECT_FALSE(parse_frame_extents(items, count, extents)) << count;
        EXPECT_EQ(extents.left, 1);
    }
    // A null list is refused even when the count is the right one.
    EXPECT_FALSE(parse_frame_extents(nullptr, 4, extents));
    // The item order is left, right, top, bottom. ASSERT ends the test here, since the field
    // checks mean nothing after a failed parse.
    ASSERT_TRUE(parse_frame_extents(items, 4, extents));
    EXPECT_EQ(extents.left, 10);
    EXPECT_EQ(extents.right, 10);
    EXPECT_EQ(extents.top, 8);
    EXPECT_EQ(extents.bottom, 12);
}

TEST(FrameExtents, TrimOriginAndSize) {
    // A client-side decorated window's invisible border of 10, 10, 8, 12.
    expect_rect(apply_frame_extents({100, 200, 400, 300}, {10, 10, 8, 12}), {110, 208, 380, 280});
    expect_rect(apply_frame_extents({0, 0, 50, 50}, {0, 0, 0, 0}), {0, 0, 50, 50});
    // Extents wider than the window give 10 - 6 - 6 = -2. The negative width is kept, not clamped
    // to 0, so that the later size check can reject it.
    expect_rect(apply_frame_extents({0, 0, 10, 10}, {6, 6, 0, 0}), {6, 0, -2, 10});
}

TEST(WindowState, MarginsAreSkippedOnlyForFullScreenOrBothMaximised) {
    // The atoms are plain numbers handed in by the caller, so no display is needed to intern them.
    const unsigned long horz = 301, vert = 302, full = 303, other = 400;
    const struct {
        std::vector<unsigned long> atoms;
        bool skips;
    } cases[] = {
        {{}, false},     {{other}, false},      {{horz}, false},
        {{vert}, false}, {{horz, vert}, true},  {{vert, other, horz}, true},
        {{full}, true},  {{other, full}, true},
    };
    for (const auto& c : cases) {
        // For the empty row data() may be null, so a null pointer with a count of 0 has to be
        // accepted.
        const WindowState state =
            parse_window_state(c.atoms.data(), c.atoms.size(), horz, vert, full);
        EXPECT_EQ(skips_margins(state), c.skips) << c.atoms.size();
    }
}

TEST(Margins, AppliedOnlyWhenOneIsPositiveAndThenAllFour) {
    const SelectionRect window{100, 100, 400, 500};
    const struct {
        // The order is top, bottom, left, right. With {0, 0, 3, -8}, x becomes 100 + 3 = 103 and
        // the width 400 - 3 + 8 = 405.
        WindowMargins margins;
        bool applies;
        SelectionRect expected;
    } cases[] = {
        {{0, 0, 0, 0}, false, window},
        {{5, 5, 5, 5}, true, {105, 105, 390, 490}},
        // top 5, right -5: moves 5 down, loses 5 in height, gains 5 in width
        {{5, 0, 0, -5}, true, {100, 105, 405, 495}},
        {{-5, 0, 0, 0}, false, window},
        {{0, 0, 3, -8}, true, {103, 100, 405, 500}},
        {{300, 300, 0, 0}, true, {100, 400, 400, -100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(margins_apply(c.margins), c.applies) << c.margins.top << "," << c.margins.right;
        // Rows that do not apply are not put through apply_margins; their expected rectangle is
        // only a filler.
        if (c.applies)
            expect_rect(apply_margins(window, c.margins), c.expected);
    }
}

TEST(Margins, InvalidSizeBelowOnePixel) {
    // Only the size decides: a rectangle at a negative position is still valid.
    const struct {
        SelectionRect rect;
        bool valid;
    } cases[] = {{{0, 0, 1, 1}, true},   {{0, 0, 0, 5}, false},      {{0, 0, 5, 0}, false},
                 {{0, 0, -1, 5}, false}, {{0, 0, 400, -100}, false}, {{-10, -10, 3, 3}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_capture_size(c.rect), c.valid) << c.rect.width << "x" << c.rect.height;
}

// Extents come from any client and margins from a hand-edited file; none of
// the sums may overflow (the sanitizer build reports it), and a result that
// cannot be a window is rejected rather than wrapped into a plausible one.
TEST(HostileGeometry, SumsSaturateAndNeverWrapIntoAValidSize) {
    const SelectionRect window{100, 100, 400, 300};
    const struct {
        const char* name;
        FrameExtents extents;
        WindowMargins margins;
        // Sums that fit stay exact and the others stop at the int limits. For extents of INT_MIN,
        // x is 100 + INT_MIN, which fits, while the width of 400 + 2^32 becomes INT_MAX.
        SelectionRect expected;
        // A huge size still counts as valid here, because this check has no upper bound; cutting
        // to the screen is the job of clip_to_screen.
        bool valid;
    } cases[] = {
        {"extents 0x7fffffff on the left and right",
         {INT_MAX, INT_MAX, 0, 0},
         {},
         {INT_MAX, 100, INT_MIN, 300},
         false},
        {"extents INT_MIN everywhere",
         {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
         {},
         {100 + INT_MIN, 100 + INT_MIN, INT_MAX, INT_MAX},
         true},
        {"margins INT_MIN on two sides",
         {},
         {5, INT_MIN, INT_MIN, 5},
         {100 + INT_MIN, 105, INT_MAX, INT_MAX},
         true},
        {"margins INT_MAX",
         {},
         {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
         {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
         false},
        {"extents -12000",
         {-12000, -12000, -12000, -12000},
         {},
         {-11900, -11900, 24400, 24300},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Extents are trimmed first and margins then work on the result. Margins of zero leave the
        // rectangle as it was.
        const SelectionRect r = apply_margins(apply_frame_extents(window, c.extents), c.margins);
        expect_rect(r, c.expected);
        EXPECT_EQ(is_valid_capture_size(r), c.valid);
    }
    // Items beyond int are limited, not truncated to their low bits.
    const long items[] = {1L << 40, -(1L << 40), (1L << 32) + 5, 7};
    FrameExtents extents;
    ASSERT_TRUE(parse_frame_extents(items, 4, extents));
    EXPECT_EQ(extents.left, INT_MAX);
    EXPECT_EQ(extents.right, INT_MIN);
    EXPECT_EQ(extents.top, INT_MAX);
    EXPECT_EQ(extents.bottom, 7);
}

TEST(ClipToScreen, KeepsOnlyThePartOnTheScreen) {
    // Right and bottom edges are exclusive, so a rectangle starting at 1920 or ending at 0 is off
    // the screen. Whatever has no visible part becomes all zeros, not an empty rectangle at its
    // old position. INT_MAX + INT_MAX shows that the far edge must not be computed in plain int.
    const struct {
        const char* name;
        SelectionRect rect;
        SelectionRect expected;
    } cases[] = {
        {"inside", {10, 20, 300, 200}, {10, 20, 300, 200}},
        {"the whole screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {"past the right and bottom edges", {1800, 1000, 300, 200}, {1800, 1000, 120, 80}},
        {"before the left and top edges", {-50, -30, 100, 100}, {0, 0, 50, 70}},
        {"a window widened by extents of -12000",
         {-11850, -11880, 24302, 24225},
         {0, 0, 1920, 1080}},
        {"as far as int reaches", {INT_MAX, 0, INT_MAX, 10}, {0, 0, 0, 0}},
        {"from INT_MIN", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 0, 0}},
        {"right of the screen", {1920, 0, 10, 10}, {0, 0, 0, 0}},
        {"above the screen", {0, -10, 10, 10}, {0, 0, 0, 0}},
        {"empty", {5, 5, 0, 7}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_rect(clip_to_screen(c.rect, 1920, 1080), c.expected);
    }
}

TEST(DeviceToScreen, CoversTheWholeWindowInScreenCoordinates) {
    // Left and top round down, right and bottom round up, and the size is the difference. For x
    // 201 and width 320 at scale 2, the edges 100.5 and 260.5 become 100 and 261, giving 161.
    // Negative edges need a true floor: -3 / 2 in C++ is -1, but the expected x is -2. A scale of
    // 0 leaves the rectangle alone.
    const struct {
        const char* name;
        SelectionRect rect;
        int scale;
        SelectionRect expected;
    } cases[] = {
        {"unscaled", {201, 170, 320, 240}, 1, {201, 170, 320, 240}},
        {"no scale known", {201, 170, 320, 240}, 0, {201, 170, 320, 240}},
        {"even edges", {200, 150, 320, 240}, 2, {100, 75, 160, 120}},
        {"odd edges widen outwards", {201, 171, 320, 241}, 2, {100, 85, 161, 121}},
        {"the whole screen", {0, 0, 2560, 1440}, 2, {0, 0, 1280, 720}},
        {"left of and above the screen", {-3, -4, 10, 10}, 2, {-2, -2, 6, 5}},
        {"one device pixel", {7, 7, 1, 1}, 3, {2, 2, 1, 1}},
        {"as far as int reaches",
         {INT_MIN, 0, INT_MAX, 2},
         2,
         {INT_MIN / 2, 0, INT_MAX / 2 + 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_rect(device_to_screen(c.rect, c.scale), c.expected);
    }
}

TEST(SizeLabel, SitsNextToTheSelectionAndInsideTheMonitor) {
    // A monitor that does not start at 0 shows up any clamping done against the origin instead of
    // the monitor's own edges.
    const SelectionRect monitor{1920, 0, 1280, 1024};  // the right one of two
    const int w = 80, h = 24, gap = kSizeLabelGap;
    // The label is tried below the selection, then above it, then inside its bottom edge. Its x is
    // the selection's right edge minus w, held within the monitor: 1930 - 80 = 1850 moves to 1920,
    // and a right edge of 3500 is taken as 3200. If the monitor is too small, the label keeps its
    // full size and starts at the monitor's top left corner.
    const struct {
        const char* name;
        SelectionRect selection;
        SelectionRect bounds;
        SelectionRect expected;
    } cases[] = {
        {"below, right-aligned", {2000, 100, 300, 200}, monitor, {2300 - w, 300 + gap, w, h}},
        {"above at the bottom edge",
         {2000, 900, 300, 124},
         monitor,
         {2300 - w, 900 - gap - h, w, h}},
        {"inside when it spans the height",
         {2000, 0, 300, 1024},
         monitor,
         {2300 - w, 1024 - gap - h, w, h}},
        {"narrow selection at the left edge: not left of the monitor",
         {1920, 100, 10, 10},
         monitor,
         {1920, 110 + gap, w, h}},
        {"a selection reaching past the right edge",
         {3100, 100, 400, 50},
         monitor,
         {3200 - w, 150 + gap, w, h}},
        {"a monitor smaller than the label", {1920, 0, 5, 5}, {1920, 0, 40, 10}, {1920, 0, w, h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_rect(size_label_box(c.selection, w, h, c.bounds), c.expected);
    }
}

}  // namespace
