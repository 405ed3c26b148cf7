// What the loops of the blur share: the instruction sets they may use, the
// scalar loops that finish every vector loop, the small vector helpers of
// more than one file, and which file has which loop. Internal to
// image_effects_blur*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "editor/image_effects_blur_dividers.h"
#include "editor/image_effects_rows.h"

#if VX_HAVE_SSE2 && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VX_HAVE_AVX2 1
#define VX_AVX2 __attribute__((target("avx2")))
#else
#define VX_HAVE_AVX2 0
#endif

namespace image_effects_blur {

// The shared row and image helpers of the effects.
using namespace image_effects_rows;

enum class Isa { Scalar, Sse2, Avx2 };

// --- the loops
//
// Each works on `n` samples of a row (or `pixels` pixels) and finishes what
// its vector steps leave with the scalar loop; the scalar loops are also what
// other layouts and other processors run.

inline uint32_t load_u32(const guint8* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// sums[j] = carry[channel] += in[j] - out[j], pixel by pixel.
template <typename Acc>
void running_sums_scalar(const guint8* in, const guint8* out, Acc* sums, size_t pixels, int nc,
                         Acc* carry) {
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < nc; ++c) {
            const size_t j = i * static_cast<size_t>(nc) + static_cast<size_t>(c);
            carry[c] = static_cast<Acc>(carry[c] + in[j] - out[j]);
            sums[j] = carry[c];
        }
    }
}

// running_sums_scalar for four channels of 16-bit sums; with a divider the
// quotients go to dst instead of the sums to sums.
inline void running_blur4_scalar(const guint8* in, const guint8* out, size_t pixels,
                                 uint16_t* carry, const Divider* div, guint8* dst, uint16_t* sums) {
    for (size_t j = 0; j < 4 * pixels; ++j) {
        uint16_t& c = carry[j & 3];
        c = static_cast<uint16_t>(c + in[j] - out[j]);
        if (div) {
            dst[j] = static_cast<guint8>(divide16(c, *div));
        } else {
            sums[j] = c;
        }
    }
}

template <typename Acc>
void accumulate_scalar(Acc* acc, const guint8* add, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        acc[j] = static_cast<Acc>(acc[j] + add[j]);
    }
}

// dst[j] = divide(sums[j]) for the samples; dst may hold alpha only where
// keep_alpha is false.
template <typename Acc, typename Divide>
void divide_scalar(const Acc* sums, guint8* dst, size_t n, Divide divide) {
    for (size_t j = 0; j < n; ++j) {
        dst[j] = static_cast<guint8>(divide(sums[j], j));
    }
}

// Writes divide(acc) to the colour samples of dst, then acc += add - sub.
template <typename Acc, typename Divide>
void vertical_scalar(Acc* acc, const guint8* add, const guint8* sub, guint8* dst, size_t n, int nc,
                     size_t first, Divide divide) {
    for (size_t j = 0; j < n; ++j) {
        if (!is_alpha(nc, first + j)) {
            dst[j] = static_cast<guint8>(divide(acc[j]));
        }
        acc[j] = static_cast<Acc>(acc[j] + add[j] - sub[j]);
    }
}

#if VX_HAVE_SSE2
// --- SSE2

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void store16(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The loops of image_effects_blur_sse2.cpp.
void running_sums4_sse2(const guint8* in, const guint8* out, uint16_t* sums, size_t pixels,
                        uint16_t* carry);
void running_sums4_wide_sse2(const guint8* in, const guint8* out, uint32_t* sums, size_t pixels,
                             uint32_t* carry);
template <typename Acc>
void accumulate_sse2(Acc* acc, const guint8* add, size_t n);
void divide_narrow_sse2(const uint16_t* sums, guint8* dst, size_t n, const Divider& div);
template <typename Acc>
void divide_float_sse2(const Acc* sums, guint8* dst, size_t n, float inv, const float* inv_each);
void vertical_narrow_sse2(uint16_t* acc, const guint8* add, const guint8* sub, guint8* dst,
                          size_t n, int nc, const Divider& div);
void vertical_float_sse2(uint32_t* acc, const guint8* add, const guint8* sub, guint8* dst, size_t n,
                         int nc, float inv);
#endif

}  // namespace image_effects_blur
