// The integer rectangle of a drag, the trim clamp and the font name
// exchanged with the text dialog.
#include "editor/commit_geometry.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// The extents are taken from the doubles and truncated afterwards. In the third case the height is
// 60.2 - 10.99 = 49.21, so 49, whereas truncating the corners first would give 60 - 10 = 50. The
// last case separates truncation from rounding down: -0.5 becomes 0 and -10.7 becomes -10.
TEST(DragIntRect, MinCornerAndExtentsTruncatedTowardZero) {
    struct Case {
        double sx, sy, cx, cy;
        IntRect expected;
    };
    const Case cases[] = {
        {100, 80, -50, 0, {-50, 0, 150, 80}},
        {10, 10, 10.5, 300, {10, 10, 0, 290}},
        {80.9, 60.2, 20.7, 10.99, {20, 10, 60, 49}},
        {-0.5, -10.7, 3.2, -2.1, {0, -10, 3, 8}},
    };
    for (const Case& c : cases) {
        const IntRect r = drag_int_rect(c.sx, c.sy, c.cx, c.cy);
        EXPECT_EQ(r.x, c.expected.x) << c.sx << "," << c.sy << " -> " << c.cx << "," << c.cy;
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

// Converting a double outside the range of int is undefined in C++, so the limits, infinity and
// NaN each need a defined result.
TEST(TruncateToInt, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(truncate_to_int(16.9), 16);
    EXPECT_EQ(truncate_to_int(-3.7), -3);
    EXPECT_EQ(truncate_to_int(1e300), INT_MAX);
    EXPECT_EQ(truncate_to_int(-1e300), INT_MIN);
    EXPECT_EQ(truncate_to_int(std::numeric_limits<double>::infinity()), INT_MAX);
    EXPECT_EQ(truncate_to_int(std::nan("")), 0);
}

// The image is 400 by 300 throughout. The first drag gives the rectangle -50, 0, 150, 80; its
// right edge lies at 100, so cutting it at the left border leaves 100 by 80. A drag starting at
// column 399 keeps one column, which is below the minimum of two.
TEST(TrimCrop, KeepsThePartInsideTheImageOfAtLeastTwoByTwo) {
    struct Case {
        const char* name;
        double sx, sy, cx, cy;
        bool ok;
        IntRect crop;
    };
    const Case cases[] = {
        {"dragged out to the top left", 100, 80, -50, 0, true, {0, 0, 100, 80}},
        {"zero width", 10, 10, 10.5, 300, false, {}},
        {"one by one", 10, 10, 11, 11, false, {}},
        {"zero by 300", 50, 0, 50, 300, false, {}},
        {"two by two", 10, 10, 12, 12, true, {10, 10, 2, 2}},
        {"past right and bottom", 350, 250, 500, 400, true, {350, 250, 50, 50}},
        {"whole image and more", -10, -10, 410, 310, true, {0, 0, 400, 300}},
        {"left of the image", -100, 10, -20, 100, false, {}},
        {"right of the image", 420, 10, 500, 100, false, {}},
        {"below the image", 10, 320, 100, 400, false, {}},
        {"one column inside at the right edge", 399, 10, 500, 100, false, {}},
        {"far outside both ways", -1e6, -1e6, 1e6, 1e6, true, {0, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        // The marker value shows whether a refused trim leaves the caller's rectangle alone.
        IntRect crop = {-7, -7, -7, -7};
        const bool ok = trim_crop(drag_int_rect(c.sx, c.sy, c.cx, c.cy), 400, 300, &crop);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(crop.x, -7) << c.name << ": crop written on failure";
            continue;
        }
        EXPECT_EQ(crop.x, c.crop.x) << c.name;
        EXPECT_EQ(crop.y, c.crop.y) << c.name;
        EXPECT_EQ(crop.width, c.crop.width) << c.name;
        EXPECT_EQ(crop.height, c.crop.height) << c.name;
    }
}

// In 32-bit arithmetic the right edge of the first rectangle, INT_MAX - 1 + INT_MAX, would wrap to
// -3. The second ends at -1, just outside the image. The third starts at -5 and covers the image,
// so it is cut to the full size.
TEST(TrimCrop, ExtremeRectanglesDoNotWrap) {
    IntRect crop;
    EXPECT_TRUE(trim_crop({INT_MAX - 1, 0, INT_MAX, 10}, 400, 300, &crop) == false);
    ASSERT_TRUE(trim_crop({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 400, 300, &crop) == false);
    ASSERT_TRUE(trim_crop({-5, -5, INT_MAX, INT_MAX}, 400, 300, &crop));
    EXPECT_EQ(crop.width, 400);
    EXPECT_EQ(crop.height, 300);
}

// Pango reads "Condensed" as a style word, so the last name needs the comma to keep it in the
// family. A null family becomes "Sans", and a negative size is truncated toward zero as well.
TEST(TextFontPreset, FamilyOrSansAndTheTruncatedSize) {
    EXPECT_EQ(text_font_preset("Sans", 24.0), "Sans 24");
    EXPECT_EQ(text_font_preset(nullptr, 16.9), "Sans 16");
    EXPECT_EQ(text_font_preset("DejaVu Serif", 8.0), "DejaVu Serif 8");
    EXPECT_EQ(text_font_preset(nullptr, -3.7), "Sans -3");
    // Read back, the name must give the same family.
    EXPECT_EQ(text_font_preset("DejaVu Serif Condensed", 24.0), "DejaVu Serif Condensed, 24");
}

// The family is passed as a GLib string and the one left in its place is freed here. A caller that
// wants only the size may pass null for it.
TEST(ParseFontChoice, TakesFamilyAndSizeDropsTheStyle) {
    double size = 24.0;
    char* family = g_strdup("Sans");
    ASSERT_TRUE(parse_font_choice("Serif Bold 18", &size, &family));
    EXPECT_DOUBLE_EQ(size, 18.0);
    EXPECT_STREQ(family, "Serif");
    g_free(family);

    size = 24.0;
    ASSERT_TRUE(parse_font_choice("DejaVu Sans Mono Italic 9.5", &size, nullptr));
    EXPECT_DOUBLE_EQ(size, 9.5);
}

// A name without a size is refused like one with a size of zero or below, and both outputs must
// keep their old values.
TEST(ParseFontChoice, UnusableNamesChangeNothing) {
    for (const char* name : {"", "Serif", "???", "Sans 0", "Sans -4"}) {
        double size = 24.0;
        char* family = g_strdup("Sans");
        EXPECT_FALSE(parse_font_choice(name, &size, &family)) << name;
        EXPECT_DOUBLE_EQ(size, 24.0) << name;
        EXPECT_STREQ(family, "Sans") << name;
        g_free(family);
    }
    double size = 24.0;
    EXPECT_FALSE(parse_font_choice(nullptr, &size, nullptr));
}

}  // namespace
