// The loops of the blur with AVX2 for windows of more than 257 samples that
// still keep 16-bit sums: the horizontal pass from estimates of the quotients
// (ModDivider, EdgeDividers), the vertical pass by remainders (StepDivider).
// Compiled for AVX2 function by function, and called only where the
// processor has it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "editor/image_effects_blur_loops.h"

#if VX_HAVE_AVX2
namespace image_effects_blur {

// --- AVX2, windows of more than 257 samples with 16-bit sums (ModDivider)

namespace {

// Four 16-bit values in each 64 bits.
VX_AVX2 inline __m256i broadcast4x16(const uint16_t* v) {
    return _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
}

// The exact sums of a pixel from its quotients q (count d) and its sums
// modulo 2^16 (c), each in the low 64 bits: the remainder is below d.
VX_AVX2 inline void exact_sums4(__m256i q, __m256i c, uint32_t d, uint32_t* sums) {
    uint16_t q16[4];
    uint16_t c16[4];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q16), _mm256_castsi256_si128(q));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(c16), _mm256_castsi256_si128(c));
    for (int k = 0; k < 4; ++k) {
        sums[k] = q16[k] * d + static_cast<uint16_t>(c16[k] - q16[k] * d);
    }
}

// The low bytes of the 16-bit values in each 64 bits, repeated over 32 bytes.
VX_AVX2 inline __m256i low_bytes4x8(__m256i v) {
    return _mm256_shuffle_epi8(v, _mm256_set1_epi32(0x06040200));
}

}  // namespace

// The horizontal window sums of `pixels` pixels of four channels over d
// samples, divided into dst, from carry (the exact sums of the pixel before
// them), which is left holding the sums of the last one. The running sums
// carry the estimate's (base * d) subtracted and the divider's increment
// added, so the 16-bit divider takes them as they are, and base is added to
// the bytes.
VX_AVX2 void running_blur4_mod_avx2(const guint8* in, const guint8* out, size_t pixels,
                                    uint32_t* carry, uint32_t d, const ModDivider& md,
                                    const WideDivider& wide, guint8* dst) {
    const auto inc = static_cast<uint16_t>(md.div.kind == Divider::Increment ? 1 : 0);
    uint16_t c16[4];
    uint16_t base[4];
    for (int c = 0; c < 4; ++c) {
        base[c] = static_cast<uint16_t>(carry[c] / d - md.margin);
        c16[c] = static_cast<uint16_t>(carry[c] - base[c] * d + inc);
    }
    __m256i c = broadcast4x16(c16);
    __m256i b = broadcast4x16(base);
    __m256i b8 = low_bytes4x8(b);
    const __m256i dv = _mm256_set1_epi16(static_cast<short>(d));
    const __m256i margin = _mm256_set1_epi16(static_cast<short>(md.margin));
    const __m256i upper = _mm256_set_epi64x(-1, -1, 0, 0);
    const __m256i mul = _mm256_set1_epi16(static_cast<short>(md.div.mul));
    const __m128i shift = _mm_cvtsi32_si128(md.div.shift - 16);
    __m256i r1 = _mm256_setzero_si256();
    size_t i = 0;
    while (i + 8 <= pixels) {
        // A block of at most kModBlock pixels on one estimate: the exact
        // quotients of the block before's last pixel.
        const size_t block_end = std::min(pixels, i + kModBlock);
        for (; i + 8 <= block_end; i += 8) {
            const __m256i x0 = running_sums4x16(in + 4 * i, out + 4 * i, &c, upper);
            const __m256i x1 = running_sums4x16(in + 4 * i + 16, out + 4 * i + 16, &c, upper);
            const __m256i r0 = _mm256_srl_epi16(_mm256_mulhi_epu16(x0, mul), shift);
            r1 = _mm256_srl_epi16(_mm256_mulhi_epu16(x1, mul), shift);
            store32(dst + 4 * i, _mm256_add_epi8(pack16x32(r0, r1), b8));
        }
        const __m256i next =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_permute4x64_epi64(r1, 0xFF), b), margin);
        c = _mm256_add_epi16(c, _mm256_mullo_epi16(_mm256_sub_epi16(b, next), dv));
        b = next;
        b8 = low_bytes4x8(b);
    }
    if (i > 0) {
        const __m256i sums = _mm256_sub_epi16(_mm256_add_epi16(c, _mm256_mullo_epi16(b, dv)),
                                              _mm256_set1_epi16(inc));
        exact_sums4(_mm256_add_epi16(b, margin), sums, d, carry);
    }
    for (size_t j = 4 * i; j < 4 * pixels; ++j) {
        uint32_t& sum = carry[j & 3];
        sum = sum + in[j] - out[j];
        dst[j] = static_cast<guint8>((uint64_t{sum} * wide.mul) >> wide.shift);
    }
}

namespace {

// running_sums4x16 with `per` taken from each pixel's samples entering.
VX_AVX2 inline __m256i running_sums4x16_less(const guint8* in, const guint8* out, __m256i* c,
                                             __m256i upper, __m256i per) {
    __m256i x = _mm256_sub_epi16(_mm256_sub_epi16(widen8x16(in), widen8x16(out)), per);
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
    x = _mm256_add_epi16(x, _mm256_and_si256(_mm256_permute4x64_epi64(x, 0x55), upper));
    const __m256i total = _mm256_permute4x64_epi64(x, 0xFF);
    x = _mm256_add_epi16(x, *c);
    *c = _mm256_add_epi16(*c, total);
    return x;
}

}  // namespace

// The horizontal window sums of `pixels` edge pixels of four channels, divided
// into dst with e's dividers from sample `first` on, from carry (the exact
// sums of the pixel before them, whose count is `before`), which is left
// holding the exact sums of the last one; the counts change by `change` a
// pixel (1 on the left edge, -1 on the right one, 0 or either where a
// window reaches past both ends of the row); wide holds a divider by
// count. As in running_blur4_mod_avx2 the running sums carry the estimate's
// base * d subtracted, base * d moving by base a pixel.
VX_AVX2 void running_blur4_edge_avx2(const guint8* in, const guint8* out, size_t pixels,
                                     uint32_t* carry, uint32_t before, int change,
                                     const EdgeDividers& e, size_t first, const WideDivider* wide,
                                     guint8* dst) {
    const uint16_t* counts = e.count.data() + first;
    const uint16_t* muls = e.mul.data() + first;
    const uint16_t* incs = e.inc.data() + first;
    uint16_t c16[4];
    uint16_t base[4];
    for (int c = 0; c < 4; ++c) {
        base[c] = static_cast<uint16_t>(carry[c] / before - e.margin);
        c16[c] = static_cast<uint16_t>(carry[c] - base[c] * before);
    }
    __m256i c = broadcast4x16(c16);
    __m256i b = broadcast4x16(base);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i margin = _mm256_set1_epi16(static_cast<short>(e.margin));
    const __m256i upper = _mm256_set_epi64x(-1, -1, 0, 0);
    const __m128i shift = _mm_cvtsi32_si128(e.shift - 16);
    __m256i r1 = zero;
    size_t i = 0;
    while (i + 8 <= pixels) {
        const size_t block_end = std::min(pixels, i + kEdgeBlock);
        const __m256i per = change > 0 ? b : change < 0 ? _mm256_sub_epi16(zero, b) : zero;
        const __m256i b8 = low_bytes4x8(b);
        for (; i + 8 <= block_end; i += 8) {
            const __m256i x0 = running_sums4x16_less(in + 4 * i, out + 4 * i, &c, upper, per);
            const __m256i x1 =
                running_sums4x16_less(in + 4 * i + 16, out + 4 * i + 16, &c, upper, per);
            const __m256i r0 =
                _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(x0, load32(incs + 4 * i)),
                                                    load32(muls + 4 * i)),
                                 shift);
            r1 =
                _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(x1, load32(incs + 4 * i + 16)),
                                                    load32(muls + 4 * i + 16)),
                                 shift);
            store32(dst + 4 * i, _mm256_add_epi8(pack16x32(r0, r1), b8));
        }
        const __m256i next =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_permute4x64_epi64(r1, 0xFF), b), margin);
        const __m256i last = _mm256_set1_epi16(static_cast<short>(counts[4 * (i - 1)]));
        c = _mm256_add_epi16(c, _mm256_mullo_epi16(_mm256_sub_epi16(b, next), last));
        b = next;
    }
    if (i > 0) {
        const uint32_t last = counts[4 * (i - 1)];
        const __m256i sums =
            _mm256_add_epi16(c, _mm256_mullo_epi16(b, _mm256_set1_epi16(static_cast<short>(last))));
        exact_sums4(_mm256_add_epi16(b, margin), sums, last, carry);
    }
    for (size_t j = 4 * i; j < 4 * pixels; ++j) {
        uint32_t& sum = carry[j & 3];
        sum = sum + in[j] - out[j];
        const WideDivider& div = wide[counts[j]];
        dst[j] = static_cast<guint8>((uint64_t{sum} * div.mul) >> div.shift);
    }
}

// --- AVX2, the vertical pass over windows of more than 257 samples, by
// remainders (see StepDivider)

namespace {

// A row's count and divider in registers.
struct StepRow16 {
    __m256i d;
    __m256i mul;
    __m128i shift;
    __m256i bias_d;  // c * d
    __m256i bias;    // c

    VX_AVX2 explicit StepRow16(const StepRow& r)
        : d(_mm256_set1_epi16(static_cast<short>(r.count))),
          mul(_mm256_set1_epi16(static_cast<short>(r.div.biased ? r.div.div.mul : r.div.mul))),
          shift(_mm_cvtsi32_si128(r.div.biased ? r.div.div.shift - 16 : r.div.shift)),
          bias_d(_mm256_set1_epi16(static_cast<short>(r.div.bias * r.count))),
          bias(_mm256_set1_epi16(static_cast<short>(r.div.bias))) {}
};

// The rows' o = floor(t / d) as signed bytes (see StepDivider), t left holding the
// remainders.
template <bool kBiased>
VX_AVX2 inline __m256i step_quotients(__m256i* t0, __m256i* t1, const StepRow16& r) {
    __m256i o0;
    __m256i o1;
    if constexpr (kBiased) {
        o0 = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(*t0, r.bias_d), r.mul), r.shift);
        o1 = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(*t1, r.bias_d), r.mul), r.shift);
        o0 = _mm256_sub_epi16(o0, r.bias);
        o1 = _mm256_sub_epi16(o1, r.bias);
    } else {
        o0 = _mm256_sra_epi16(_mm256_mulhi_epi16(*t0, r.mul), r.shift);
        o1 = _mm256_sra_epi16(_mm256_mulhi_epi16(*t1, r.mul), r.shift);
    }
    *t0 = _mm256_sub_epi16(*t0, _mm256_mullo_epi16(r.d, o0));
    *t1 = _mm256_sub_epi16(*t1, _mm256_mullo_epi16(r.d, o1));
    return _mm256_packs_epi16(o0, o1);
}

// t += entering - leaving - q * kStep, in t's order.
template <int kStep>
VX_AVX2 inline void step_move(__m256i* t0, __m256i* t1, const guint8* add, const guint8* sub,
                              __m256i q) {
    const __m256i plus_minus = _mm256_set1_epi16(static_cast<short>(0xFF01));
    const __m256i a = load32(add);
    const __m256i s = load32(sub);
    *t0 = _mm256_add_epi16(*t0, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, s), plus_minus));
    *t1 = _mm256_add_epi16(*t1, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, s), plus_minus));
    if constexpr (kStep != 0) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i q0 = _mm256_unpacklo_epi8(q, zero);
        const __m256i q1 = _mm256_unpackhi_epi8(q, zero);
        if constexpr (kStep > 0) {
            *t0 = _mm256_sub_epi16(*t0, q0);
            *t1 = _mm256_sub_epi16(*t1, q1);
        } else {
            *t0 = _mm256_add_epi16(*t0, q0);
            *t1 = _mm256_add_epi16(*t1, q1);
        }
    }
}

// Sample j of one row in the scalar tails: its quotient q from the row
// above's and the column's remainder v, then v moved on to the next row,
// whose count differs by `step`.
inline void step_sample(const StepRow& r, size_t j, int step, bool alpha, int32_t* v, int* q) {
    const int o = step_quotient(*v, r.count, r.div);
    *q += o;
    *v -= o * static_cast<int32_t>(r.count);
    if (!alpha || (j & 3) != 3) {
        r.dst[j] = static_cast<guint8>(*q);
    }
    *v = static_cast<int16_t>(*v + r.add[j] - r.sub[j] - *q * step);
}

// One row (kTwo false) or two of the vertical pass by remainders, from the
// quotients in the row above (prev); kStep0 and kStep1 are the changes of the
// count after each row.
template <bool kAlpha, bool kBiased, bool kTwo, int kStep0, int kStep1>
VX_AVX2 void vertical_step_rows_avx2(int16_t* t, const StepRow* rows, const guint8* prev,
                                     size_t n) {
    // Copies: the stores to the rows could otherwise change them.
    const StepRow ra = rows[0];
    const StepRow rb = rows[kTwo ? 1 : 0];
    const StepRow16 va(ra);
    const StepRow16 vb(rb);
    const __m256i keep = _mm256_set1_epi32(0x00FFFFFF);
    const size_t full = n & ~size_t{31};
    for (size_t j = 0; j < full; j += 32) {
        __m256i t0 = load32(t + j);
        __m256i t1 = load32(t + j + 16);
        __m256i q = _mm256_add_epi8(load32(prev + j), step_quotients<kBiased>(&t0, &t1, va));
        prefetch_rows(ra.sub + j, ra.dst + j);
        store32(ra.dst + j, kAlpha ? _mm256_blendv_epi8(load32(ra.dst + j), q, keep) : q);
        step_move<kStep0>(&t0, &t1, ra.add + j, ra.sub + j, q);
        if constexpr (kTwo) {
            q = _mm256_add_epi8(q, step_quotients<kBiased>(&t0, &t1, vb));
            prefetch_rows(rb.sub + j, rb.dst + j);
            store32(rb.dst + j, kAlpha ? _mm256_blendv_epi8(load32(rb.dst + j), q, keep) : q);
            step_move<kStep1>(&t0, &t1, rb.add + j, rb.sub + j, q);
        }
        store32(t + j, t0);
        store32(t + j + 16, t1);
    }
    for (size_t j = full; j < n; ++j) {
        int32_t v = t[j];
        int q = prev[j];
        step_sample(ra, j, kStep0, kAlpha, &v, &q);
        if constexpr (kTwo) {
            step_sample(rb, j, kStep1, kAlpha, &v, &q);
        }
        t[j] = static_cast<int16_t>(v);
    }
}

// Four rows of one count, the same after them, for d >= 256: one load and
// store of t for four rows.
template <bool kAlpha>
VX_AVX2 void vertical_step_rows4_avx2(int16_t* t, const StepRow* rows, const guint8* prev,
                                      size_t n) {
    StepRow r[4];
    for (int k = 0; k < 4; ++k) {
        r[k] = rows[k];
    }
    const StepRow16 v(r[0]);
    const __m256i keep = _mm256_set1_epi32(0x00FFFFFF);
    const size_t full = n & ~size_t{31};
    for (size_t j = 0; j < full; j += 32) {
        __m256i t0 = load32(t + j);
        __m256i t1 = load32(t + j + 16);
        __m256i q = load32(prev + j);
        for (int k = 0; k < 4; ++k) {
            q = _mm256_add_epi8(q, step_quotients<false>(&t0, &t1, v));
            prefetch_rows(r[k].sub + j, r[k].dst + j);
            store32(r[k].dst + j, kAlpha ? _mm256_blendv_epi8(load32(r[k].dst + j), q, keep) : q);
            step_move<0>(&t0, &t1, r[k].add + j, r[k].sub + j, q);
        }
        store32(t + j, t0);
        store32(t + j + 16, t1);
    }
    for (size_t j = full; j < n; ++j) {
        int32_t x = t[j];
        int q = prev[j];
        for (int k = 0; k < 4; ++k) {
            step_sample(r[k], j, 0, kAlpha, &x, &q);
        }
        t[j] = static_cast<int16_t>(x);
    }
}

using StepRows = void (*)(int16_t*, const StepRow*, const guint8*, size_t);

template <bool kAlpha, bool kBiased, int kStep0>
StepRows step_rows_for(int second) {
    return second == -1  ? vertical_step_rows_avx2<kAlpha, kBiased, true, kStep0, -1>
           : second == 0 ? vertical_step_rows_avx2<kAlpha, kBiased, true, kStep0, 0>
           : second == 1 ? vertical_step_rows_avx2<kAlpha, kBiased, true, kStep0, 1>
                         : vertical_step_rows_avx2<kAlpha, kBiased, false, kStep0, 0>;
}

template <bool kAlpha, bool kBiased>
StepRows step_rows_for(int first, int second) {
    return first < 0    ? step_rows_for<kAlpha, kBiased, -1>(second)
           : first == 0 ? step_rows_for<kAlpha, kBiased, 0>(second)
                        : step_rows_for<kAlpha, kBiased, 1>(second);
}

}  // namespace

// rows: one, two when both take the same kind of divider, or four of one
// count (of 256 or more) that stays the same after them; steps: the changes
// of the count after each.
VX_AVX2 void vertical_step_avx2(int16_t* t, const StepRow* rows, int count, const int* steps,
                                const guint8* prev, size_t n, int nc) {
    if (count == 4) {
        (nc == 4 ? vertical_step_rows4_avx2<true> : vertical_step_rows4_avx2<false>)(t, rows, prev,
                                                                                     n);
        return;
    }
    const bool biased = rows[0].div.biased;
    const int second = count == 2 ? steps[1] : 2;
    StepRows f = nc == 4 ? (biased ? step_rows_for<true, true>(steps[0], second)
                                   : step_rows_for<true, false>(steps[0], second))
                         : (biased ? step_rows_for<false, true>(steps[0], second)
                                   : step_rows_for<false, false>(steps[0], second));
    f(t, rows, prev, n);
}

}  // namespace image_effects_blur
#endif
