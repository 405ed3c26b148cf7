// The pixel effects against the plain step-by-step versions in
// tests/support/effects_reference.h: on any small image (3 or 4 channels, padded
// rows), any rectangle and any radius or block size, the bytes come out the
// same, row padding included, with every set of vector instructions; some
// images are stretched along one axis for windows wider than 257 samples.
// fuzz-sources: editor/image_effects.cpp editor/image_effects_blur.cpp
// fuzz-sources: editor/image_effects_blur_dividers.cpp editor/image_effects_blur_rgb.cpp
// fuzz-sources: editor/image_effects_blur_sse2.cpp editor/image_effects_blur_avx2.cpp
// fuzz-sources: editor/image_effects_blur_wide_avx2.cpp
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/image_effects.h"
#include "tests/support/effects_reference.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void free_pixels(guchar* pixels, gpointer) {
    g_free(pixels);
}

// A side or offset: mostly near the image, sometimes anything at all.
int any_extent(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-8, 72);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool alpha = in.ConsumeBool();
    const int channels = alpha ? 4 : 3;
    int width = in.ConsumeIntegralInRange<int>(1, 48);
    int height = in.ConsumeIntegralInRange<int>(1, 48);
    const int padding = in.ConsumeIntegralInRange<int>(0, 9);
    std::vector<guint8> samples(size_t(width * channels + padding) * size_t(height));
    for (auto& b : samples)
        b = in.ConsumeIntegral<guint8>();

    int x = any_extent(in);
    int y = any_extent(in);
    int w = any_extent(in);
    int h = any_extent(in);
    int amount =
        in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-2, 60);
    const bool blur = in.ConsumeBool();
    // Last, so that inputs written before they were read still mean the same.
    ImageEffects::set_vector_level(
        static_cast<ImageEffects::VectorLevel>(in.ConsumeIntegralInRange<int>(0, 2)));
    // Windows of more than 257 samples need longer rows or columns: the
    // image, the rectangle and the radius stretched kStretch times along one
    // axis, the samples repeated with each copy changed.
    constexpr int kStretch = 8;
    const int stretch = in.ConsumeIntegralInRange<int>(0, 2);
    const int source_stride = width * channels + padding;
    const int source_width = width;
    if (stretch == 1) {
        width *= kStretch;
        x = int(std::clamp<int64_t>(int64_t{x} * kStretch, INT_MIN, INT_MAX));
        w = int(std::clamp<int64_t>(int64_t{w} * kStretch, INT_MIN, INT_MAX));
    } else if (stretch == 2) {
        height *= kStretch;
        y = int(std::clamp<int64_t>(int64_t{y} * kStretch, INT_MIN, INT_MAX));
        h = int(std::clamp<int64_t>(int64_t{h} * kStretch, INT_MIN, INT_MAX));
    }
    if (stretch != 0)
        amount = int(std::clamp<int64_t>(int64_t{amount} * kStretch, INT_MIN, INT_MAX));

    const int rowstride = width * channels + padding;
    const size_t bytes = size_t(rowstride) * size_t(height);
    guchar* ours = static_cast<guchar*>(g_malloc(bytes));
    for (int row = 0; row < height; ++row) {
        for (int b = 0; b < rowstride; ++b) {
            const int copy = stretch == 1   ? (b / channels) / source_width
                             : stretch == 2 ? row % kStretch
                                            : 0;
            const int source_row = stretch == 2 ? row / kStretch : row;
            const int source_b = stretch == 1 && b < width * channels
                                     ? b % (source_width * channels)
                                     : std::min(b, source_stride - 1);
            ours[size_t(row) * rowstride + b] = guint8(
                samples[size_t(source_row) * source_stride + source_b] ^ guint8(copy * 0x5B));
        }
    }
    guchar* theirs = static_cast<guchar*>(g_memdup2(ours, bytes));
    g_autoptr(GdkPixbuf) a = gdk_pixbuf_new_from_data(ours, GDK_COLORSPACE_RGB, alpha, 8, width,
                                                      height, rowstride, free_pixels, nullptr);
    g_autoptr(GdkPixbuf) b = gdk_pixbuf_new_from_data(theirs, GDK_COLORSPACE_RGB, alpha, 8, width,
                                                      height, rowstride, free_pixels, nullptr);

    if (blur) {
        ImageEffects::apply_blur(a, x, y, w, h, amount);
        effects_reference::blur(b, x, y, w, h, amount);
    } else {
        ImageEffects::apply_mosaic(a, x, y, w, h, amount);
        effects_reference::mosaic(b, x, y, w, h, amount);
    }
    require(std::memcmp(ours, theirs, bytes) == 0);
    return 0;
}
