// Plain mosaic and box blur, written step by step without any speed tricks.
// The unit tests compare ImageEffects with these on random cases, and the
// benchmarks time them as the baseline. Not part of the program.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace effects_reference {

// Half-open bounds in image pixels: x1 and y1 are the first column and row outside.
struct Clipped {
    int64_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Adds in 64 bits so that x + width cannot overflow an int. On an image 100 wide, x = -5 with
// width 20 gives columns 0 to 15; x = 120 clamps both ends to 100, which is empty.
inline Clipped clip(GdkPixbuf* image, int x, int y, int width, int height) {
    const int64_t w = gdk_pixbuf_get_width(image);
    const int64_t h = gdk_pixbuf_get_height(image);
    Clipped c;
    c.x1 = std::clamp<int64_t>(int64_t{x} + int64_t{width}, 0, w);
    c.y1 = std::clamp<int64_t>(int64_t{y} + int64_t{height}, 0, h);
    c.x0 = std::clamp<int64_t>(x, 0, w);
    c.y0 = std::clamp<int64_t>(y, 0, h);
    return c;
}

// Cells are counted from the clipped corner, not from the x and y passed in: with x = -3 and block
// 8 the first cell covers columns 0 to 7. Working in place is fine because a cell is summed
// completely before it is written, and cells do not overlap.
inline void mosaic(GdkPixbuf* image, int x, int y, int width, int height, int block) {
    if (image == nullptr || width < 1 || height < 1 || block < 1) {
        return;
    }
    const Clipped r = clip(image, x, y, width, height);
    if (r.empty()) {
        return;
    }
    guint8* pixels = gdk_pixbuf_get_pixels(image);
    const int64_t stride = gdk_pixbuf_get_rowstride(image);
    const int64_t nc = gdk_pixbuf_get_n_channels(image);
    for (int64_t cy = r.y0; cy < r.y1; cy += block) {
        const int64_t cy1 = std::min<int64_t>(cy + block, r.y1);
        for (int64_t cx = r.x0; cx < r.x1; cx += block) {
            // The last cell of a row may be narrower: 10 columns with block 4 make cells of 4, 4
            // and 2, and the count below follows the real size.
            const int64_t cx1 = std::min<int64_t>(cx + block, r.x1);
            uint64_t sum[3] = {0, 0, 0};
            for (int64_t row = cy; row < cy1; ++row) {
                for (int64_t col = cx; col < cx1; ++col) {
                    const guint8* p = pixels + row * stride + col * nc;
                    // Colour channels only; an alpha byte keeps its value.
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += p[c];
                    }
                }
            }
            const uint64_t count = static_cast<uint64_t>((cy1 - cy) * (cx1 - cx));
            for (int64_t row = cy; row < cy1; ++row) {
                for (int64_t col = cx; col < cx1; ++col) {
                    guint8* p = pixels + row * stride + col * nc;
                    for (int c = 0; c < 3; ++c) {
                        // Integer division rounds down: values 10 and 11 average to 10.
                        p[c] = static_cast<guint8>(sum[c] / count);
                    }
                }
            }
        }
    }
}

// Averages along rows, then along columns. Each pass rounds down to a byte, so doing both in one
// step, or in the other order, can give different values.
inline void blur(GdkPixbuf* image, int x, int y, int width, int height, int radius) {
    if (image == nullptr || width <= 0 || height <= 0 || radius <= 0) {
        return;
    }
    const Clipped r = clip(image, x, y, width, height);
    if (r.empty()) {
        return;
    }
    guint8* pixels = gdk_pixbuf_get_pixels(image);
    const int64_t stride = gdk_pixbuf_get_rowstride(image);
    const int64_t nc = gdk_pixbuf_get_n_channels(image);
    const int64_t cw = r.x1 - r.x0;
    const int64_t ch = r.y1 - r.y0;
    // Holds just the clipped rectangle, indexed from its own corner. With four channels the alpha
    // slots stay 0 and are not copied back.
    std::vector<guint8> temp(static_cast<size_t>(cw * ch * nc), 0);

    // Horizontal: image -> temp. The window is limited to the columns inside
    // the rectangle (the loop skips the others instead of testing them).
    for (int64_t row = r.y0; row < r.y1; ++row) {
        for (int64_t col = r.x0; col < r.x1; ++col) {
            // Offsets that stay inside the rectangle. For columns 10 to 19, radius 3 and col 11, t
            // runs from -1 to 3: five pixels, and the sum is divided by 5, not 7.
            const int64_t t0 = std::max<int64_t>(-radius, r.x0 - col);
            const int64_t t1 = std::min<int64_t>(radius, r.x1 - 1 - col);
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                uint64_t count = 0;
                for (int64_t t = t0; t <= t1; ++t) {
                    sum += pixels[row * stride + (col + t) * nc + c];
                    ++count;
                }
                temp[static_cast<size_t>(((row - r.y0) * cw + (col - r.x0)) * nc + c)] =
                    static_cast<guint8>(sum / count);
            }
        }
    }
    // Vertical: temp -> image, limited to the buffer's rows.
    for (int64_t row = r.y0; row < r.y1; ++row) {
        const int64_t br = row - r.y0;
        // The same limit for rows: with 10 rows, radius 3 and br 9, t runs from -3 to 0, four
        // rows.
        const int64_t t0 = std::max<int64_t>(-radius, -br);
        const int64_t t1 = std::min<int64_t>(radius, ch - 1 - br);
        for (int64_t col = r.x0; col < r.x1; ++col) {
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                uint64_t count = 0;
                for (int64_t t = t0; t <= t1; ++t) {
                    sum += temp[static_cast<size_t>(((br + t) * cw + (col - r.x0)) * nc + c)];
                    ++count;
                }
                // The sums come from temp, so rows already overwritten here do not feed into later
                // ones.
                pixels[row * stride + col * nc + c] = static_cast<guint8>(sum / count);
            }
        }
    }
}

}  // namespace effects_reference
