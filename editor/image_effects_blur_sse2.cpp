// The loops of the blur with SSE2, sixteen samples at a time; the scalar
// loops that finish them are in image_effects_blur_loops.h.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "editor/image_effects_blur_loops.h"

#if VX_HAVE_SSE2
namespace image_effects_blur {

namespace {

// Sliding-window sums of byte samples are kept up to date here and turned into averages, sixteen
// samples per step. One group of loops runs along a row, adding the sample that enters and
// subtracting the one that leaves, with the last pixel's sums handed on through carry. Another
// works down the columns, where acc holds one sum per sample between calls. Quotients come from
// 16-bit multiplications while sums fit 16 bits, otherwise from float reciprocals. Apart from the
// 32-bit running sums, which go pixel by pixel, each loop leaves its last samples to a scalar loop
// using the same arithmetic, so results don't depend on where the vectors stop.
struct Divider8 {
    Divider::Kind kind;
    __m128i mul;
    __m128i shift;
};

inline Divider8 vector_divider(const Divider& div) {
    // The cast to short keeps the bit pattern; a multiplier above 0x7FFF is still read as unsigned
    // by the multiplication in divide16x8. The high half already accounts for 16 of the shift, so
    // just the rest is kept. For a count of 3 the multiplier is 21846 and the remaining shift 0:
    // 765 * 21846 = 16712190, whose high half is 255.
    return Divider8{div.kind, _mm_set1_epi16(static_cast<short>(div.mul)),
                    _mm_cvtsi32_si128(div.shift - 16)};
}

inline __m128i divide16x8(__m128i n, const Divider8& div) {
    switch (div.kind) {
        case Divider::Identity:
            return n;
        case Divider::Multiply:
            return _mm_srl_epi16(_mm_mulhi_epu16(n, div.mul), div.shift);
        default:
            // The added 1 cannot wrap a lane for sums within the checked range, because
            // divides_exactly_up_to rejects a divider whose limit + 1 exceeds 0xFFFF.
            return _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(n, _mm_set1_epi16(1)), div.mul),
                                 div.shift);
    }
}

// Four 32-bit sums divided as floats (see make_float_divider).
inline __m128i float_divide4(__m128i n, __m128 inv) {
    // The conversion reads signed integers and is exact below 2^23, which the float divider's
    // range guarantees. The half keeps a slightly low reciprocal from missing a multiple: for a
    // count of 3, 765.5 / 3 truncates to 255 and 764.5 / 3 to 254.
    const __m128 x = _mm_add_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(0.5f));
    // This must truncate, not round to nearest, to match the cast in float_quotient that the
    // reciprocal was checked with.
    return _mm_cvttps_epi32(_mm_mul_ps(x, inv));
}

// Sixteen 32-bit values of at most 255 as bytes.
inline __m128i pack32x16(__m128i a, __m128i b, __m128i c, __m128i d) {
    // SSE2 has no unsigned 32-to-16-bit pack; the signed one serves because values of at most 255
    // never saturate. Sample order is preserved.
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// Sixteen bytes as four registers of 32-bit values.
inline void widen16x32(__m128i v, __m128i* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(v, zero);
    const __m128i hi = _mm_unpackhi_epi8(v, zero);
    out[0] = _mm_unpacklo_epi16(lo, zero);
    out[1] = _mm_unpackhi_epi16(lo, zero);
    out[2] = _mm_unpacklo_epi16(hi, zero);
    out[3] = _mm_unpackhi_epi16(hi, zero);
}

}  // namespace

// Four channels, 16-bit sums: two pixels per register, the pair's sums formed
// in the register and the last pixel's sums carried on.
void running_sums4_sse2(const guint8* in, const guint8* out, uint16_t* sums, size_t pixels,
                        uint16_t* carry) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(carry));
    // The carried sums go into both halves, since both pixels of a register start from the same
    // previous pixel.
    __m128i c = _mm_unpacklo_epi64(first, first);
    size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const __m128i a = load16(in + 4 * i);
        const __m128i b = load16(out + 4 * i);
        // Negative differences wrap modulo 2^16, and adding them to the sums wraps back, so the
        // results are right as long as the true sums fit 16 bits.
        __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // Shifting by one pixel (8 bytes) adds the first pixel's change to the second's. With a
        // carried sum of 100 and changes of +5 and -3, a channel holds 5 and 2 here, then 105 and
        // 102 once c is added, and 102 is carried on.
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
        lo = _mm_add_epi16(lo, c);
        c = _mm_unpackhi_epi64(lo, lo);
        hi = _mm_add_epi16(hi, c);
        c = _mm_unpackhi_epi64(hi, hi);
        store16(sums + 4 * i, lo);
        store16(sums + 4 * i + 8, hi);
    }
    // The scalar loop continues from carry, so it has to be written back first; it then leaves the
    // final pixel's sums there for the caller.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(carry), c);
    running_sums_scalar<uint16_t>(in + 4 * i, out + 4 * i, sums + 4 * i, pixels - i, 4, carry);
}

// Four channels, 32-bit sums: one pixel per register.
void running_sums4_wide_sse2(const guint8* in, const guint8* out, uint32_t* sums, size_t pixels,
                             uint32_t* carry) {
    const __m128i zero = _mm_setzero_si128();
    __m128i c = load16(carry);
    for (size_t i = 0; i < pixels; ++i) {
        // Loading exactly four bytes keeps the last pixel from reading past the row, which is why
        // no scalar tail is needed.
        const __m128i a = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(load_u32(in + 4 * i))), zero),
            zero);
        const __m128i b = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(load_u32(out + 4 * i))), zero),
            zero);
        c = _mm_add_epi32(c, _mm_sub_epi32(a, b));
        store16(sums + 4 * i, c);
    }
    store16(carry, c);
}

template <typename Acc>
void accumulate_sse2(Acc* acc, const guint8* add, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m128i v = load16(add + j);
        // The two sum widths need different widening; the branch is settled at compile time, so
        // the 32-bit path is never compiled for 16-bit sums.
        if constexpr (std::is_same<Acc, uint16_t>::value) {
            store16(acc + j, _mm_add_epi16(load16(acc + j), _mm_unpacklo_epi8(v, zero)));
            store16(acc + j + 8, _mm_add_epi16(load16(acc + j + 8), _mm_unpackhi_epi8(v, zero)));
        } else {
            __m128i w[4];
            widen16x32(v, w);
            for (int k = 0; k < 4; ++k) {
                store16(acc + j + 4 * k, _mm_add_epi32(load16(acc + j + 4 * k), w[k]));
            }
        }
    }
    accumulate_scalar(acc + j, add + j, n - j);
}

// The header only declares the template, so the two widths in use are instantiated here for
// callers in other source files to link against.
template void accumulate_sse2<uint16_t>(uint16_t*, const guint8*, size_t);
template void accumulate_sse2<uint32_t>(uint32_t*, const guint8*, size_t);

// 16-bit sums by one count.
void divide_narrow_sse2(const uint16_t* sums, guint8* dst, size_t n, const Divider& div) {
    const Divider8 d = vector_divider(div);
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        store16(dst + j, _mm_packus_epi16(divide16x8(load16(sums + j), d),
                                          divide16x8(load16(sums + j + 8), d)));
    }
    divide_scalar(sums + j, dst + j, n - j, [&](uint32_t s, size_t) { return divide16(s, div); });
}

// 16- or 32-bit sums by floats: one for all (inv_each null) or one per sample.
template <typename Acc>
void divide_float_sse2(const Acc* sums, guint8* dst, size_t n, float inv, const float* inv_each) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 f = _mm_set1_ps(inv);
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        __m128i s[4];
        if constexpr (std::is_same<Acc, uint16_t>::value) {
            const __m128i lo = load16(sums + j);
            const __m128i hi = load16(sums + j + 8);
            s[0] = _mm_unpacklo_epi16(lo, zero);
            s[1] = _mm_unpackhi_epi16(lo, zero);
            s[2] = _mm_unpacklo_epi16(hi, zero);
            s[3] = _mm_unpackhi_epi16(hi, zero);
        } else {
            for (int k = 0; k < 4; ++k) {
                s[k] = load16(sums + j + 4 * k);
            }
        }
        for (int k = 0; k < 4; ++k) {
            // With inv_each set, inv is ignored and the array must hold a reciprocal for each of
            // the n samples, not one per pixel.
            s[k] = float_divide4(s[k], inv_each ? _mm_loadu_ps(inv_each + j + 4 * k) : f);
        }
        store16(dst + j, pack32x16(s[0], s[1], s[2], s[3]));
    }
    divide_scalar(sums + j, dst + j, n - j, [&](uint32_t s, size_t k) {
        // The scalar loop counts k from 0 at its own start, so j is added to reach the matching
        // reciprocal.
        return float_quotient(s, inv_each ? inv_each[j + k] : inv);
    });
}

template void divide_float_sse2<uint16_t>(const uint16_t*, guint8*, size_t, float, const float*);
template void divide_float_sse2<uint32_t>(const uint32_t*, guint8*, size_t, float, const float*);

void vertical_narrow_sse2(uint16_t* acc, const guint8* add, const guint8* sub, guint8* dst,
                          size_t n, int nc, const Divider& div) {
    const Divider8 d = vector_divider(div);
    const __m128i zero = _mm_setzero_si128();
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        __m128i a0 = load16(acc + j);
        __m128i a1 = load16(acc + j + 8);
        // The quotient is taken before the sums move on: acc arrives holding the window of the row
        // being written and leaves holding the next row's.
        store_colour16(dst + j, _mm_packus_epi16(divide16x8(a0, d), divide16x8(a1, d)), nc);
        const __m128i in = load16(add + j);
        const __m128i out = load16(sub + j);
        // Adding first may wrap for a moment without harm: 65535 + 200 becomes 199, and less 255
        // it is 65480, the true sum.
        a0 = _mm_sub_epi16(_mm_add_epi16(a0, _mm_unpacklo_epi8(in, zero)),
                           _mm_unpacklo_epi8(out, zero));
        a1 = _mm_sub_epi16(_mm_add_epi16(a1, _mm_unpackhi_epi8(in, zero)),
                           _mm_unpackhi_epi8(out, zero));
        store16(acc + j, a0);
        store16(acc + j + 8, a1);
    }
    // The starting sample j is passed along so that alpha is recognised by position in the whole
    // row, not in the remainder.
    vertical_scalar(acc + j, add + j, sub + j, dst + j, n - j, nc, j,
                    [&](uint32_t s) { return divide16(s, div); });
}

void vertical_float_sse2(uint32_t* acc, const guint8* add, const guint8* sub, guint8* dst, size_t n,
                         int nc, float inv) {
    const __m128 f = _mm_set1_ps(inv);
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        __m128i a[4];
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            // The sums are held in a for the update below, so acc is loaded once per step while
            // the quotients go to q.
            a[k] = load16(acc + j + 4 * k);
            q[k] = float_divide4(a[k], f);
        }
        store_colour16(dst + j, pack32x16(q[0], q[1], q[2], q[3]), nc);
        __m128i in[4];
        __m128i out[4];
        widen16x32(load16(add + j), in);
        widen16x32(load16(sub + j), out);
        for (int k = 0; k < 4; ++k) {
            store16(acc + j + 4 * k, _mm_sub_epi32(_mm_add_epi32(a[k], in[k]), out[k]));
        }
    }
    vertical_scalar(acc + j, add + j, sub + j, dst + j, n - j, nc, j,
                    [&](uint32_t s) { return float_quotient(s, inv); });
}

}  // namespace image_effects_blur
#endif
