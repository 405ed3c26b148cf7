// The pixel effects against the plain step-by-step versions in
// tests/support/effects_reference.h: on any small image (3 or 4 channels, padded
// rows), any rectangle and any radius or block size, the bytes come out the
// same, row padding included, with every set of vector instructions.
// fuzz-sources: editor/image_effects.cpp editor/image_effects_blur.cpp
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    const int width = in.ConsumeIntegralInRange<int>(1, 48);
    const int height = in.ConsumeIntegralInRange<int>(1, 48);
    const int rowstride = width * channels + in.ConsumeIntegralInRange<int>(0, 9);
    const size_t bytes = size_t(rowstride) * size_t(height);

    guchar* ours = static_cast<guchar*>(g_malloc(bytes));
    for (size_t i = 0; i < bytes; ++i)
        ours[i] = in.ConsumeIntegral<guint8>();
    guchar* theirs = static_cast<guchar*>(g_memdup2(ours, bytes));
    g_autoptr(GdkPixbuf) a = gdk_pixbuf_new_from_data(ours, GDK_COLORSPACE_RGB, alpha, 8, width,
                                                      height, rowstride, free_pixels, nullptr);
    g_autoptr(GdkPixbuf) b = gdk_pixbuf_new_from_data(theirs, GDK_COLORSPACE_RGB, alpha, 8, width,
                                                      height, rowstride, free_pixels, nullptr);

    const int x = any_extent(in);
    const int y = any_extent(in);
    const int w = any_extent(in);
    const int h = any_extent(in);
    const int amount =
        in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-2, 60);
    const bool blur = in.ConsumeBool();
    // Last, so that inputs written before it was read still mean the same.
    ImageEffects::set_vector_level(
        static_cast<ImageEffects::VectorLevel>(in.ConsumeIntegralInRange<int>(0, 2)));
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
