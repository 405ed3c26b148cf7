// What the pixel filters of ImageEffects share: the clipped rectangle, access
// to its rows, and the SSE2 store that keeps alpha. Internal to
// image_effects*.cpp.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VX_HAVE_SSE2 1
#else
#define VX_HAVE_SSE2 0
#endif

namespace image_effects_rows {

struct Image {
    guint8* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int channels = 0;
};

// The clipped rectangle: columns x0 <= c < x1, rows y0 <= r < y1.
struct Span {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

inline int clamp_coord(int64_t value, int limit) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, limit));
}

// The far edges are computed in 64 bits: x + width may not fit in an int.
inline bool clip_to_image(GdkPixbuf* pixbuf, int x, int y, int width, int height, Span* span) {
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    span->x0 = clamp_coord(x, w);
    span->y0 = clamp_coord(y, h);
    span->x1 = clamp_coord(int64_t{x} + width, w);
    span->y1 = clamp_coord(int64_t{y} + height, h);
    return span->x0 < span->x1 && span->y0 < span->y1;
}

// Only 8-bit RGB(A) layouts are filtered; GdkPixbuf makes no others today.
inline bool open_image(GdkPixbuf* pixbuf, Image* image) {
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
        return false;
    }
    image->width = gdk_pixbuf_get_width(pixbuf);
    image->height = gdk_pixbuf_get_height(pixbuf);
    image->stride = gdk_pixbuf_get_rowstride(pixbuf);
    image->channels = gdk_pixbuf_get_n_channels(pixbuf);
    image->pixels = gdk_pixbuf_get_pixels(pixbuf);
    return image->pixels != nullptr;
}

// The start of the clipped part of row `row`.
inline guint8* row_start(const Image& image, const Span& span, int row) {
    return image.pixels + static_cast<size_t>(row) * static_cast<size_t>(image.stride) +
           static_cast<size_t>(span.x0) * static_cast<size_t>(image.channels);
}

// Sample j of a row is an alpha sample when the image has four channels and
// j % 4 == 3; the filters never write those.
inline bool is_alpha(int channels, size_t j) {
    return channels == 4 && (j & 3) == 3;
}

#if VX_HAVE_SSE2
// Writes the colour samples of `q` to dst (16 bytes), keeping dst's alpha.
inline void store_colour16(guint8* dst, __m128i q, int channels) {
    if (channels == 4) {
        const __m128i mask = _mm_set1_epi32(static_cast<int>(0x00FFFFFFu));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        q = _mm_or_si128(_mm_and_si128(q, mask), _mm_andnot_si128(mask, old));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), q);
}
#endif

}  // namespace image_effects_rows
