// ImageEffects against the plain step-by-step versions in tests/support/effects_reference.h,
// on random images with padded rows, plus the cases worth reading by name.
#include "editor/image_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/owned.h"
#include "support/effects_reference.h"

namespace {

using PixbufPtr = GObjectPtr<GdkPixbuf>;

// An image over a buffer the test owns, so that the bytes past each row's
// pixels (the padding) can be checked as well.
class TestImage {
public:
    TestImage(int width, int height, int channels, int padding, std::mt19937* rng)
        : width_(width),
          height_(height),
          channels_(channels),
          stride_(width * channels + padding),
          data_(static_cast<size_t>(stride_) * height) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : data_) {
            b = static_cast<guint8>(byte(*rng));
        }
        wrap();
    }
    TestImage(const TestImage& other)
        : width_(other.width_),
          height_(other.height_),
          channels_(other.channels_),
          stride_(other.stride_),
          data_(other.data_) {
        wrap();
    }

    GdkPixbuf* pixbuf() const { return pixbuf_.get(); }
    const std::vector<guint8>& data() const { return data_; }
    guint8* at(int x, int y) { return &data_[static_cast<size_t>(y) * stride_ + x * channels_]; }
    const guint8* at(int x, int y) const {
        return &data_[static_cast<size_t>(y) * stride_ + x * channels_];
    }
    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    int stride() const { return stride_; }

private:
    void wrap() {
        pixbuf_.reset(gdk_pixbuf_new_from_data(data_.data(), GDK_COLORSPACE_RGB, channels_ == 4, 8,
                                               width_, height_, stride_, nullptr, nullptr));
    }

    int width_, height_, channels_, stride_;
    std::vector<guint8> data_;
    PixbufPtr pixbuf_;  // borrows data_, so it is declared (and destroyed) after it
};

enum class Op { Mosaic, Blur };

void apply(Op op, GdkPixbuf* p, int x, int y, int w, int h, int k) {
    if (op == Op::Mosaic) {
        ImageEffects::apply_mosaic(p, x, y, w, h, k);
    } else {
        ImageEffects::apply_blur(p, x, y, w, h, k);
    }
}

void apply_reference(Op op, GdkPixbuf* p, int x, int y, int w, int h, int k) {
    if (op == Op::Mosaic) {
        effects_reference::mosaic(p, x, y, w, h, k);
    } else {
        effects_reference::blur(p, x, y, w, h, k);
    }
}

// Bytes that must not change: padding, alpha, and everything outside the
// clipped rectangle. Returns the first offending offset, or -1.
long first_forbidden_change(const TestImage& before, const TestImage& after,
                            const effects_reference::Clipped& r) {
    const int nc = before.channels();
    for (int y = 0; y < before.height(); ++y) {
        for (int b = 0; b < before.stride(); ++b) {
            const size_t off = static_cast<size_t>(y) * before.stride() + b;
            if (before.data()[off] == after.data()[off]) {
                continue;
            }
            const int x = b / nc;
            const bool inside = b < before.width() * nc && x >= r.x0 && x < r.x1 && y >= r.y0 &&
                                y < r.y1 && b % nc < 3;
            if (!inside) {
                return static_cast<long>(off);
            }
        }
    }
    return -1;
}

// Rectangle edges: mostly near the image, sometimes at the integer limits.
int pick_coord(std::mt19937& rng, int size) {
    static const int kExtremes[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -1000000, 1000000};
    std::uniform_int_distribution<int> kind(0, 9);
    if (kind(rng) == 0) {
        return kExtremes[std::uniform_int_distribution<int>(0, 5)(rng)];
    }
    return std::uniform_int_distribution<int>(-size / 2 - 3, size + 3)(rng);
}

int pick_extent(std::mt19937& rng, int size) {
    static const int kExtremes[] = {INT_MAX, INT_MAX - 1, INT_MIN, -1, 0};
    std::uniform_int_distribution<int> kind(0, 9);
    if (kind(rng) == 0) {
        return kExtremes[std::uniform_int_distribution<int>(0, 4)(rng)];
    }
    return std::uniform_int_distribution<int>(1, size + size / 2 + 4)(rng);
}

// Block size or radius: 1 up to beyond the rectangle, sometimes huge or invalid.
int pick_parameter(std::mt19937& rng, int size) {
    std::uniform_int_distribution<int> kind(0, 19);
    switch (kind(rng)) {
        case 0:
            return INT_MAX;
        case 1:
            return std::uniform_int_distribution<int>(-2, 0)(rng);
        case 2:
            return std::uniform_int_distribution<int>(size, 4 * size + 4)(rng);
        default:
            return std::uniform_int_distribution<int>(1, std::max(1, size / 2 + 2))(rng);
    }
}

TEST(ImageEffectsRandom, MatchesReferenceSampleForSample) {
    std::mt19937 rng(20240605);
    const int kCases = 3000;
    for (int i = 0; i < kCases; ++i) {
        // Mostly small images; some wide or tall ones so that windows and
        // cells run past the sizes the fast paths take.
        int w = std::uniform_int_distribution<int>(1, 40)(rng);
        int h = std::uniform_int_distribution<int>(1, 40)(rng);
        const int shape = std::uniform_int_distribution<int>(0, 19)(rng);
        if (shape == 0) {
            w = std::uniform_int_distribution<int>(150, 420)(rng);
            h = std::uniform_int_distribution<int>(1, 12)(rng);
        } else if (shape == 1) {
            w = std::uniform_int_distribution<int>(1, 12)(rng);
            h = std::uniform_int_distribution<int>(150, 420)(rng);
        }
        const int nc = std::uniform_int_distribution<int>(0, 1)(rng) ? 4 : 3;
        const int padding = std::uniform_int_distribution<int>(0, 9)(rng);
        const Op op = std::uniform_int_distribution<int>(0, 1)(rng) ? Op::Blur : Op::Mosaic;
        const int x = pick_coord(rng, w);
        const int y = pick_coord(rng, h);
        const int rw = pick_extent(rng, w);
        const int rh = pick_extent(rng, h);
        const int k = pick_parameter(rng, std::max(w, h));

        TestImage original(w, h, nc, padding, &rng);
        TestImage ours(original);
        TestImage reference(original);
        apply(op, ours.pixbuf(), x, y, rw, rh, k);
        apply_reference(op, reference.pixbuf(), x, y, rw, rh, k);

        const std::string what =
            std::string(op == Op::Blur ? "blur" : "mosaic") + " case " + std::to_string(i) + ": " +
            std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(nc) + " pad " +
            std::to_string(padding) + " rect (" + std::to_string(x) + ", " + std::to_string(y) +
            ", " + std::to_string(rw) + ", " + std::to_string(rh) + ") k " + std::to_string(k);
        ASSERT_EQ(ours.data(), reference.data()) << what;
        const auto clipped = effects_reference::clip(original.pixbuf(), x, y, rw, rh);
        ASSERT_EQ(first_forbidden_change(original, ours, clipped), -1) << what;
    }
}

// Several passes on one image, as a blur commit with a strength above 1 does,
// on an image large enough for every vector loop and its tail.
TEST(ImageEffectsRandom, RepeatedBlurPassesMatchReference) {
    std::mt19937 rng(7);
    for (int nc : {3, 4}) {
        for (int radius : {1, 2, 5, 17, 90, 91, 128, 300}) {
            TestImage ours(203, 97, nc, 5, &rng);
            TestImage reference(ours);
            // Two passes in one call, then one more on its own.
            ImageEffects::apply_blur(ours.pixbuf(), 3, -4, 199, 120, radius, 2);
            ImageEffects::apply_blur(ours.pixbuf(), 3, -4, 199, 120, radius);
            for (int pass = 0; pass < 3; ++pass)
                effects_reference::blur(reference.pixbuf(), 3, -4, 199, 120, radius);
            ASSERT_EQ(ours.data(), reference.data()) << nc << " channels, radius " << radius;
        }
    }
}

// Every count of samples a window can have up to 257 (the widest with 16-bit
// sums) and the first wider ones, both directions, with each set of vector
// instructions: every level must give the reference's bytes.
TEST(ImageEffectsRandom, EveryWindowCountAtEveryVectorLevelMatchesReference) {
    using Level = ImageEffects::VectorLevel;
    std::mt19937 rng(12);
    for (int nc : {3, 4}) {
        // Radius r gives the counts r + 1 to 2 r + 1.
        for (int radius : {1, 3, 7, 15, 31, 63, 127, 128, 129}) {
            const TestImage original(270, 262, nc, 3, &rng);
            TestImage reference(original);
            effects_reference::blur(reference.pixbuf(), 0, 0, 270, 262, radius);
            for (Level level : {Level::Widest, Level::Sse2, Level::None}) {
                TestImage ours(original);
                ImageEffects::set_vector_level(level);
                ImageEffects::apply_blur(ours.pixbuf(), 0, 0, 270, 262, radius);
                ImageEffects::set_vector_level(Level::Widest);
                ASSERT_EQ(ours.data(), reference.data()) << nc << " channels, radius " << radius
                                                         << ", level " << static_cast<int>(level);
            }
        }
    }
}

// Windows of more than 257 samples keep 16-bit sums modulo 2^16 and divide
// them from an estimate of the quotient (the row above, a pixel up to 32
// before), which must hold for the largest changes between neighbours. The
// images are random (blurred twice, the second time smooth) or stripes of 0
// and 255 as wide as the window, across (shifted from row to row) or down,
// the second channel the first's negative: the window sums then rise and fall
// by 255 a step between 0 and the largest. The rectangles take horizontal
// interiors of exactly one block of 32 pixels, blocks with a tail of 8 and of
// fewer pixels, a count that leaves the horizontal margin only 30 to spare,
// columns shorter than the radius, and first vertical windows of 257 rows
// (the most 16-bit sums can add up) and 258.
TEST(ImageEffectsRandom, WindowsWiderThan257AtEveryVectorLevelMatchReference) {
    using Level = ImageEffects::VectorLevel;
    struct Case {
        int width, height, radius;
    };
    const Case cases[] = {
        {290, 300, 129},  // interior of one block; column counts 130 to 259, then 259
        {299, 40, 129},   // interior of 32 + 8 + 1; columns of 40
        {440, 40, 200},   // interior of 32 + 8
        {560, 40, 136},   // 30 blocks of 273 are 8190, the most 32 pixels change
        {300, 40, 200},   // no interior: counts grow to 300, stay, then shrink
        {2100, 3, 1000},  // interior of 99; columns of 3
        {21, 600, 256},   // first window of rows 0..256
        {21, 600, 257},   // 0..257
    };
    enum Fill { Random, Across, Down };
    std::mt19937 rng(13);
    for (const Case& c : cases) {
        const int window = 2 * c.radius + 1;
        for (int nc : {3, 4}) {
            for (Fill fill : {Random, Across, Down}) {
                TestImage original(c.width, c.height, nc, 3, &rng);
                for (int y = 0; y < c.height && fill != Random; ++y) {
                    for (int x = 0; x < c.width; ++x) {
                        const int stripe = fill == Across ? (x + 11 * y) / window : y / window;
                        for (int ch = 0; ch < nc; ++ch) {
                            original.at(x, y)[ch] = (stripe + ch) % 2 ? 255 : 0;
                        }
                    }
                }
                const int passes = fill == Random ? 2 : 1;
                TestImage reference(original);
                for (int pass = 0; pass < passes; ++pass) {
                    effects_reference::blur(reference.pixbuf(), 0, 0, c.width, c.height, c.radius);
                }
                for (Level level : {Level::Widest, Level::Sse2, Level::None}) {
                    TestImage ours(original);
                    ImageEffects::set_vector_level(level);
                    for (int pass = 0; pass < passes; ++pass) {
                        ImageEffects::apply_blur(ours.pixbuf(), 0, 0, c.width, c.height, c.radius);
                    }
                    ImageEffects::set_vector_level(Level::Widest);
                    ASSERT_EQ(ours.data(), reference.data())
                        << c.width << "x" << c.height << " radius " << c.radius << ", " << nc
                        << " channels, fill " << fill << ", level " << static_cast<int>(level);
                }
            }
        }
    }
}

// Cells taller than 257 rows need wider column sums than small ones.
TEST(ImageEffectsRandom, LargeBlocksMatchReference) {
    std::mt19937 rng(11);
    for (int nc : {3, 4}) {
        for (int block : {256, 257, 258, 300}) {
            TestImage ours(650, 530, nc, 2, &rng);
            TestImage reference(ours);
            ImageEffects::apply_mosaic(ours.pixbuf(), -7, 5, 700, 600, block);
            effects_reference::mosaic(reference.pixbuf(), -7, 5, 700, 600, block);
            ASSERT_EQ(ours.data(), reference.data()) << nc << " channels, block " << block;
        }
    }
}

TEST(ImageEffectsMosaic, BlockTenOverTwentyFiveMakesNineCells) {
    std::mt19937 rng(1);
    TestImage image(30, 30, 3, 0, &rng);
    const TestImage original(image);
    ImageEffects::apply_mosaic(image.pixbuf(), 0, 0, 25, 25, 10);

    const int edges[] = {0, 10, 20, 25};
    for (int cy = 0; cy < 3; ++cy) {
        for (int cx = 0; cx < 3; ++cx) {
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                unsigned count = 0;
                for (int y = edges[cy]; y < edges[cy + 1]; ++y) {
                    for (int x = edges[cx]; x < edges[cx + 1]; ++x) {
                        sum += original.at(x, y)[c];
                        ++count;
                    }
                }
                for (int y = edges[cy]; y < edges[cy + 1]; ++y) {
                    for (int x = edges[cx]; x < edges[cx + 1]; ++x) {
                        ASSERT_EQ(image.at(x, y)[c], sum / count)
                            << "cell " << cx << "," << cy << " pixel " << x << "," << y;
                    }
                }
            }
        }
    }
    EXPECT_EQ(first_forbidden_change(original, image, {0, 0, 25, 25}), -1);
}

TEST(ImageEffectsMosaic, CellsStartAtTheClippedCorner) {
    std::mt19937 rng(2);
    TestImage image(100, 100, 4, 3, &rng);
    const TestImage original(image);
    ImageEffects::apply_mosaic(image.pixbuf(), -5, 3, 20, 20, 10);

    // Columns 0..14 and rows 3..22: cells [0,10) [10,15) by [3,13) [13,23).
    for (int y = 3; y < 23; ++y) {
        for (int x = 0; x < 15; ++x) {
            const int cell_x = x < 10 ? 0 : 10;
            const int cell_y = y < 13 ? 3 : 13;
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(image.at(x, y)[c], image.at(cell_x, cell_y)[c]) << x << "," << y;
            }
        }
    }
    EXPECT_NE(std::vector<guint8>(image.at(0, 3), image.at(0, 3) + 3),
              std::vector<guint8>(image.at(10, 3), image.at(10, 3) + 3));
    EXPECT_EQ(first_forbidden_change(original, image, {0, 3, 15, 23}), -1);
}

TEST(ImageEffectsMosaic, TwoPixelCellTakesTheTruncatedMean) {
    std::mt19937 rng(3);
    TestImage image(2, 1, 3, 0, &rng);
    image.at(0, 0)[0] = 0;
    image.at(1, 0)[0] = 255;
    ImageEffects::apply_mosaic(image.pixbuf(), 0, 0, 2, 1, 2);
    EXPECT_EQ(image.at(0, 0)[0], 127);
    EXPECT_EQ(image.at(1, 0)[0], 127);
}

TEST(ImageEffectsFilters, EmptyOrOutsideRectanglesChangeNothing) {
    struct Case {
        int x, y, w, h, k;
    };
    const Case cases[] = {
        {0, 0, 0, 10, 3},
        {0, 0, 10, 0, 3},
        {20, 0, 5, 5, 3},
        {-10, 0, 10, 5, 3},
        {0, -10, 5, 10, 3},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 3},
        {INT_MIN, 0, INT_MAX, 5, 3},
        {0, 0, 10, 10, 0},
        {0, 0, 10, 10, -4},
    };
    std::mt19937 rng(4);
    for (const Case& c : cases) {
        for (Op op : {Op::Mosaic, Op::Blur}) {
            TestImage image(20, 10, 4, 2, &rng);
            const TestImage original(image);
            apply(op, image.pixbuf(), c.x, c.y, c.w, c.h, c.k);
            EXPECT_EQ(image.data(), original.data())
                << c.x << "," << c.y << "," << c.w << "," << c.h << " k " << c.k;
        }
    }
    apply(Op::Mosaic, nullptr, 0, 0, 10, 10, 3);
    apply(Op::Blur, nullptr, 0, 0, 10, 10, 3);
}

TEST(ImageEffectsBlur, RadiusAtLeastTheRectangleMakesItFlat) {
    std::mt19937 rng(5);
    TestImage image(12, 9, 3, 1, &rng);
    const TestImage original(image);
    ImageEffects::apply_blur(image.pixbuf(), 2, 1, 7, 5, 7);
    for (int c = 0; c < 3; ++c) {
        unsigned sum_of_row_means = 0;
        for (int y = 1; y < 6; ++y) {
            unsigned row = 0;
            for (int x = 2; x < 9; ++x) {
                row += original.at(x, y)[c];
            }
            sum_of_row_means += row / 7;
        }
        for (int y = 1; y < 6; ++y) {
            for (int x = 2; x < 9; ++x) {
                ASSERT_EQ(image.at(x, y)[c], sum_of_row_means / 5) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(first_forbidden_change(original, image, {2, 1, 9, 6}), -1);
}

TEST(ImageEffectsBlur, OnePixelWideRectangleAveragesAlongTheColumn) {
    std::mt19937 rng(6);
    TestImage image(8, 10, 4, 0, &rng);
    TestImage original(image);
    ImageEffects::apply_blur(image.pixbuf(), 3, 0, 1, 10, 2);
    for (int y = 0; y < 10; ++y) {
        const int y0 = std::max(0, y - 2);
        const int y1 = std::min(9, y + 2);
        for (int c = 0; c < 3; ++c) {
            unsigned sum = 0;
            for (int t = y0; t <= y1; ++t) {
                sum += original.at(3, t)[c];
            }
            ASSERT_EQ(image.at(3, y)[c], sum / (y1 - y0 + 1)) << y;
        }
    }
    EXPECT_EQ(first_forbidden_change(original, image, {3, 0, 4, 10}), -1);
}

TEST(ImageEffectsDraw, NullImageOrEmptyCallableGivesNull) {
    std::mt19937 rng(8);
    TestImage image(4, 4, 3, 0, &rng);
    EXPECT_EQ(ImageEffects::draw_on_pixbuf(nullptr, [](cairo_t*) {}), nullptr);
    EXPECT_EQ(ImageEffects::draw_on_pixbuf(image.pixbuf(), std::function<void(cairo_t*)>()),
              nullptr);
}

TEST(ImageEffectsDraw, DrawingNothingKeepsThePixelsAndAddsAlpha) {
    std::mt19937 rng(9);
    for (int nc : {3, 4}) {
        TestImage image(17, 6, nc, 3, &rng);
        if (nc == 4) {
            // Half of the pixels opaque, the rest translucent.
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 17; ++x) {
                    image.at(x, y)[3] = (x + y) % 2 ? 255 : 90;
                }
            }
        }
        const TestImage original(image);
        bool called = false;
        PixbufPtr result(
            ImageEffects::draw_on_pixbuf(image.pixbuf(), [&](cairo_t*) { called = true; }));
        ASSERT_TRUE(result);
        EXPECT_TRUE(called);
        EXPECT_EQ(image.data(), original.data()) << "the input must stay unchanged";
        ASSERT_EQ(gdk_pixbuf_get_width(result.get()), 17);
        ASSERT_EQ(gdk_pixbuf_get_height(result.get()), 6);
        ASSERT_EQ(gdk_pixbuf_get_n_channels(result.get()), 4);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(result.get()));
        const guint8* out = gdk_pixbuf_get_pixels(result.get());
        const int stride = gdk_pixbuf_get_rowstride(result.get());
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 17; ++x) {
                const guint8* in = image.at(x, y);
                const guint8* o = out + y * stride + x * 4;
                const int alpha = nc == 4 ? in[3] : 255;
                EXPECT_EQ(o[3], alpha) << nc << " channels, " << x << "," << y;
                if (alpha == 255) {
                    EXPECT_EQ(std::vector<int>(o, o + 3), std::vector<int>(in, in + 3))
                        << nc << " channels, " << x << "," << y;
                }
            }
        }
    }
}

TEST(ImageEffectsDraw, TheCallableDrawsOnTheCopy) {
    std::mt19937 rng(10);
    TestImage image(10, 10, 3, 0, &rng);
    PixbufPtr result(ImageEffects::draw_on_pixbuf(image.pixbuf(), [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);
        cairo_rectangle(cr, 0, 0, 5, 10);
        cairo_fill(cr);
    }));
    ASSERT_TRUE(result);
    const guint8* out = gdk_pixbuf_get_pixels(result.get());
    const int stride = gdk_pixbuf_get_rowstride(result.get());
    const guint8* left = out + 2 * stride + 1 * 4;
    const guint8* right = out + 2 * stride + 7 * 4;
    EXPECT_EQ(std::vector<int>(left, left + 4), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<int>(right, right + 3),
              std::vector<int>(image.at(7, 2), image.at(7, 2) + 3));
}

}  // namespace
