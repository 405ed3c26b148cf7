// Images of three channels through the four-channel loops of the blur: the
// rectangle copied out with a fourth channel, blurred, and copied back.
#include <cstddef>
#include <memory>

#include "editor/image_effects_blur_loops.h"

namespace image_effects_blur {

namespace {

// n pixels of three channels as four, the fourth 255, and back.
void widen_rgb_scalar(const guint8* src, guint8* dst, size_t n) {
    for (size_t i = 0; i < n; ++i, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

void narrow_rgba_scalar(const guint8* src, guint8* dst, size_t n) {
    for (size_t i = 0; i < n; ++i, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

#if VX_HAVE_AVX2
// Eight pixels at a time from exactly their 24 bytes (the last row of an
// image may end there), each half's twelve spread to sixteen.
VX_AVX2 void widen_rgb_avx2(const guint8* src, guint8* dst, size_t n) {
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8, src += 24, dst += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 16));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i px = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(both, halves), spread);
        store32(dst, _mm256_or_si256(px, alpha));
    }
    widen_rgb_scalar(src, dst, n - i);
}

// Writing only the 3 * n bytes of the pixels: the row may go on past them,
// outside the rectangle.
VX_AVX2 void narrow_rgba_avx2(const guint8* src, guint8* dst, size_t n) {
    const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    size_t i = 0;
    for (; i + 8 <= n; i += 8, src += 32, dst += 24) {
        const __m256i px =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(load32(src), pick), join);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(px));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(px, 1));
    }
    narrow_rgba_scalar(src, dst, n - i);
}
#endif

}  // namespace

// The rows' vector loops take four channels, and a capture from the X11 grab
// has three. Each channel is blurred on its own, so the rectangle blurred as
// four channels (a fourth of 255 beside each pixel) gives the same samples
// in a fifth (AVX2) or three fifths (SSE2) of the time of three-channel rows
// on a 4K capture, copies included: one copy of the rectangle there and back
// however many passes there are.
void blur_three_channels_as_four(const Image& img, const Span& span, int radius, int passes,
                                 Isa isa) {
    const int cw = span.x1 - span.x0;
    const int ch = span.y1 - span.y0;
    const size_t row4 = static_cast<size_t>(cw) * 4;
    // Every byte is written before the blur reads it.
    std::unique_ptr<guint8[]> buffer(new guint8[row4 * static_cast<size_t>(ch)]);
    auto image_row = [&](int r) {
        return img.pixels + static_cast<size_t>(span.y0 + r) * img.stride +
               static_cast<size_t>(span.x0) * 3;
    };
    auto widen = widen_rgb_scalar;
    auto narrow = narrow_rgba_scalar;
#if VX_HAVE_AVX2
    if (isa == Isa::Avx2) {
        widen = widen_rgb_avx2;
        narrow = narrow_rgba_avx2;
    }
#endif
    for (int r = 0; r < ch; ++r) {
        widen(image_row(r), buffer.get() + static_cast<size_t>(r) * row4, static_cast<size_t>(cw));
    }
    Image four;
    four.pixels = buffer.get();
    four.width = cw;
    four.height = ch;
    four.stride = static_cast<int>(row4);
    four.channels = 4;
    Span whole;
    whole.x1 = cw;
    whole.y1 = ch;
    for (int pass = 0; pass < passes; ++pass)
        run_box_blur(four, whole, radius, isa);
    for (int r = 0; r < ch; ++r) {
        narrow(buffer.get() + static_cast<size_t>(r) * row4, image_row(r), static_cast<size_t>(cw));
    }
}

}  // namespace image_effects_blur
