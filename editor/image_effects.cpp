// ImageEffects: mosaic cells, the box blur and drawing on a copy of an image.
//
// Both filters keep running sums so that their cost does not grow with the
// block size or the radius, and they use SSE2 where the compiler offers it.
// Every mean is still the truncated quotient of the same sum by the same
// count as the straightforward per-window loops, so the results are
// identical to them.
#include "editor/image_effects.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "app/owned.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VX_HAVE_SSE2 1
#else
#define VX_HAVE_SSE2 0
#endif

namespace {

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

int clamp_coord(int64_t value, int limit) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, limit));
}

// The far edges are computed in 64 bits: x + width may not fit in an int.
bool clip_to_image(GdkPixbuf* pixbuf, int x, int y, int width, int height, Span* span) {
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    span->x0 = clamp_coord(x, w);
    span->y0 = clamp_coord(y, h);
    span->x1 = clamp_coord(int64_t{x} + width, w);
    span->y1 = clamp_coord(int64_t{y} + height, h);
    return span->x0 < span->x1 && span->y0 < span->y1;
}

// Only 8-bit RGB(A) layouts are filtered; GdkPixbuf makes no others today.
bool open_image(GdkPixbuf* pixbuf, Image* image) {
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
guint8* row_start(const Image& image, const Span& span, int row) {
    return image.pixels + static_cast<size_t>(row) * static_cast<size_t>(image.stride) +
           static_cast<size_t>(span.x0) * static_cast<size_t>(image.channels);
}

// --- division by a small count without a divide instruction
//
// For 0 <= n <= 255 * d, n / d == (n * mul) >> shift with mul = ceil(2^shift / d)
// as long as 255 * d * (d - 1) < 2^shift: the product exceeds n * 2^shift / d by
// n * e / d with e = mul * d - 2^shift < d, i.e. by less than 2^shift / d, which
// cannot reach the next multiple of 2^shift. With mul < 2^16 and shift >= 16 the
// quotient is the high half of a 16 x 16 bit product shifted right by shift - 16.
// mul == 0 marks d == 1 (the identity).
struct Divider {
    uint32_t mul = 0;
    int shift = 0;
};

bool make_divider(uint32_t d, Divider* out) {
    if (d == 1) {
        *out = Divider{};
        return true;
    }
    if (d < 1 || d > 257) {
        return false;
    }
    int shift = 16;
    while (uint64_t{255} * d * (d - 1) >= (uint64_t{1} << shift)) {
        ++shift;
    }
    const uint64_t mul = ((uint64_t{1} << shift) + d - 1) / d;
    if (mul > 0xFFFF) {
        return false;
    }
    *out = Divider{static_cast<uint32_t>(mul), shift};
    return true;
}

inline uint8_t divide16(uint32_t n, const Divider& div) {
    return static_cast<uint8_t>(div.mul != 0 ? (n * div.mul) >> div.shift : n);
}

// The same for windows too wide for 16-bit sums, in 64 bits: with the
// smallest such shift, 2^shift <= 2 * 255 * d^2, so n * mul stays below
// 255 * 2^shift + 255 * d, which fits for d <= kWideDividerLimit.
struct WideDivider {
    uint64_t mul = 1;
    int shift = 0;
};
constexpr int64_t kWideDividerLimit = int64_t{1} << 23;

WideDivider make_wide_divider(uint64_t d) {
    int shift = 0;
    while (uint64_t{255} * d * (d - 1) >= (uint64_t{1} << shift)) {
        ++shift;
    }
    return WideDivider{((uint64_t{1} << shift) + d - 1) / d, shift};
}

// Sample j of a row is an alpha sample when the image has four channels and
// j % 4 == 3; the filters never write those.
inline bool is_alpha(int channels, size_t j) {
    return channels == 4 && (j & 3) == 3;
}

#if VX_HAVE_SSE2
// Bytes 0..2 of every pixel of a 4-channel row.
inline __m128i colour_mask4() {
    return _mm_set1_epi32(static_cast<int>(0x00FFFFFFu));
}

inline __m128i divide16x8(__m128i n, const Divider& div) {
    return _mm_srl_epi16(_mm_mulhi_epu16(n, _mm_set1_epi16(static_cast<short>(div.mul))),
                         _mm_cvtsi32_si128(div.shift - 16));
}

// n / d for four 32-bit sums with a divider whose multiplier fits 32 bits:
// the 64-bit products of the even and the odd lanes, shifted, and the
// quotients (at most 255) put back into their lanes.
inline __m128i divide32x4(__m128i n, __m128i mul, __m128i shift) {
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, mul), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), mul), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// Sixteen quotients of 32-bit sums as bytes.
inline __m128i divide32x16(const __m128i* s, __m128i mul, __m128i shift) {
    const __m128i lo = _mm_packs_epi32(divide32x4(s[0], mul, shift), divide32x4(s[1], mul, shift));
    const __m128i hi = _mm_packs_epi32(divide32x4(s[2], mul, shift), divide32x4(s[3], mul, shift));
    return _mm_packus_epi16(lo, hi);
}

inline bool fits_32x32(const WideDivider& div) {
    return div.mul <= 0xFFFFFFFFu;
}

// Writes the colour samples of `q` to dst (16 bytes), keeping dst's alpha.
inline void store_colour16(guint8* dst, __m128i q, int channels) {
    if (channels == 4) {
        const __m128i mask = colour_mask4();
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        q = _mm_or_si128(_mm_and_si128(q, mask), _mm_andnot_si128(mask, old));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), q);
}
#endif

// --- box blur
//
// Each row's horizontal pass uses prefix sums of that row; the vertical pass
// runs down the rectangle row by row with one sum per sample column, adding
// the row that enters the window and removing the one that leaves it. The
// horizontal results are produced just before the vertical pass needs them,
// into a ring of 2 * radius + 2 rows (fewer for short rectangles), so the
// rows are still in cache; the results equal those of a pass over the whole
// rectangle into a full-size buffer because every image row is read before
// the vertical pass writes it.
//
// Acc is uint16_t for counts up to 181 (divisions by a 16-bit multiply, SSE2
// loops), uint32_t for counts up to kWideDividerLimit (64-bit multiply) and
// uint64_t beyond (plain division).
template <typename Acc>
class BoxBlur {
public:
    static constexpr bool kFast = std::is_same<Acc, uint16_t>::value;
    static constexpr bool kWide = std::is_same<Acc, uint32_t>::value;

    BoxBlur(const Image& image, const Span& span, int radius, const std::vector<Divider>& dividers,
            const std::vector<WideDivider>& wide_dividers)
        : image_(image),
          span_(span),
          radius_(radius),
          cw_(span.x1 - span.x0),
          ch_(span.y1 - span.y0),
          nc_(image.channels),
          len_(static_cast<size_t>(cw_) * static_cast<size_t>(nc_)),
          dividers_(dividers),
          wide_dividers_(wide_dividers) {}

    void run() {
        const int ring_rows = static_cast<int>(std::min<int64_t>(2 * int64_t{radius_} + 2, ch_));
        std::vector<guint8> ring(static_cast<size_t>(ring_rows) * len_);
        std::vector<guint8> zeros(len_, 0);
        std::vector<Acc> acc(len_, 0);
        prefix_.assign(len_ + static_cast<size_t>(nc_), 0);

        auto slot = [&](int64_t row) {
            return ring.data() + static_cast<size_t>(row % ring_rows) * len_;
        };

        // The window of output row 0 covers rows 0..radius.
        const int first = static_cast<int>(std::min<int64_t>(radius_, ch_ - 1));
        for (int row = 0; row <= first; ++row) {
            horizontal_row(row, slot(row));
            const guint8* h = slot(row);
            for (size_t j = 0; j < len_; ++j) {
                acc[j] = static_cast<Acc>(acc[j] + h[j]);
            }
        }
        for (int row = 0; row < ch_; ++row) {
            const int64_t entering = int64_t{row} + radius_ + 1;
            const int64_t leaving = int64_t{row} - radius_;
            const guint8* add = zeros.data();
            const guint8* sub = zeros.data();
            if (entering < ch_) {
                // Its ring slot held row entering - ring_rows, which has left the window.
                horizontal_row(static_cast<int>(entering), slot(entering));
                add = slot(entering);
            }
            if (leaving >= 0) {
                sub = slot(leaving);
            }
            const int64_t lo = std::max<int64_t>(leaving, 0);
            const int64_t hi = std::min<int64_t>(int64_t{row} + radius_, ch_ - 1);
            vertical_row(row, static_cast<uint32_t>(hi - lo + 1), acc.data(), add, sub);
        }
    }

private:
    Acc divide(Acc n, uint32_t count) const {
        if constexpr (kFast) {
            return divide16(n, dividers_[count]);
        } else if constexpr (kWide) {
            const WideDivider& div = wide_dividers_[count];
            return static_cast<Acc>((uint64_t{n} * div.mul) >> div.shift);
        } else {
            return static_cast<Acc>(n / count);
        }
    }

    // prefix_[k + nc] = sum of the samples k, k - nc, k - 2 nc, ... of the row
    // (one channel, all columns up to k / nc); prefix_[0..nc) = 0. In 16 or 32
    // bits this wraps, but the difference of two entries is still the exact
    // window sum, which fits (at most 255 * 257, or 255 * kWideDividerLimit).
    void prefix_sums(const guint8* src) {
        size_t j = 0;
#if VX_HAVE_SSE2
        if constexpr (kFast) {
            if (nc_ == 4) {
                Acc* out = prefix_.data() + nc_;
                const __m128i zero = _mm_setzero_si128();
                __m128i carry = zero;
                for (; j + 8 <= len_; j += 8) {
                    __m128i v = _mm_unpacklo_epi8(
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j)), zero);
                    v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
                    v = _mm_add_epi16(v, carry);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), v);
                    carry = _mm_unpackhi_epi64(v, v);
                }
            }
        }
#endif
        // Indexed from the start of prefix_, so that no unsigned index has to
        // step below zero for the first pixel's predecessor.
        Acc* sums = prefix_.data();
        for (; j < len_; ++j) {
            sums[j + nc_] = static_cast<Acc>(sums[j] + src[j]);
        }
    }

    void horizontal_row(int row, guint8* dst) {
        const guint8* src = row_start(image_, span_, span_.y0 + row);
        prefix_sums(src);
        const Acc* f = prefix_.data();
        const int nc = nc_;
        // Pixels [inner_begin, inner_end) have the whole window inside the row.
        const int inner_begin = std::min(radius_, cw_);
        const int inner_end = std::max(cw_ - radius_, inner_begin);
        auto edge_pixel = [&](int i) {
            const int64_t lo = std::max<int64_t>(int64_t{i} - radius_, 0);
            const int64_t hi = std::min<int64_t>(int64_t{i} + radius_, cw_ - 1);
            const uint32_t count = static_cast<uint32_t>(hi - lo + 1);
            for (int c = 0; c < nc; ++c) {
                const Acc sum = static_cast<Acc>(f[(hi + 1) * nc + c] - f[lo * nc + c]);
                dst[static_cast<size_t>(i) * nc + c] = static_cast<guint8>(divide(sum, count));
            }
        };
        for (int i = 0; i < inner_begin; ++i) {
            edge_pixel(i);
        }
        if (inner_end > inner_begin) {
            const uint32_t count = 2 * static_cast<uint32_t>(radius_) + 1;
            const size_t ahead = static_cast<size_t>(radius_ + 1) * nc;
            const size_t behind = static_cast<size_t>(radius_) * nc;
            size_t j = static_cast<size_t>(inner_begin) * nc;
            const size_t end = static_cast<size_t>(inner_end) * nc;
#if VX_HAVE_SSE2
            if constexpr (kFast) {
                const Divider& div = dividers_[count];
                for (; j + 16 <= end; j += 16) {
                    const __m128i* a = reinterpret_cast<const __m128i*>(f + j + ahead);
                    const __m128i* b = reinterpret_cast<const __m128i*>(f + j - behind);
                    const __m128i s0 = _mm_sub_epi16(_mm_loadu_si128(a), _mm_loadu_si128(b));
                    const __m128i s1 =
                        _mm_sub_epi16(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1));
                    const __m128i q = _mm_packus_epi16(divide16x8(s0, div), divide16x8(s1, div));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), q);
                }
            } else if constexpr (kWide) {
                const WideDivider& div = wide_dividers_[count];
                if (fits_32x32(div)) {
                    const __m128i mul = _mm_set1_epi32(static_cast<int>(div.mul));
                    const __m128i shift = _mm_cvtsi32_si128(div.shift);
                    for (; j + 16 <= end; j += 16) {
                        const __m128i* a = reinterpret_cast<const __m128i*>(f + j + ahead);
                        const __m128i* b = reinterpret_cast<const __m128i*>(f + j - behind);
                        __m128i s[4];
                        for (int k = 0; k < 4; ++k)
                            s[k] = _mm_sub_epi32(_mm_loadu_si128(a + k), _mm_loadu_si128(b + k));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                                         divide32x16(s, mul, shift));
                    }
                }
            }
#endif
            for (; j < end; ++j) {
                const Acc sum = static_cast<Acc>(f[j + ahead] - f[j - behind]);
                dst[j] = static_cast<guint8>(divide(sum, count));
            }
        }
        for (int i = inner_end; i < cw_; ++i) {
            edge_pixel(i);
        }
    }

    // Writes output row `row` from the column sums, then moves the window one
    // row down: acc += add - sub.
    void vertical_row(int row, uint32_t count, Acc* acc, const guint8* add, const guint8* sub) {
        guint8* dst = row_start(image_, span_, span_.y0 + row);
        size_t j = 0;
#if VX_HAVE_SSE2
        if constexpr (kFast) {
            const Divider& div = dividers_[count];
            if (div.mul != 0) {
                const __m128i zero = _mm_setzero_si128();
                for (; j + 16 <= len_; j += 16) {
                    __m128i* a = reinterpret_cast<__m128i*>(acc + j);
                    __m128i a0 = _mm_loadu_si128(a);
                    __m128i a1 = _mm_loadu_si128(a + 1);
                    store_colour16(dst + j,
                                   _mm_packus_epi16(divide16x8(a0, div), divide16x8(a1, div)), nc_);
                    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + j));
                    const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + j));
                    a0 = _mm_sub_epi16(_mm_add_epi16(a0, _mm_unpacklo_epi8(in, zero)),
                                       _mm_unpacklo_epi8(out, zero));
                    a1 = _mm_sub_epi16(_mm_add_epi16(a1, _mm_unpackhi_epi8(in, zero)),
                                       _mm_unpackhi_epi8(out, zero));
                    _mm_storeu_si128(a, a0);
                    _mm_storeu_si128(a + 1, a1);
                }
            }
        } else if constexpr (kWide) {
            const WideDivider& div = wide_dividers_[count];
            if (fits_32x32(div)) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i mul = _mm_set1_epi32(static_cast<int>(div.mul));
                const __m128i shift = _mm_cvtsi32_si128(div.shift);
                for (; j + 16 <= len_; j += 16) {
                    __m128i* a = reinterpret_cast<__m128i*>(acc + j);
                    __m128i s[4];
                    for (int k = 0; k < 4; ++k)
                        s[k] = _mm_loadu_si128(a + k);
                    store_colour16(dst + j, divide32x16(s, mul, shift), nc_);
                    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + j));
                    const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + j));
                    const __m128i in16[2] = {_mm_unpacklo_epi8(in, zero),
                                             _mm_unpackhi_epi8(in, zero)};
                    const __m128i out16[2] = {_mm_unpacklo_epi8(out, zero),
                                              _mm_unpackhi_epi8(out, zero)};
                    for (int k = 0; k < 4; ++k) {
                        const __m128i i32 = (k & 1) ? _mm_unpackhi_epi16(in16[k / 2], zero)
                                                    : _mm_unpacklo_epi16(in16[k / 2], zero);
                        const __m128i o32 = (k & 1) ? _mm_unpackhi_epi16(out16[k / 2], zero)
                                                    : _mm_unpacklo_epi16(out16[k / 2], zero);
                        _mm_storeu_si128(a + k, _mm_sub_epi32(_mm_add_epi32(s[k], i32), o32));
                    }
                }
            }
        }
#endif
        for (; j < len_; ++j) {
            if (!is_alpha(nc_, j)) {
                dst[j] = static_cast<guint8>(divide(acc[j], count));
            }
            acc[j] = static_cast<Acc>(acc[j] + add[j] - sub[j]);
        }
    }

    const Image image_;
    const Span span_;
    const int radius_;
    const int cw_;
    const int ch_;
    const int nc_;
    const size_t len_;
    const std::vector<Divider>& dividers_;
    const std::vector<WideDivider>& wide_dividers_;
    std::vector<Acc> prefix_;
};

// --- mosaic
//
// Per band of cell rows, the column sums of the band are accumulated once;
// each cell's sums then come from its columns, and the band's rows are all
// written from one pattern row.
template <typename Acc>
void mosaic(const Image& image, const Span& span, int block) {
    const int nc = image.channels;
    const int cw = span.x1 - span.x0;
    const size_t len = static_cast<size_t>(cw) * nc;
    std::vector<Acc> acc(len);
    std::vector<guint8> pattern(len, 0);

    for (int64_t top = span.y0; top < span.y1; top += block) {
        const int band = static_cast<int>(std::min<int64_t>(block, span.y1 - top));
        std::fill(acc.begin(), acc.end(), Acc{0});
        for (int r = 0; r < band; ++r) {
            const guint8* src = row_start(image, span, static_cast<int>(top) + r);
            size_t j = 0;
#if VX_HAVE_SSE2
            if constexpr (std::is_same<Acc, uint16_t>::value) {
                const __m128i zero = _mm_setzero_si128();
                for (; j + 16 <= len; j += 16) {
                    __m128i* a = reinterpret_cast<__m128i*>(acc.data() + j);
                    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
                    _mm_storeu_si128(
                        a, _mm_add_epi16(_mm_loadu_si128(a), _mm_unpacklo_epi8(in, zero)));
                    _mm_storeu_si128(
                        a + 1, _mm_add_epi16(_mm_loadu_si128(a + 1), _mm_unpackhi_epi8(in, zero)));
                }
            }
#endif
            for (; j < len; ++j) {
                acc[j] = static_cast<Acc>(acc[j] + src[j]);
            }
        }
        for (int64_t left = 0; left < cw; left += block) {
            const int64_t width = std::min<int64_t>(block, cw - left);
            uint64_t sums[3] = {0, 0, 0};
            for (int64_t i = left; i < left + width; ++i) {
                for (int c = 0; c < 3; ++c) {
                    sums[c] += acc[static_cast<size_t>(i) * nc + c];
                }
            }
            const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(band);
            for (int64_t i = left; i < left + width; ++i) {
                for (int c = 0; c < 3; ++c) {
                    pattern[static_cast<size_t>(i) * nc + c] = static_cast<guint8>(sums[c] / count);
                }
            }
        }
        for (int r = 0; r < band; ++r) {
            guint8* dst = row_start(image, span, static_cast<int>(top) + r);
            if (nc == 3) {
                std::memcpy(dst, pattern.data(), len);
                continue;
            }
            size_t j = 0;
#if VX_HAVE_SSE2
            for (; j + 16 <= len; j += 16) {
                store_colour16(
                    dst + j, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.data() + j)),
                    nc);
            }
#endif
            for (; j < len; ++j) {
                if (!is_alpha(nc, j)) {
                    dst[j] = pattern[j];
                }
            }
        }
    }
}

}  // namespace

void ImageEffects::apply_mosaic(GdkPixbuf* image, int x, int y, int width, int height,
                                int block_size) {
    if (image == nullptr || width < 1 || height < 1 || block_size < 1) {
        return;
    }
    Span span;
    Image img;
    if (!clip_to_image(image, x, y, width, height, &span) || !open_image(image, &img)) {
        return;
    }
    // A band's column sums are at most 255 * rows high.
    const int64_t band = std::min<int64_t>(block_size, span.y1 - span.y0);
    if (band <= 257) {
        mosaic<uint16_t>(img, span, block_size);
    } else {
        mosaic<uint64_t>(img, span, block_size);
    }
}

void ImageEffects::apply_blur(GdkPixbuf* image, int x, int y, int width, int height, int radius) {
    if (image == nullptr || width <= 0 || height <= 0 || radius <= 0) {
        return;
    }
    Span span;
    Image img;
    if (!clip_to_image(image, x, y, width, height, &span) || !open_image(image, &img)) {
        return;
    }
    // The largest count of samples in a window, either direction.
    const int64_t window = 2 * int64_t{radius} + 1;
    const int64_t widest = std::max(std::min<int64_t>(window, span.x1 - span.x0),
                                    std::min<int64_t>(window, span.y1 - span.y0));
    std::vector<Divider> dividers;
    std::vector<WideDivider> wide_dividers;
    bool fast = widest <= 257;
    if (fast) {
        dividers.resize(static_cast<size_t>(widest) + 1);
        for (int64_t d = 1; d <= widest && fast; ++d) {
            fast = make_divider(static_cast<uint32_t>(d), &dividers[static_cast<size_t>(d)]);
        }
    }
    if (fast) {
        BoxBlur<uint16_t>(img, span, radius, dividers, wide_dividers).run();
    } else if (widest <= kWideDividerLimit) {
        // Counts below the smallest one that occurs are never looked up.
        const int64_t smallest =
            std::min<int64_t>({int64_t{radius} + 1, span.x1 - span.x0, span.y1 - span.y0});
        wide_dividers.resize(static_cast<size_t>(widest) + 1);
        for (int64_t d = smallest; d <= widest; ++d) {
            wide_dividers[static_cast<size_t>(d)] = make_wide_divider(static_cast<uint64_t>(d));
        }
        BoxBlur<uint32_t>(img, span, radius, dividers, wide_dividers).run();
    } else {
        BoxBlur<uint64_t>(img, span, radius, dividers, wide_dividers).run();
    }
}

GObjectPtr<GdkPixbuf> ImageEffects::draw_on_pixbuf(GdkPixbuf* image,
                                                   const std::function<void(cairo_t*)>& draw) {
    if (image == nullptr || !draw) {
        return nullptr;
    }
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    {
        CairoPtr cr(cairo_create(surface.get()));
        gdk_cairo_set_source_pixbuf(cr.get(), image, 0, 0);
        cairo_paint(cr.get());
        // Back to a fresh context's source; this also frees the converted copy
        // of the image before the drawing starts.
        cairo_set_source_rgb(cr.get(), 0.0, 0.0, 0.0);
        draw(cr.get());
    }
    cairo_surface_flush(surface.get());
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_get_from_surface(surface.get(), 0, 0, width, height));
}
