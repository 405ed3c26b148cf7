// The loops of the blur with AVX2, 32 samples at a time, for 16-bit sums by
// a Divider and 32-bit sums by floats; the loops that keep 16-bit sums of
// wider windows are in image_effects_blur_wide_avx2.cpp. Compiled for AVX2
// function by function, and called only where the processor has it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "editor/image_effects_blur_loops.h"

#if VX_HAVE_AVX2
namespace image_effects_blur {

namespace {

// Reads just the eight bytes at p, not a full register, and zero-extends them, so a loop may use
// it right up to the end of a row.
VX_AVX2 inline __m256i widen8x32(const guint8* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// A Divider spread over registers once per call, so the loops don't rebuild it for each block.
// shift sits in an __m128i because the 16-bit shift takes one count for all lanes from there.
struct Divider16 {
    Divider::Kind kind;
    __m256i mul;
    __m128i shift;
};

VX_AVX2 inline Divider16 wide_vector_divider(const Divider& div) {
    // The cast to short only keeps the bits: a mul above 32767 turns negative here, but the
    // unsigned high multiply reads it as the same 16-bit value. The high multiply already drops 16
    // bits, so only shift - 16 remain to be shifted out.
    return Divider16{div.kind, _mm256_set1_epi16(static_cast<short>(div.mul)),
                     _mm_cvtsi32_si128(div.shift - 16)};
}

VX_AVX2 inline __m256i divide16x16(__m256i n, const Divider16& div) {
    switch (div.kind) {
        case Divider::Identity:
            return n;
        case Divider::Multiply:
            // With mul 43691 and shift 17, a sum of 100 gives 4369100 >> 16 = 66, then 66 >> 1 =
            // 33, which is 100 / 3 rounded down.
            return _mm256_srl_epi16(_mm256_mulhi_epu16(n, div.mul), div.shift);
        default:
            // Here the sum is raised by one before the multiply. With mul 37449 and shift 18, 14
            // becomes 15 * 37449 >> 18 = 2, while 14 * 37449 >> 18 would be 1. The addition wraps
            // in 16 bits, so a sum of 65535 would become 0; sums must stay below that.
            return _mm256_srl_epi16(
                _mm256_mulhi_epu16(_mm256_add_epi16(n, _mm256_set1_epi16(1)), div.mul), div.shift);
    }
}

VX_AVX2 inline __m256i float_divide8(__m256i n, __m256 inv) {
    // The half keeps exact multiples from dropping to the next lower quotient when inv is rounded
    // slightly down; the conversion then truncates. With inv = 0.2, a sum of 10 gives 10.5 * 0.2 =
    // 2.1, so 2, and 9 gives 1.9, so 1. The conversion from integer is signed, so sums must be
    // below 2^31.
    const __m256 x = _mm256_add_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_mul_ps(x, inv));
}

// Four registers of eight 32-bit values of at most 255 as 32 bytes in order.
VX_AVX2 inline __m256i pack32x32(__m256i a, __m256i b, __m256i c, __m256i d) {
    // The pack works within each 128-bit half and leaves the quarters as a low, b low, a high, b
    // high; 0xD8 swaps the middle two, so the values are in order again.
    const __m256i ab = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    const __m256i cd = _mm256_permute4x64_epi64(_mm256_packs_epi32(c, d), 0xD8);
    return pack16x32(ab, cd);
}

VX_AVX2 inline void store_colour32(guint8* dst, __m256i q, int nc) {
    if (nc == 4) {
        // The mask takes the first three bytes of each pixel from q and the fourth from what dst
        // already holds, so the fourth channel is left as it was. This needs dst to start on a
        // pixel boundary.
        q = _mm256_blendv_epi8(load32(dst), q, _mm256_set1_epi32(0x00FFFFFF));
    }
    store32(dst, q);
}

}  // namespace

// The horizontal window sums of `pixels` pixels of four channels, from carry
// (the sums of the pixel before them) on; with a divider the quotients go to
// dst, else the sums go to sums.
VX_AVX2 void running_blur4_avx2(const guint8* in, const guint8* out, size_t pixels, uint16_t* carry,
                                const Divider* div, guint8* dst, uint16_t* sums) {
    // The four 16-bit sums of the previous pixel go into every 64-bit quarter, so each of the four
    // pixels in a register can start from them.
    __m256i c = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(carry)));
    const __m256i upper = _mm256_set_epi64x(-1, -1, 0, 0);
    const Divider16 d = wide_vector_divider(div ? *div : Divider{});
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        // The two calls must stay in this order: the first moves c on by four pixels, and the
        // second starts from there.
        const __m256i x0 = running_sums4x16(in + 4 * i, out + 4 * i, &c, upper);
        const __m256i x1 = running_sums4x16(in + 4 * i + 16, out + 4 * i + 16, &c, upper);
        if (div) {
            store32(dst + 4 * i, pack16x32(divide16x16(x0, d), divide16x16(x1, d)));
        } else {
            store32(sums + 4 * i, x0);
            store32(sums + 4 * i + 16, x1);
        }
    }
    // The sums must be back in carry before the scalar loop runs, as it continues from them for
    // the last zero to seven pixels and leaves carry ready for the next call.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(carry), _mm256_castsi256_si128(c));
    running_blur4_scalar(in + 4 * i, out + 4 * i, pixels - i, carry, div,
                         div ? dst + 4 * i : nullptr, div ? nullptr : sums + 4 * i);
}

namespace {

// running_sums4x16 for 32-bit sums: two pixels a register, the first one's
// total added to the second.
VX_AVX2 inline __m256i running_sums2x8(const guint8* in, const guint8* out, __m256i* c) {
    // The low half holds the differences of the first pixel, the high half those of the second.
    // They may be negative; adding them modulo 2^32 still gives the right sums.
    __m256i x = _mm256_sub_epi32(widen8x32(in), widen8x32(out));
    // 0x08 gives zero in the low half and the first pixel's differences in the high half. With a
    // carry of 100 and differences of -3 and 15, x becomes -3 and 12, the sums are 97 and 112, and
    // the new carry is 112 in both halves.
    x = _mm256_add_epi32(x, _mm256_permute2x128_si256(x, x, 0x08));
    const __m256i total = _mm256_permute2x128_si256(x, x, 0x11);
    x = _mm256_add_epi32(x, *c);
    *c = _mm256_add_epi32(*c, total);
    return x;
}

}  // namespace

// running_blur4_avx2 for 32-bit sums, dividing by a float (divide) or not.
VX_AVX2 void running_blur4_wide_avx2(const guint8* in, const guint8* out, size_t pixels,
                                     uint32_t* carry, bool divide, float inv, guint8* dst,
                                     uint32_t* sums) {
    __m256i c = _mm256_broadcastsi128_si256(load16(carry));
    const __m256 f = _mm256_set1_ps(inv);
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        __m256i x[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = running_sums2x8(in + 4 * i + 8 * k, out + 4 * i + 8 * k, &c);
        }
        if (divide) {
            store32(dst + 4 * i, pack32x32(float_divide8(x[0], f), float_divide8(x[1], f),
                                           float_divide8(x[2], f), float_divide8(x[3], f)));
        } else {
            for (int k = 0; k < 4; ++k) {
                store32(sums + 4 * i + 8 * k, x[k]);
            }
        }
    }
    store16(carry, _mm256_castsi256_si128(c));
    // The remaining pixels go one sample at a time. 4 * i is a multiple of four, so j & 3 is the
    // channel and picks its sum in carry.
    for (size_t j = 4 * i; j < 4 * pixels; ++j) {
        uint32_t& sum = carry[j & 3];
        sum = sum + in[j] - out[j];
        if (divide) {
            dst[j] = static_cast<guint8>(float_quotient(sum, inv));
        } else {
            sums[j] = sum;
        }
    }
}

VX_AVX2 void divide_narrow_avx2(const uint16_t* sums, guint8* dst, size_t n, const Divider& div) {
    const Divider16 d = wide_vector_divider(div);
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        store32(dst + j,
                pack16x32(divide16x16(load32(sums + j), d), divide16x16(load32(sums + j + 16), d)));
    }
    // Fewer than 32 samples are left here; the SSE2 loop takes them, and also the whole row when n
    // is below 32.
    divide_narrow_sse2(sums + j, dst + j, n - j, div);
}

VX_AVX2 void divide_float_avx2(const uint32_t* sums, guint8* dst, size_t n, float inv) {
    const __m256 f = _mm256_set1_ps(inv);
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        store32(dst + j, pack32x32(float_divide8(load32(sums + j), f),
                                   float_divide8(load32(sums + j + 8), f),
                                   float_divide8(load32(sums + j + 16), f),
                                   float_divide8(load32(sums + j + 24), f)));
    }
    divide_float_sse2<uint32_t>(sums + j, dst + j, n - j, inv, nullptr);
}

namespace {

// As a template parameter the choice is settled at compile time, so the version without
// prefetching has no test in its loop.
template <bool kPrefetch>
VX_AVX2 void vertical_narrow_rows_avx2(uint16_t* acc, const guint8* add, const guint8* sub,
                                       guint8* dst, size_t n, int nc, const Divider& div) {
    const Divider16 d = wide_vector_divider(div);
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        if constexpr (kPrefetch) {
            prefetch_rows(sub + j, dst + j);
        }
        const __m256i a0 = load32(acc + j);
        const __m256i a1 = load32(acc + j + 16);
        // The quotient comes from the sums as they stood on entry; only afterwards are they moved
        // on by add and sub for the next row. Those two are read after this store, so a dst
        // overlapping either would feed blurred bytes into the sums.
        store_colour32(dst + j, pack16x32(divide16x16(a0, d), divide16x16(a1, d)), nc);
        // The addition may pass 65535 for a moment without harm, as the subtraction wraps back:
        // 65500 + 200 gives 164, and 164 - 190 gives 65510.
        store32(acc + j,
                _mm256_sub_epi16(_mm256_add_epi16(a0, widen8x16(add + j)), widen8x16(sub + j)));
        store32(acc + j + 16, _mm256_sub_epi16(_mm256_add_epi16(a1, widen8x16(add + j + 16)),
                                               widen8x16(sub + j + 16)));
    }
    // j is a multiple of 32 and so of four, which keeps the tail on a pixel boundary for the case
    // of four channels.
    vertical_narrow_sse2(acc + j, add + j, sub + j, dst + j, n - j, nc, div);
}

}  // namespace

// The prefetches only pay when the ring no longer fits in L2: they cost
// radius 5 about 2 % (measured).
VX_AVX2 void vertical_narrow_avx2(uint16_t* acc, const guint8* add, const guint8* sub, guint8* dst,
                                  size_t n, int nc, const Divider& div, bool prefetch) {
    if (prefetch) {
        vertical_narrow_rows_avx2<true>(acc, add, sub, dst, n, nc, div);
    } else {
        vertical_narrow_rows_avx2<false>(acc, add, sub, dst, n, nc, div);
    }
}

VX_AVX2 void vertical_float_avx2(uint32_t* acc, const guint8* add, const guint8* sub, guint8* dst,
                                 size_t n, int nc, float inv) {
    const __m256 f = _mm256_set1_ps(inv);
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        __m256i a[4];
        __m256i q[4];
        for (int k = 0; k < 4; ++k) {
            a[k] = load32(acc + j + 8 * k);
            q[k] = float_divide8(a[k], f);
        }
        // All four quotients are worked out before the sums change, so this row too gets the
        // window as it was on entry.
        store_colour32(dst + j, pack32x32(q[0], q[1], q[2], q[3]), nc);
        for (int k = 0; k < 4; ++k) {
            store32(acc + j + 8 * k,
                    _mm256_sub_epi32(_mm256_add_epi32(a[k], widen8x32(add + j + 8 * k)),
                                     widen8x32(sub + j + 8 * k)));
        }
    }
    vertical_float_sse2(acc + j, add + j, sub + j, dst + j, n - j, nc, inv);
}

// The sums of each channel over `pixels` pixels of four channels: 16-bit
// lanes for up to 257 steps of four pixels at a time, then 32 bits.
VX_AVX2 void channel_sums4_avx2(const guint8* p, size_t pixels, uint32_t* sums) {
    __m256i total = _mm256_setzero_si256();
    size_t i = 0;
    while (i + 4 <= pixels) {
        // 257 steps of at most 255 reach 65535, the most a 16-bit lane can hold; one more could
        // overflow. Each step adds one sample to each lane, so a block is 1028 pixels.
        const size_t end = std::min(pixels, i + 4 * 257);
        __m256i acc = _mm256_setzero_si256();
        for (; i + 4 <= end; i += 4) {
            acc = _mm256_add_epi16(acc, widen8x16(p + 4 * i));
        }
        // The sixteen lanes hold four pixels side by side. Adding both halves of acc leaves two
        // sets of four channels in total, which are joined after the loop.
        total = _mm256_add_epi32(total, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(acc)));
        total = _mm256_add_epi32(total, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(acc, 1)));
    }
    uint32_t t[8];
    store32(t, total);
    for (int c = 0; c < 4; ++c) {
        // This assigns rather than adds, so sums needs no clearing beforehand. A channel's sum is
        // 32 bits wide and would wrap above 16843009 pixels of 255.
        sums[c] = t[c] + t[4 + c];
    }
    for (size_t j = 4 * i; j < 4 * pixels; ++j) {
        sums[j & 3] += p[j];
    }
}

VX_AVX2 void accumulate_wide_avx2(uint32_t* acc, const guint8* add, size_t n) {
    size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        store32(acc + j, _mm256_add_epi32(load32(acc + j), widen8x32(add + j)));
    }
    accumulate_scalar(acc + j, add + j, n - j);
}

// The same into 16-bit sums (of at most 257 rows), sixteen at a time.
VX_AVX2 void accumulate_narrow_avx2(uint16_t* acc, const guint8* add, size_t n) {
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        store32(acc + j, _mm256_add_epi16(load32(acc + j), widen8x16(add + j)));
    }
    accumulate_scalar(acc + j, add + j, n - j);
}

// acc += part, then part = 0.
VX_AVX2 void add_and_clear_avx2(uint32_t* acc, uint16_t* part, size_t n) {
    size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        // The widening must be unsigned, since a partial sum may be above 32767 and would
        // otherwise count as negative.
        const __m256i p = _mm256_cvtepu16_epi32(load16(part + j));
        store32(acc + j, _mm256_add_epi32(load32(acc + j), p));
    }
    for (; j < n; ++j) {
        acc[j] += part[j];
    }
    // Clearing after both loops lets accumulate_narrow_avx2 start the next batch of up to 257 rows
    // from zero.
    std::memset(part, 0, n * sizeof *part);
}

// divide_float_sse2 with one float per sample, 32 at a time.
template <typename Acc>
VX_AVX2 void divide_float_each_avx2(const Acc* sums, guint8* dst, size_t n, const float* inv) {
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        __m256i q[4];
        for (int k = 0; k < 4; ++k) {
            __m256i s;
            if constexpr (std::is_same<Acc, uint16_t>::value) {
                // Eight 16-bit sums fill only 16 bytes, hence the half-width load; from here on
                // both kinds of sum are handled alike as 32-bit lanes.
                s = _mm256_cvtepu16_epi32(load16(sums + j + 8 * k));
            } else {
                s = load32(sums + j + 8 * k);
            }
            q[k] = float_divide8(s, _mm256_loadu_ps(inv + j + 8 * k));
        }
        store32(dst + j, pack32x32(q[0], q[1], q[2], q[3]));
    }
    // The single factor is given as 0.0f because each sample has its own; inv moves on by j along
    // with the sums, so the tail keeps the matching factors.
    divide_float_sse2<Acc>(sums + j, dst + j, n - j, 0.0f, inv + j);
}

// The template's body is in this source file, so other files can link only against the
// instantiations made here; another sum type would need its own line.
template VX_AVX2 void divide_float_each_avx2<uint16_t>(const uint16_t*, guint8*, size_t,
                                                       const float*);
template VX_AVX2 void divide_float_each_avx2<uint32_t>(const uint32_t*, guint8*, size_t,
                                                       const float*);

}  // namespace image_effects_blur
#endif
