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

#if VX_HAVE_AVX2
// --- AVX2: the same loops 32 samples at a time. Lane-wise packs interleave
// the two halves, which one 64-bit permutation puts back in order.

VX_AVX2 inline __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

VX_AVX2 inline void store32(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

VX_AVX2 inline __m256i widen8x16(const guint8* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Two registers of sixteen 16-bit values of at most 255 as 32 bytes in order.
VX_AVX2 inline __m256i pack16x32(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// The window sums of four pixels of four channels from the samples entering
// (in) and leaving (out), c holding the previous pixel's sums in every
// element: pairs in each half, the first pair's total added to the second,
// and c moved on by the four pixels' total outside the chain of dependences.
VX_AVX2 inline __m256i running_sums4x16(const guint8* in, const guint8* out, __m256i* c,
                                        __m256i upper) {
    __m256i x = _mm256_sub_epi16(widen8x16(in), widen8x16(out));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
    x = _mm256_add_epi16(x, _mm256_and_si256(_mm256_permute4x64_epi64(x, 0x55), upper));
    const __m256i total = _mm256_permute4x64_epi64(x, 0xFF);
    x = _mm256_add_epi16(x, *c);
    *c = _mm256_add_epi16(*c, total);
    return x;
}

// The vertical pass reads the row leaving the window (written into the ring
// 2 * radius + 1 rows before) and the image row it writes, both long out of
// L2 at large radii; asking for them 2 KB ahead took a fifth off radius 200
// and 500 (measured).
// (The addresses may lie past the rows; a prefetch never faults.)
inline void prefetch_rows(const guint8* sub, const guint8* dst) {
    constexpr uintptr_t kAhead = 2048;
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(sub) + kAhead),
                 _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(dst) + kAhead),
                 _MM_HINT_T0);
}

// The loops of image_effects_blur_avx2.cpp.
VX_AVX2 void running_blur4_avx2(const guint8* in, const guint8* out, size_t pixels, uint16_t* carry,
                                const Divider* div, guint8* dst, uint16_t* sums);
VX_AVX2 void running_blur4_wide_avx2(const guint8* in, const guint8* out, size_t pixels,
                                     uint32_t* carry, bool divide, float inv, guint8* dst,
                                     uint32_t* sums);
VX_AVX2 void divide_narrow_avx2(const uint16_t* sums, guint8* dst, size_t n, const Divider& div);
VX_AVX2 void divide_float_avx2(const uint32_t* sums, guint8* dst, size_t n, float inv);
VX_AVX2 void vertical_narrow_avx2(uint16_t* acc, const guint8* add, const guint8* sub, guint8* dst,
                                  size_t n, int nc, const Divider& div, bool prefetch);
VX_AVX2 void vertical_float_avx2(uint32_t* acc, const guint8* add, const guint8* sub, guint8* dst,
                                 size_t n, int nc, float inv);
VX_AVX2 void channel_sums4_avx2(const guint8* p, size_t pixels, uint32_t* sums);
VX_AVX2 void accumulate_wide_avx2(uint32_t* acc, const guint8* add, size_t n);
VX_AVX2 void accumulate_narrow_avx2(uint16_t* acc, const guint8* add, size_t n);
VX_AVX2 void add_and_clear_avx2(uint32_t* acc, uint16_t* part, size_t n);
template <typename Acc>
VX_AVX2 void divide_float_each_avx2(const Acc* sums, guint8* dst, size_t n, const float* inv);

// --- AVX2, windows of more than 257 samples with 16-bit sums (ModDivider)
//
// The loops of image_effects_blur_wide_avx2.cpp.
VX_AVX2 void running_blur4_mod_avx2(const guint8* in, const guint8* out, size_t pixels,
                                    uint32_t* carry, uint32_t d, const ModDivider& md,
                                    const WideDivider& wide, guint8* dst);
VX_AVX2 void running_blur4_edge_avx2(const guint8* in, const guint8* out, size_t pixels,
                                     uint32_t* carry, uint32_t before, int change,
                                     const EdgeDividers& e, size_t first, const WideDivider* wide,
                                     guint8* dst);
#endif

// --- AVX2, the vertical pass over windows of more than 257 samples, by
// remainders (StepDivider)
//
// Within each 32 samples t is kept in the order the byte unpacks leave it
// (samples 0-7 and 16-23, then 8-15 and 24-31), so that the samples entering
// and leaving interleave into one multiply-add and the signed pack of the
// o's comes out in order.

// Where sample j of a row keeps its t (the samples past the last full 32 in
// order).
inline size_t step_slot(size_t j, size_t full) {
    if (j >= full) {
        return j;
    }
    const size_t o = j & 31;
    return (j & ~size_t{31}) | (o & 7) | ((o & 8) << 1) | ((o & 16) >> 1);
}

// One output row of vertical_step_rows_avx2.
struct StepRow {
    const guint8* add;
    const guint8* sub;
    guint8* dst;
    uint32_t count;
    StepDivider div;
};

#if VX_HAVE_AVX2
// The loop of image_effects_blur_wide_avx2.cpp.
VX_AVX2 void vertical_step_avx2(int16_t* t, const StepRow* rows, int count, const int* steps,
                                const guint8* prev, size_t n, int nc);
#endif

// --- the blur (image_effects_blur.cpp), and three-channel images through the
// four-channel loops (image_effects_blur_rgb.cpp)

void run_box_blur(const Image& img, const Span& span, int radius, Isa isa);
void blur_three_channels_as_four(const Image& img, const Span& span, int radius, int passes,
                                 Isa isa);

}  // namespace image_effects_blur
