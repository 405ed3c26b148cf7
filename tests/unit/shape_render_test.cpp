// Pixels drawn by the shape renderer on real cairo surfaces, and the frame
// painter's cached image surface against GDK's own pixbuf painting.
#include "editor/shape_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/owned.h"
#include "support/frame_support.h"
#include "support/pixel_support.h"

namespace {

using vxtest::Rgb;

using Surface = CairoSurfacePtr;
using Pixbuf = GObjectPtr<GdkPixbuf>;

// An opaque canvas filled with one colour, drawn on through `cr`.
class Canvas {
public:
    Canvas(int width, int height, Rgb fill)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          cr_(cairo_create(surface_.get())) {
        cairo_set_source_rgb(cr_, fill.r / 255.0, fill.g / 255.0, fill.b / 255.0);
        cairo_paint(cr_);
    }
    ~Canvas() { cairo_destroy(cr_); }
    cairo_t* cr() { return cr_; }

    Rgb at(int x, int y) {
        cairo_surface_flush(surface_.get());
        const uint8_t* row = cairo_image_surface_get_data(surface_.get()) +
                             y * cairo_image_surface_get_stride(surface_.get());
        uint32_t p;
        std::memcpy(&p, row + 4 * x, 4);
        return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
    }

private:
    Surface surface_;
    cairo_t* cr_;
};

constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kBlue = {0, 0, 255};

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 1) {
    return vxtest::within(got, want, tolerance);
}

ShapeStyle plain_style(double line_width) {
    ShapeStyle style;
    style.color = {1, 0, 0, 1};
    style.line_width = line_width;
    style.shadow_enabled = false;
    style.outline_enabled = false;
    return style;
}

TEST(ShapeRender, LineOutlineShowsABandOfOutlineWidthOnEachSide) {
    struct Case {
        double line_width, outline_width;
    };
    for (const Case c : {Case{8, 2}, Case{6, 3}, Case{10, 1}}) {
        Canvas canvas(200, 100, kBlue);
        ShapeStyle style = plain_style(c.line_width);
        style.outline_enabled = true;
        style.outline_width = c.outline_width;
        render_shape(canvas.cr(), ShapeKind::Line, 20, 50, 180, 50, style);
        const int half = int(c.line_width / 2);
        const int band = int(c.outline_width);
        SCOPED_TRACE(::testing::Message() << "width " << c.line_width << " outline " << band);
        for (int y = 50 - half; y < 50 + half; ++y)
            EXPECT_TRUE(near(canvas.at(100, y), kRed)) << "row " << y;
        for (int i = 1; i <= band; ++i) {
            EXPECT_TRUE(near(canvas.at(100, 50 - half - i), kWhite)) << "above, " << i;
            EXPECT_TRUE(near(canvas.at(100, 50 + half + i - 1), kWhite)) << "below, " << i;
        }
        EXPECT_TRUE(near(canvas.at(100, 50 - half - band - 1), kBlue));
        EXPECT_TRUE(near(canvas.at(100, 50 + half + band), kBlue));
    }
}

TEST(ShapeRender, FilledRectOutlineIsOutlineWidthOverItsEdge) {
    Canvas canvas(100, 100, kBlue);
    ShapeStyle style = plain_style(8);
    style.outline_enabled = true;
    style.outline_width = 2;
    // Dragged up and to the left: the same rectangle 20,20 60x40.
    render_shape(canvas.cr(), ShapeKind::FilledRect, 80, 60, 20, 20, style);
    EXPECT_TRUE(near(canvas.at(50, 18), kBlue));
    EXPECT_TRUE(near(canvas.at(50, 19), kWhite));  // half the outline outside the edge
    EXPECT_TRUE(near(canvas.at(50, 20), kWhite));  // half inside
    EXPECT_TRUE(near(canvas.at(50, 21), kRed));
    EXPECT_TRUE(near(canvas.at(50, 40), kRed));
    EXPECT_TRUE(near(canvas.at(18, 40), kBlue));
    EXPECT_TRUE(near(canvas.at(19, 40), kWhite));
    EXPECT_TRUE(near(canvas.at(80, 40), kWhite));
    EXPECT_TRUE(near(canvas.at(81, 40), kBlue));
}

TEST(ShapeRender, ShadowLiesShadowOffsetRightAndDown) {
    Canvas canvas(200, 100, kWhite);
    ShapeStyle style = plain_style(8);
    style.shadow_enabled = true;
    style.shadow_offset = 3;
    style.shadow_color = {0, 0, 0, 1};
    render_shape(canvas.cr(), ShapeKind::Rectangle, 40, 30, 160, 70, style);
    // Top edge: stroke rows 26..33; the shadow's top edge spans rows 29..36.
    EXPECT_TRUE(near(canvas.at(100, 25), kWhite));
    EXPECT_TRUE(near(canvas.at(100, 33), kRed));
    EXPECT_TRUE(near(canvas.at(100, 34), kBlack));
    EXPECT_TRUE(near(canvas.at(100, 36), kBlack));
    EXPECT_TRUE(near(canvas.at(100, 37), kWhite));
    // Right edge: stroke columns 156..163, shadow up to 166.
    EXPECT_TRUE(near(canvas.at(165, 50), kBlack));
    EXPECT_TRUE(near(canvas.at(167, 50), kWhite));
    // Left edge: nothing of the shadow shows left of the stroke.
    EXPECT_TRUE(near(canvas.at(35, 50), kWhite));

    // The default half-transparent shadow under a pen stroke.
    Canvas pen(100, 100, kWhite);
    style.shadow_color = {0, 0, 0, 0.5};
    render_pen(pen.cr(), {{10, 50}, {50, 50}, {90, 50}}, style, true);
    EXPECT_TRUE(near(pen.at(50, 55), {128, 128, 128}));
    EXPECT_TRUE(near(pen.at(50, 44), kWhite));
}

TEST(ShapeRender, MarkerMultipliesWithTwiceTheWidthAndSquareCaps) {
    Canvas canvas(200, 100, kWhite);
    cairo_rectangle(canvas.cr(), 100, 0, 100, 100);
    cairo_set_source_rgb(canvas.cr(), 0, 0, 0);
    cairo_fill(canvas.cr());
    ShapeStyle style = plain_style(8);
    style.color = {1, 0, 0, 0.9};  // its alpha is replaced by 0.4
    style.shadow_enabled = true;   // the marker has neither shadow
    style.outline_enabled = true;  // nor outline
    render_marker(canvas.cr(), {{20, 50}, {60, 50}, {180, 50}}, style);
    const Rgb tinted = {255, 153, 153};
    EXPECT_TRUE(near(canvas.at(50, 50), tinted));
    EXPECT_TRUE(near(canvas.at(150, 50), kBlack));
    EXPECT_TRUE(near(canvas.at(50, 42), tinted));  // width 16: rows 42..57
    EXPECT_TRUE(near(canvas.at(50, 57), tinted));
    EXPECT_TRUE(near(canvas.at(50, 41), kWhite));
    EXPECT_TRUE(near(canvas.at(50, 58), kWhite));
    // A square cap fills the corner a round cap would leave out.
    EXPECT_TRUE(near(canvas.at(13, 43), tinted));
    EXPECT_TRUE(near(canvas.at(11, 50), kWhite));
    // The operator is back to OVER afterwards.
    cairo_set_source_rgba(canvas.cr(), 0, 0, 1, 1);
    cairo_rectangle(canvas.cr(), 0, 0, 4, 4);
    cairo_fill(canvas.cr());
    EXPECT_TRUE(near(canvas.at(1, 1), kBlue));
}

TEST(ShapeRender, ArrowHeadGeometry) {
    const ArrowHead head = arrow_head(0, 0, 100, 0, 8);
    EXPECT_NEAR(head.first.x, 68.8231, 1e-3);
    EXPECT_NEAR(head.first.y, 18.0, 1e-9);
    EXPECT_NEAR(head.second.x, 68.8231, 1e-3);
    EXPECT_NEAR(head.second.y, -18.0, 1e-9);
    // A click without a drag points right.
    const ArrowHead dot = arrow_head(50, 50, 50, 50, 8);
    EXPECT_NEAR(dot.first.x, 50 - 31.1769, 1e-3);
    EXPECT_NEAR(dot.first.y, 68.0, 1e-9);
}

TEST(ShapeRender, ArrowHeadSegmentsEndWhereTheGeometrySays) {
    Canvas canvas(200, 200, kBlue);
    ShapeStyle style = plain_style(8);
    style.outline_enabled = true;  // wider layer, same head length
    render_shape(canvas.cr(), ShapeKind::Arrow, 20, 100, 120, 100, style);
    // Head ends near (88.82, 118) and (88.82, 82); cap radius 4 plus 2 outline.
    EXPECT_TRUE(near(canvas.at(88, 117), kRed));
    EXPECT_TRUE(near(canvas.at(88, 82), kRed));
    EXPECT_TRUE(near(canvas.at(104, 109), kRed));  // on the lower head segment
    // Ten pixels beyond an end lies outside even the outline.
    const double ux = -std::cos(M_PI / 6), uy = std::sin(M_PI / 6);
    EXPECT_TRUE(near(canvas.at(int(120 + 46 * ux), int(100 + 46 * uy)), kBlue));
}

TEST(ShapeRender, LineClickWithoutDragLeavesARoundDot) {
    Canvas canvas(100, 100, kWhite);
    ShapeStyle style = plain_style(8);
    render_shape(canvas.cr(), ShapeKind::Line, 50, 50, 50, 50, style);
    EXPECT_TRUE(near(canvas.at(50, 50), kRed));
    EXPECT_TRUE(near(canvas.at(47, 50), kRed));
    EXPECT_TRUE(near(canvas.at(50, 52), kRed));
    EXPECT_TRUE(near(canvas.at(46, 46), kWhite));  // corner of a square cap
    EXPECT_TRUE(near(canvas.at(54, 53), kWhite));
    EXPECT_TRUE(near(canvas.at(50, 55), kWhite));
}

TEST(ShapeRender, PenSinglePointDrawsNothingAndPreviewLeavesOutOutline) {
    ShapeStyle style = plain_style(8);
    style.outline_enabled = true;
    style.shadow_enabled = true;
    Canvas single(50, 50, kBlue);
    render_pen(single.cr(), {{25, 25}}, style, true);
    render_pen(single.cr(), {}, style, true);
    EXPECT_TRUE(near(single.at(25, 25), kBlue));

    Canvas preview(100, 100, kBlue);
    Canvas commit(100, 100, kBlue);
    const std::vector<Point> path = {{10, 20}, {50, 20}, {90, 20}};
    render_pen(preview.cr(), path, style, false);
    render_pen(commit.cr(), path, style, true);
    EXPECT_TRUE(near(preview.at(50, 20), kRed));
    EXPECT_TRUE(near(preview.at(50, 14), kBlue));
    EXPECT_TRUE(near(commit.at(50, 14), kWhite));
}

TEST(ShapeRender, SelectionOverlayDimsOutsideAndFramesTheSelection) {
    Canvas canvas(100, 80, kWhite);
    render_selection_overlay(canvas.cr(), 100, 80, selection_rect(60, 40, 20, 10));
    const Rgb dim = {128, 128, 128};
    EXPECT_TRUE(near(canvas.at(5, 5), dim));       // above
    EXPECT_TRUE(near(canvas.at(50, 60), dim));     // below
    EXPECT_TRUE(near(canvas.at(10, 25), dim));     // left
    EXPECT_TRUE(near(canvas.at(90, 25), dim));     // right
    EXPECT_TRUE(near(canvas.at(40, 25), kWhite));  // inside
    // The frame: 80% white over white stays white, over the dimmed side it lightens.
    const Rgb frame = canvas.at(19, 25);
    EXPECT_GT(frame.r, 200);
}

// Lowest and highest rows holding a pixel of `colour`.
std::pair<int, int> rows_with(Canvas& canvas, int width, int height, Rgb colour) {
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (near(canvas.at(x, y), colour, 40)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

TEST(ShapeRender, TextBaselineStartsAtThePressPoint) {
    Canvas canvas(200, 100, kWhite);
    ShapeStyle style = plain_style(8);
    render_text(canvas.cr(), "HH", nullptr, 40, 30, 70, style);
    const auto [top, bottom] = rows_with(canvas, 200, 100, kRed);
    EXPECT_EQ(bottom, 69);         // the capitals sit on the baseline y = 70
    EXPECT_NEAR(top, 70 - 29, 4);  // cap height about 0.73 em
    int left = -1;
    for (int x = 0; x < 200 && left < 0; ++x) {
        if (near(canvas.at(x, 60), kRed, 40))
            left = x;
    }
    EXPECT_GE(left, 30);
    EXPECT_LE(left, 36);  // side bearing of the H

    // Shadow below and right, outline straddling the glyph edge.
    Canvas layered(200, 100, kBlue);
    style.shadow_enabled = true;
    style.shadow_offset = 3;
    style.shadow_color = {0, 0, 0, 1};
    style.outline_enabled = true;
    style.outline_width = 4;
    render_text(layered.cr(), "HH", nullptr, 40, 30, 70, style);
    EXPECT_EQ(rows_with(layered, 200, 100, kBlack).second, 72);
    EXPECT_EQ(rows_with(layered, 200, 100, kWhite).second, 71);  // half of 4 outside
    EXPECT_EQ(rows_with(layered, 200, 100, kRed).second, 69);    // the fill covers the rest
}

// The ink of a text drawn in red on white: its bounding box and, per
// column band of `band` pixels from x0, the set of inked pixels.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
    std::vector<std::vector<bool>> bands;
};
Ink ink_of(Canvas& canvas, int width, int height, int x0, int band, int bands) {
    Ink ink;
    ink.bands.assign(bands, std::vector<bool>(band * height, false));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = canvas.at(x, y);
            if (p.g > 128)
                continue;  // white or nearly: no ink
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
            const int b = (x - x0) / band;
            if (x >= x0 && b < bands)
                ink.bands[b][(x - x0 - b * band) * height + y] = true;
        }
    }
    return ink;
}

// A text press in the drawing area beside or below a narrower image: only
// text that changes no pixel of the image counts as missing it.
TEST(ShapeRender, TextMissesTheImageOnlyWhenNoInkLandsOnIt) {
    ShapeStyle style = plain_style(8);
    style.outline_enabled = true;
    style.outline_width = 2;
    struct Case {
        const char* what;
        double x, y;
        bool misses;
    };
    // "HH" at 20 pixels on a 100 x 60 image: about 30 wide, 15 above the baseline.
    const Case kCases[] = {
        {"on the image", 10, 40, false},
        {"right of it", 104, 40, true},
        {"starting just inside its right edge", 95, 40, false},
        {"below it", 20, 85, true},
        {"just below it, rising into it", 20, 66, false},
        {"left of it, running into it", -15, 40, false},
        {"far left of it", -200, 40, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_misses_image("HH", nullptr, 20, c.x, c.y, style, 100, 60), c.misses);
    }
    EXPECT_TRUE(text_misses_image("", nullptr, 20, 10, 40, style, 100, 60));

    // Just left of the image, the shadow still reaches into it.
    int x = -100;
    while (text_misses_image("HH", nullptr, 20, x + 1, 40, style, 100, 60))
        ++x;
    ASSERT_LT(x, 0);
    style.shadow_enabled = true;
    style.shadow_offset = 3;
    EXPECT_FALSE(text_misses_image("HH", nullptr, 20, x, 40, style, 100, 60));
}

TEST(ShapeRender, JapaneseTextShowsItsGlyphsInsideItsBox) {
    const char* kText = "日本語";
    const GObjectPtr<PangoLayout> layout(create_text_layout(kText, nullptr, 40));
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout.get()), 0);

    Canvas canvas(220, 100, kWhite);
    render_text(canvas.cr(), kText, nullptr, 40, 20, 60, plain_style(8));
    const Ink ink = ink_of(canvas, 220, 100, 20, 40, 3);
    // Three ideographs of about one em each, on a baseline at y = 60.
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 20 + 3 * 40 + 2);
    EXPECT_GE(ink.top, 60 - 40);
    EXPECT_LE(ink.bottom, 60 + 12);
    EXPECT_GT(ink.right - ink.left, 2 * 40);
    // Real glyphs, not three copies of a missing-glyph box.
    EXPECT_NE(ink.bands[0], ink.bands[1]);
    EXPECT_NE(ink.bands[1], ink.bands[2]);
    EXPECT_NE(ink.bands[0], ink.bands[2]);
}

// The window's surface carries the screen's font options (hinting,
// subpixel order); the committed text must not depend on them.
TEST(ShapeRender, TextIsTheSameOnEveryTarget) {
    const char* kText = "Hg 日本語 Ж";
    ShapeStyle style;  // shadow and outline on
    Canvas plain(260, 90, kBlue);
    render_text(plain.cr(), kText, nullptr, 30, 10, 55, style);
    Canvas hinted(260, 90, kBlue);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_RGB);
    cairo_set_font_options(hinted.cr(), options);
    cairo_font_options_destroy(options);
    render_text(hinted.cr(), kText, nullptr, 30, 10, 55, style);
    int differing = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 260; ++x) {
            const Rgb a = plain.at(x, y);
            const Rgb b = hinted.at(x, y);
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    }
    EXPECT_EQ(differing, 0);
}

// A Latin text lands where the plain cairo text of earlier versions put it,
// within anti-aliasing. (A string without kerning pairs: that text was not
// kerned, and now pairs like "Ve" move closer.)
TEST(ShapeRender, LatinTextLandsWhereItDidBefore) {
    Canvas now(300, 100, kWhite);
    render_text(now.cr(), "Hull mug", nullptr, 40, 15, 70, plain_style(8));
    Canvas before(300, 100, kWhite);
    cairo_t* cr = before.cr();
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 40);
    cairo_move_to(cr, 15, 70);
    cairo_text_path(cr, "Hull mug");
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_fill(cr);
    const Ink a = ink_of(now, 300, 100, 0, 300, 1);
    const Ink b = ink_of(before, 300, 100, 0, 300, 1);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.right, b.right, 2);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
    // Every solidly inked pixel of one has ink within a pixel in the other.
    const auto covered = [](Canvas& solid, Canvas& other) {
        int stray = 0;
        for (int y = 1; y < 99; ++y) {
            for (int x = 1; x < 299; ++x) {
                if (solid.at(x, y).g > 64)
                    continue;
                bool near_ink = false;
                for (int dy = -1; dy <= 1 && !near_ink; ++dy) {
                    for (int dx = -1; dx <= 1 && !near_ink; ++dx)
                        near_ink = other.at(x + dx, y + dy).g < 192;
                }
                stray += !near_ink;
            }
        }
        return stray;
    };
    EXPECT_EQ(covered(now, before), 0);
    EXPECT_EQ(covered(before, now), 0);
}

// --- the frame painter (its pixels against GDK's are checked in the GUI
// tests, where GDK has a display to ask)

TEST(ViewFrame, NoImageDrawsNothing) {
    ViewFrame f;
    const auto got = vxtest::frame_bytes(20, 20, [&](cairo_t* cr) { render_view(cr, f); });
    const auto untouched = vxtest::frame_bytes(20, 20, [](cairo_t*) {});
    EXPECT_TRUE(got == untouched);
    EXPECT_EQ(create_view_surface(nullptr), nullptr);
}

}  // namespace
