// Reading and comparing the pixels of images in tests.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace vxtest {

struct Rgb {
    int r, g, b;
};

// The first byte of pixel (x, y).
const guint8* pixel_at(const GdkPixbuf* image, int x, int y);
Rgb rgb_at(const GdkPixbuf* image, int x, int y);

// Every channel of `got` within `tolerance` of `want`.
::testing::AssertionResult within(Rgb got, Rgb want, int tolerance);

// The same size, and every pixel the same colour and alpha (a side without
// an alpha channel counts as opaque); the failure names the first pixel
// that differs.
::testing::AssertionResult same_pixels(const GdkPixbuf* a, const GdkPixbuf* b);

}  // namespace vxtest
