/*
 * Addresses single pixels in a pixbuf and builds the test comparisons on top, with a tolerance for
 * one colour or exactly for whole images.
 */
#include "support/pixel_support.h"

#include <cstdint>
#include <cstdlib>

namespace vxtest {

// Rows are stepped by rowstride, since they may be padded beyond width times channels. There is no
// bounds check: x and y must lie inside the image.
const guint8* pixel_at(const GdkPixbuf* image, int x, int y) {
    return gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
           x * gdk_pixbuf_get_n_channels(image);
}

Rgb rgb_at(const GdkPixbuf* image, int x, int y) {
    const guint8* p = pixel_at(image, x, y);
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult within(Rgb got, Rgb want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r << ","
           << want.g << "," << want.b << ")";
}

namespace {

// Packs a pixel into one number so images with and without alpha compare directly: (1, 2, 3)
// without alpha becomes 0x010203ff.
uint32_t rgba_at(const GdkPixbuf* image, int x, int y) {
    const guint8* p = pixel_at(image, x, y);
    const uint32_t alpha = gdk_pixbuf_get_has_alpha(image) ? p[3] : 0xffu;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | alpha;
}

}  // namespace

::testing::AssertionResult same_pixels(const GdkPixbuf* a, const GdkPixbuf* b) {
    if (a == nullptr || b == nullptr)
        return ::testing::AssertionFailure() << "missing image";
    const int w = gdk_pixbuf_get_width(a);
    const int h = gdk_pixbuf_get_height(a);
    // Checked before the loops, which use the size of a to read both images.
    if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b))
        return ::testing::AssertionFailure()
               << "sizes differ: " << w << "x" << h << " and " << gdk_pixbuf_get_width(b) << "x"
               << gdk_pixbuf_get_height(b);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Colour counts even where alpha is 0, so two fully transparent pixels can still
            // differ.
            if (rgba_at(a, x, y) != rgba_at(b, x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vxtest
