// ImageEffects::apply_blur: one horizontal, then one vertical box pass.
//
// Both passes keep running sums (add the sample entering the window, remove
// the one leaving it), so the cost does not grow with the radius. The
// horizontal pass reads the samples before and after the row as zeros (from a
// copy of the row with zeros on both sides, or with AVX2 and four channels
// from the row itself and a buffer of zeros), so the edge pixels take the
// same running sums as the rest and differ only in the count they divide by;
// the vertical pass goes down the rectangle with one sum per sample column.
// The horizontal results are produced just before the vertical pass needs
// them, into a ring of 2 * radius + 2 rows (three more where the vertical
// pass takes up to four rows at a time, fewer for short rectangles), so the
// rows are still in cache; the results equal those of a pass over the whole
// rectangle into a full-size buffer because every image row is read before
// the vertical pass writes it.
//
// Every mean is the truncated quotient of the same sum by the same count as
// the straightforward per-window loops, so the results are identical to them;
// the divisions are multiplications, each checked before use (see
// image_effects_blur_dividers.h). The loops use SSE2 where the compiler offers
// it and AVX2 where the processor has it (image_effects_blur_loops.h).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "editor/image_effects.h"
#include "editor/image_effects_blur_loops.h"
#include "editor/image_effects_rows.h"

namespace {

// The blur's dividers and loops, and the shared row and image helpers of the
// effects.
using namespace image_effects_blur;

std::atomic<int> g_vector_level{static_cast<int>(ImageEffects::VectorLevel::Widest)};

Isa chosen_isa() {
    const auto level = static_cast<ImageEffects::VectorLevel>(g_vector_level.load());
    if (!VX_HAVE_SSE2 || level == ImageEffects::VectorLevel::None) {
        return Isa::Scalar;
    }
#if VX_HAVE_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (level == ImageEffects::VectorLevel::Widest && avx2) {
        return Isa::Avx2;
    }
#endif
    return Isa::Sse2;
}

// --- the blur
//
// Acc is uint16_t for counts up to kNarrowLimit (Divider), uint32_t for counts
// up to kWideDividerLimit (float divisions where they are exact, WideDivider
// elsewhere) and uint64_t beyond (plain division).
template <typename Acc>
class BoxBlur {
public:
    static constexpr bool kNarrow = std::is_same<Acc, uint16_t>::value;
    static constexpr bool kWide = std::is_same<Acc, uint32_t>::value;

    BoxBlur(const Image& image, const Span& span, int radius, Isa isa)
        : image_(image),
          span_(span),
          radius_(radius),
          cw_(span.x1 - span.x0),
          ch_(span.y1 - span.y0),
          nc_(image.channels),
          len_(static_cast<size_t>(cw_) * static_cast<size_t>(nc_)),
          isa_(isa) {}

    void run() {
        prepare_divisors();
        prepare_rows();
        prepare_mod_dividers();
        // Up to four rows at a time (vertical_step_avx2) need three more
        // slots: the last row's entering row would otherwise go where the
        // first one's leaving row still is.
        const int64_t slots = 2 * int64_t{radius_} + (step_v_.empty() ? 2 : 5);
        const int ring_rows = static_cast<int>(std::min<int64_t>(slots, ch_));
        ring_bytes_ = static_cast<size_t>(ring_rows) * len_;
        // Every slot is written before it is read.
        std::unique_ptr<guint8[]> ring(new guint8[ring_bytes_]);
        std::vector<guint8> zeros(len_, 0);
        std::vector<Acc> acc(len_, 0);

        auto slot = [&](int64_t row) {
            return ring.get() + static_cast<size_t>(row % ring_rows) * len_;
        };
        // The rows entering and leaving the window after output row `row`,
        // the entering one made first.
        auto moves = [&](int row, const guint8** add, const guint8** sub) {
            const int64_t entering = int64_t{row} + radius_ + 1;
            const int64_t leaving = int64_t{row} - radius_;
            *add = zeros.data();
            *sub = zeros.data();
            if (entering < ch_) {
                // Its ring slot held row entering - ring_rows, which has left the window.
                horizontal_row(static_cast<int>(entering), slot(entering));
                *add = slot(entering);
            }
            if (leaving >= 0) {
                *sub = slot(leaving);
            }
        };

        // The window of output row 0 covers rows 0..radius.
        const int first = static_cast<int>(std::min<int64_t>(radius_, ch_ - 1));
        first_window(acc.data(), first, [&](int row) {
            horizontal_row(row, slot(row));
            return slot(row);
        });
        for (int row = 0; row < ch_;) {
            const uint32_t count = row_count(row);
            if constexpr (kWide) {
#if VX_HAVE_AVX2
                if (!step_v_.empty() && row > 0) {
                    const guint8* prev = row_start(image_, span_, span_.y0 + row - 1);
                    auto same = [&](int k) {
                        return row + k >= ch_ || row_count(row + k) == count;
                    };
                    const int rows = row + 3 < ch_ && !step_v_[count].biased && same(1) &&
                                             same(2) && same(3) && same(4)
                                         ? 4
                                     : row + 1 < ch_ && step_v_[row_count(row + 1)].biased ==
                                                            step_v_[count].biased
                                         ? 2
                                         : 1;
                    StepRow step_rows[4];
                    int steps[4] = {0, 0, 0, 0};
                    for (int k = 0; k < rows; ++k) {
                        StepRow& r = step_rows[k];
                        moves(row + k, &r.add, &r.sub);
                        r.dst = row_start(image_, span_, span_.y0 + row + k);
                        r.count = row_count(row + k);
                        r.div = step_v_[r.count];
                        if (row + k + 1 < ch_) {
                            steps[k] = static_cast<int>(row_count(row + k + 1)) -
                                       static_cast<int>(r.count);
                        }
                    }
                    if (t16_.empty()) {
                        // acc holds the exact sums of row `row`.
                        t16_.resize(len_);
                        const size_t full = len_ & ~size_t{31};
                        for (size_t j = 0; j < len_; ++j) {
                            t16_[step_slot(j, full)] =
                                static_cast<int16_t>(acc[j] - prev[j] * count);
                        }
                    }
                    vertical_step_avx2(t16_.data(), step_rows, rows, steps, prev, len_, nc_);
                    row += rows;
                    continue;
                }
#endif
            }
            const guint8* add;
            const guint8* sub;
            moves(row, &add, &sub);
            vertical_row(row, count, acc.data(), add, sub);
            ++row;
        }
    }

private:
    // acc = the sums of rows 0..last, each made by enter(row) as it is needed.
    template <typename Enter>
    void first_window(Acc* acc, int last, Enter enter) const {
#if VX_HAVE_AVX2
        if constexpr (kWide) {
            if (isa_ == Isa::Avx2) {
                // Up to kNarrowLimit rows in 16-bit sums at a time: twice as
                // many samples an instruction as in 32 bits.
                std::vector<uint16_t> part(len_, 0);
                for (int row = 0; row <= last; ++row) {
                    accumulate_narrow_avx2(part.data(), enter(row), len_);
                    if ((row + 1) % kNarrowLimit == 0 || row == last) {
                        add_and_clear_avx2(acc, part.data(), len_);
                    }
                }
                return;
            }
        }
#endif
        for (int row = 0; row <= last; ++row) {
            accumulate(acc, enter(row));
        }
    }

    // Counts from the smallest that occurs to the widest window.
    void prepare_divisors() {
        const int64_t window = 2 * int64_t{radius_} + 1;
        const int64_t widest =
            std::max(std::min<int64_t>(window, cw_), std::min<int64_t>(window, ch_));
        const int64_t smallest = std::min<int64_t>({int64_t{radius_} + 1, cw_, ch_});
        const size_t size = static_cast<size_t>(widest) + 1;
        if constexpr (kWide) {
            wide_dividers_.resize(size);
            for (int64_t d = smallest; d <= widest; ++d) {
                wide_dividers_[static_cast<size_t>(d)] =
                    make_wide_divider(static_cast<uint64_t>(d));
            }
        }
        if (!kNarrow && !kWide) {
            return;
        }
        // Floats for the edge pixels of the narrow blur (their counts differ
        // from pixel to pixel) and for all of the wide one.
        float_ok_.assign(size, 0);
        inv_.assign(size, 0.0f);
        if (isa_ == Isa::Scalar || widest > kFloatDividerLimit) {
            return;
        }
        for (int64_t d = smallest; d <= widest; ++d) {
            const size_t k = static_cast<size_t>(d);
            float_ok_[k] = make_float_divider(static_cast<uint32_t>(d), &inv_[k]);
        }
    }

    // 16-bit sums for windows too wide for them, with AVX2: the vertical
    // pass (StepDivider) when every count it meets has a divider (the first
    // row is divided from exact sums, the others from the row above's
    // quotients), and (ModDivider)
    // the horizontal interior of four-channel rows when its count has one,
    // and their edges when one shift suits all of their counts.
    void prepare_mod_dividers() {
#if VX_HAVE_AVX2
        if (!kWide || isa_ != Isa::Avx2) {
            return;
        }
        const int64_t window = 2 * int64_t{radius_} + 1;
        if (nc_ == 4 && !whole_row_ && inner_end_ > inner_begin_) {
            mod_h_ = make_mod_divider(static_cast<uint32_t>(window), 255 * kModBlock);
        }
        if (nc_ == 4 && !whole_row_) {
            std::vector<uint32_t> counts;
            for (int i = 0; i < inner_begin_; ++i) {
                counts.push_back(pixel_count(i));
            }
            for (int i = inner_end_; i < cw_; ++i) {
                counts.push_back(pixel_count(i));
            }
            edge_mod_ = make_edge_dividers(counts);
            // The runs of edge pixels whose counts all grow by one a pixel,
            // all shrink by one, or (rows without an interior) stay the
            // same, within the left edge and within the right one.
            auto before = [&](int i) {
                return i == 0 ? static_cast<uint32_t>(radius_) : pixel_count(i - 1);
            };
            for (auto [from, to] : {std::pair<int, int>{0, inner_begin_}, {inner_end_, cw_}}) {
                for (int i = from; i < to;) {
                    const int change =
                        static_cast<int>(pixel_count(i)) - static_cast<int>(before(i));
                    int next = i + 1;
                    while (next < to &&
                           static_cast<int>(pixel_count(next)) - static_cast<int>(before(next)) ==
                               change) {
                        ++next;
                    }
                    edge_runs_.push_back(EdgeRun{static_cast<size_t>(i), static_cast<size_t>(next),
                                                 before(i), change});
                    i = next;
                }
            }
        }
        const int64_t smallest = std::min<int64_t>(int64_t{radius_} + 1, ch_);
        const int64_t widest = std::min<int64_t>(window, ch_);
        std::vector<StepDivider> v(static_cast<size_t>(widest) + 1);
        for (int64_t d = smallest; d <= widest; ++d) {
            v[static_cast<size_t>(d)] = make_step_divider(static_cast<uint32_t>(d));
            if (!v[static_cast<size_t>(d)].ok) {
                return;
            }
        }
        step_v_ = std::move(v);
#endif
    }

    bool float_ok(uint32_t count) const {
        return !float_ok_.empty() && float_ok_[count];
    }

    // The horizontal windows: the whole row for every pixel when the radius
    // reaches across it, else pixels [inner_begin_, inner_end_) have all of
    // theirs inside the row and the others count fewer samples.
    void prepare_rows() {
        whole_row_ = int64_t{radius_} >= int64_t{cw_} - 1;
        if (whole_row_) {
            return;
        }
        inner_begin_ = radius_;
        inner_end_ = std::max(cw_ - radius_, inner_begin_);
        // radius + 1 zero pixels before the row (the first window's leaving
        // pixel), radius after it.
        lead_ = static_cast<size_t>(radius_ + 1) * static_cast<size_t>(nc_);
        padded_.assign(lead_ + len_ + static_cast<size_t>(radius_) * static_cast<size_t>(nc_), 0);
        sums_.resize(len_);
        edge_float_ = true;
        edge_inv_.clear();
        for (int i = 0; i < inner_begin_; ++i) {
            add_edge_pixel(i);
        }
        for (int i = inner_end_; i < cw_; ++i) {
            add_edge_pixel(i);
        }
    }

    void add_edge_pixel(int i) {
        const uint32_t count = pixel_count(i);
        edge_float_ = edge_float_ && float_ok(count);
        for (int c = 0; c < nc_; ++c) {
            edge_inv_.push_back(float_ok(count) ? inv_[count] : 0.0f);
        }
    }

    // The samples in the vertical window of output row `row`.
    uint32_t row_count(int row) const {
        const int64_t lo = std::max<int64_t>(int64_t{row} - radius_, 0);
        const int64_t hi = std::min<int64_t>(int64_t{row} + radius_, ch_ - 1);
        return static_cast<uint32_t>(hi - lo + 1);
    }

    uint32_t pixel_count(int i) const {
        const int64_t lo = std::max<int64_t>(int64_t{i} - radius_, 0);
        const int64_t hi = std::min<int64_t>(int64_t{i} + radius_, cw_ - 1);
        return static_cast<uint32_t>(hi - lo + 1);
    }

    Acc divide(Acc n, uint32_t count) const {
        if constexpr (kNarrow) {
            return static_cast<Acc>(divide16(n, divider_for(count)));
        } else if constexpr (kWide) {
            const WideDivider& div = wide_dividers_[count];
            return static_cast<Acc>((uint64_t{n} * div.mul) >> div.shift);
        } else {
            return static_cast<Acc>(n / count);
        }
    }

    void accumulate(Acc* acc, const guint8* add) const {
#if VX_HAVE_AVX2
        if constexpr (kWide) {
            if (isa_ == Isa::Avx2) {
                accumulate_wide_avx2(acc, add, len_);
                return;
            }
        }
#endif
#if VX_HAVE_SSE2
        if constexpr (kNarrow || kWide) {
            if (isa_ != Isa::Scalar) {
                accumulate_sse2(acc, add, len_);
                return;
            }
        }
#endif
        accumulate_scalar(acc, add, len_);
    }

    void horizontal_row(int row, guint8* dst) {
        const guint8* src = row_start(image_, span_, span_.y0 + row);
        if (whole_row_) {
            for (int c = 0; c < nc_; ++c) {
                uint64_t total = 0;
                for (size_t j = static_cast<size_t>(c); j < len_; j += static_cast<size_t>(nc_)) {
                    total += src[j];
                }
                const auto mean = static_cast<guint8>(total / static_cast<uint64_t>(cw_));
                for (size_t j = static_cast<size_t>(c); j < len_; j += static_cast<size_t>(nc_)) {
                    dst[j] = mean;
                }
            }
            return;
        }
        const uint32_t count = 2 * static_cast<uint32_t>(radius_) + 1;
        const bool interior = inner_end_ > inner_begin_;
#if VX_HAVE_AVX2
        if constexpr (kNarrow || kWide) {
            if (nc_ == 4 && isa_ == Isa::Avx2 && interior &&
                (kNarrow || float_ok(count) || mod_h_.ok)) {
                horizontal_row4_avx2(src, dst, direct_runs(src), count);
                return;
            }
        }
#endif
        guint8* p = padded_.data() + lead_;
        std::memcpy(p, src, len_);
        // Pixel i's window sum is pixel i - 1's plus pixel i + radius, less
        // pixel i - radius - 1; "pixel -1" holds pixels 0..radius - 1.
        Acc carry[4] = {0, 0, 0, 0};
#if VX_HAVE_AVX2
        if (nc_ == 4 && isa_ == Isa::Avx2 && !std::is_same<Acc, uint64_t>::value) {
            uint32_t first[4];
            channel_sums4_avx2(p, static_cast<size_t>(radius_), first);
            for (int c = 0; c < 4; ++c) {
                carry[c] = static_cast<Acc>(first[c]);
            }
        } else
#endif
        {
            for (size_t i = 0; i < static_cast<size_t>(radius_); ++i) {
                for (int c = 0; c < nc_; ++c) {
                    carry[c] = static_cast<Acc>(carry[c] + p[i * static_cast<size_t>(nc_) + c]);
                }
            }
        }
        const guint8* in = p + static_cast<size_t>(radius_) * static_cast<size_t>(nc_);
        const guint8* out = p - lead_;
        Acc* sums = sums_.data();
        const auto pixels = static_cast<size_t>(cw_);
#if VX_HAVE_SSE2
#if VX_HAVE_AVX2
        if constexpr (kNarrow || kWide) {
            // Rows without an interior: the padded copy.
            if (nc_ == 4 && isa_ == Isa::Avx2 && (kNarrow || !interior)) {
                horizontal_row4_avx2(src, dst, padded_runs(in, out), count);
                return;
            }
        }
#endif
        if (nc_ == 4 && isa_ != Isa::Scalar) {
            if constexpr (kNarrow) {
                running_sums4_sse2(in, out, sums, pixels, carry);
            } else if constexpr (kWide) {
                running_sums4_wide_sse2(in, out, sums, pixels, carry);
            } else {
                running_sums_scalar(in, out, sums, pixels, nc_, carry);
            }
        } else
#endif
        {
            running_sums_scalar(in, out, sums, pixels, nc_, carry);
        }

        const size_t begin = static_cast<size_t>(inner_begin_) * static_cast<size_t>(nc_);
        const size_t end = static_cast<size_t>(inner_end_) * static_cast<size_t>(nc_);
        divide_edge(sums, dst, 0, begin);
        if (end > begin) {
            divide_inner(sums + begin, dst + begin, end - begin,
                         2 * static_cast<uint32_t>(radius_) + 1);
        }
        divide_edge(sums, dst, end, len_);
    }

    // Where the runs of a row's pixels read the samples entering (in) and
    // leaving (out) their windows: the left edge, the interior (its first
    // `head` pixels apart) and the right edge.
    struct Runs {
        const guint8* left_in;
        const guint8* left_out;
        const guint8* head_in;
        const guint8* head_out;
        size_t head;
        const guint8* mid_in;
        const guint8* mid_out;
        const guint8* right_in;
        const guint8* right_out;
    };

    // From the padded copy of the row (in: pixel radius, out: pixel
    // -radius - 1).
    Runs padded_runs(const guint8* in, const guint8* out) const {
        const size_t b = 4 * static_cast<size_t>(inner_begin_);
        const size_t e = 4 * static_cast<size_t>(inner_end_);
        return Runs{in, out, in + b, out + b, 0, in + b, out + b, in + e, out + e};
    }

    // From the row itself, for rows with an interior: the samples before
    // and after the row are the padded copy's zeros, and the interior's
    // first pixels read theirs from a copy with pixel -1 in front. Reading
    // the row where it is saves copying it (an eighth of the blur at radius
    // 5 and a fifth at radius 500, measured).
    Runs direct_runs(const guint8* src) {
        const auto r = static_cast<size_t>(radius_);
        const size_t e = static_cast<size_t>(inner_end_);
        const size_t head = std::min<size_t>(8, e - r);
        head_.assign(4 * head, 0);
        std::memcpy(head_.data() + 4, src, 4 * (head - 1));
        const guint8* zeros = padded_.data();  // lead_ zero bytes
        return Runs{src + 4 * r,          zeros, src + 8 * r,
                    head_.data(),         head,  src + 4 * (2 * r + head),
                    src + 4 * (head - 1), zeros, src + 4 * (e - r - 1)};
    }

#if VX_HAVE_AVX2
    // The horizontal pass of a four-channel row with AVX2.
    void horizontal_row4_avx2(const guint8* src, guint8* dst, const Runs& runs, uint32_t count) {
        Acc carry[4] = {0, 0, 0, 0};
        uint32_t first[4];
        channel_sums4_avx2(src, static_cast<size_t>(radius_), first);
        for (int c = 0; c < 4; ++c) {
            carry[c] = static_cast<Acc>(first[c]);
        }
        const auto begin = static_cast<size_t>(inner_begin_);
        const auto end = static_cast<size_t>(inner_end_);
        const auto pixels = static_cast<size_t>(cw_);
        Acc* sums = sums_.data();
        // kernel(in, out, pixels, first pixel) over the interior.
        auto interior = [&](auto kernel) {
            if (runs.head > 0) {
                kernel(runs.head_in, runs.head_out, runs.head, begin);
            }
            if (end > begin + runs.head) {
                kernel(runs.mid_in, runs.mid_out, end - begin - runs.head, begin + runs.head);
            }
        };
        if constexpr (kNarrow) {
            // The edges' sums are divided below; the interior's quotients
            // go straight to dst.
            running_blur4_avx2(runs.left_in, runs.left_out, begin, carry, nullptr, nullptr, sums);
            interior([&](const guint8* in, const guint8* out, size_t n, size_t at) {
                running_blur4_avx2(in, out, n, carry, &divider_for(count), dst + 4 * at, nullptr);
            });
            running_blur4_avx2(runs.right_in, runs.right_out, pixels - end, carry, nullptr, nullptr,
                               sums + 4 * end);
            divide_edge(sums, dst, 0, 4 * begin);
            divide_edge(sums, dst, 4 * end, len_);
        } else if constexpr (kWide) {
            if (edge_mod_.ok) {
                edge_runs4_avx2(runs.left_in, runs.left_out, 0, begin, 0, carry, dst);
            } else {
                running_blur4_wide_avx2(runs.left_in, runs.left_out, begin, carry, false, 0.0f,
                                        nullptr, sums);
            }
            interior([&](const guint8* in, const guint8* out, size_t n, size_t at) {
                if (mod_h_.ok) {
                    running_blur4_mod_avx2(in, out, n, carry, count, mod_h_, wide_dividers_[count],
                                           dst + 4 * at);
                } else {
                    running_blur4_wide_avx2(in, out, n, carry, true, inv_[count], dst + 4 * at,
                                            nullptr);
                }
            });
            if (edge_mod_.ok) {
                edge_runs4_avx2(runs.right_in, runs.right_out, end, pixels, 4 * begin, carry, dst);
                return;
            }
            running_blur4_wide_avx2(runs.right_in, runs.right_out, pixels - end, carry, false, 0.0f,
                                    nullptr, sums + 4 * end);
            divide_edge(sums, dst, 0, 4 * begin);
            divide_edge(sums, dst, 4 * end, len_);
        }
    }
#endif

#if VX_HAVE_AVX2
    // Edge pixels [from, to) of a four-channel row with 16-bit sums (their
    // samples entering and leaving from in and out, their dividers from
    // sample `first` of edge_mod_'s), by the runs of edge_runs_.
    void edge_runs4_avx2(const guint8* in, const guint8* out, size_t from, size_t to, size_t first,
                         uint32_t* carry, guint8* dst) {
        for (const EdgeRun& run : edge_runs_) {
            if (run.from < from || run.to > to) {
                continue;
            }
            const size_t at = run.from - from;
            running_blur4_edge_avx2(in + 4 * at, out + 4 * at, run.to - run.from, carry, run.before,
                                    run.change, edge_mod_, first + 4 * at, wide_dividers_.data(),
                                    dst + 4 * run.from);
        }
    }
#endif

    // Samples [from, to) of the row, outside the interior.
    void divide_edge(const Acc* sums, guint8* dst, size_t from, size_t to) const {
        if (from >= to) {
            return;
        }
#if VX_HAVE_SSE2
        if constexpr (kNarrow || kWide) {
            if (edge_float_ && isa_ != Isa::Scalar) {
                // The right edge's floats follow the left edge's.
                const size_t first =
                    from == 0 ? 0 : static_cast<size_t>(inner_begin_) * static_cast<size_t>(nc_);
#if VX_HAVE_AVX2
                if (isa_ == Isa::Avx2) {
                    divide_float_each_avx2<Acc>(sums + from, dst + from, to - from,
                                                edge_inv_.data() + first);
                    return;
                }
#endif
                divide_float_sse2<Acc>(sums + from, dst + from, to - from, 0.0f,
                                       edge_inv_.data() + first);
                return;
            }
        }
#endif
        for (size_t j = from; j < to; ++j) {
            const uint32_t count = pixel_count(static_cast<int>(j / static_cast<size_t>(nc_)));
            dst[j] = static_cast<guint8>(divide(sums[j], count));
        }
    }

    void divide_inner(const Acc* sums, guint8* dst, size_t n, uint32_t count) const {
#if VX_HAVE_SSE2
        if constexpr (kNarrow) {
            if (isa_ == Isa::Avx2) {
                divide_narrow_avx2(sums, dst, n, divider_for(count));
                return;
            }
            if (isa_ == Isa::Sse2) {
                divide_narrow_sse2(sums, dst, n, divider_for(count));
                return;
            }
        } else if constexpr (kWide) {
            if (float_ok(count)) {
                if (isa_ == Isa::Avx2) {
                    divide_float_avx2(sums, dst, n, inv_[count]);
                } else {
                    divide_float_sse2<uint32_t>(sums, dst, n, inv_[count], nullptr);
                }
                return;
            }
        }
#endif
        divide_scalar(sums, dst, n, [&](Acc s, size_t) { return divide(s, count); });
    }

    // Writes output row `row` from the column sums, then moves the window one
    // row down: acc += add - sub.
    void vertical_row(int row, uint32_t count, Acc* acc, const guint8* add, const guint8* sub) {
        guint8* dst = row_start(image_, span_, span_.y0 + row);
#if VX_HAVE_SSE2
        if constexpr (kNarrow) {
            if (isa_ == Isa::Avx2) {
                vertical_narrow_avx2(acc, add, sub, dst, len_, nc_, divider_for(count),
                                     ring_bytes_ > kPrefetchRing);
                return;
            }
            if (isa_ == Isa::Sse2) {
                vertical_narrow_sse2(acc, add, sub, dst, len_, nc_, divider_for(count));
                return;
            }
        } else if constexpr (kWide) {
            if (float_ok(count)) {
                if (isa_ == Isa::Avx2) {
                    vertical_float_avx2(acc, add, sub, dst, len_, nc_, inv_[count]);
                } else {
                    vertical_float_sse2(acc, add, sub, dst, len_, nc_, inv_[count]);
                }
                return;
            }
        }
#endif
        vertical_scalar(acc, add, sub, dst, len_, nc_, 0, [&](Acc s) { return divide(s, count); });
    }

    const Image image_;
    const Span span_;
    const int radius_;
    const int cw_;
    const int ch_;
    const int nc_;
    const size_t len_;
    const Isa isa_;
    static constexpr size_t kPrefetchRing = size_t{1} << 20;  // about an L2
    size_t ring_bytes_ = 0;
    std::vector<WideDivider> wide_dividers_;
    ModDivider mod_h_;
    EdgeDividers edge_mod_;
    struct EdgeRun {
        size_t from, to;  // pixels
        uint32_t before;  // the count of the pixel before
        int change;       // of the count from pixel to pixel
    };
    std::vector<EdgeRun> edge_runs_;
    std::vector<int16_t> t16_;
    std::vector<StepDivider> step_v_;  // by count; empty when not used
    std::vector<uint8_t> float_ok_;
    std::vector<float> inv_;
    bool whole_row_ = false;
    int inner_begin_ = 0;
    int inner_end_ = 0;
    size_t lead_ = 0;
    std::vector<guint8> padded_;
    std::vector<guint8> head_;
    std::vector<Acc> sums_;
    bool edge_float_ = false;
    std::vector<float> edge_inv_;  // per sample: the left edge's, then the right edge's
};

#if VX_HAVE_AVX2
bool cpu_has_avx() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

VX_AVX2 void clear_upper_halves() {
    _mm256_zeroupper();
}
#endif

}  // namespace

namespace image_effects_blur {

void run_box_blur(const Image& img, const Span& span, int radius, Isa isa) {
    // The largest count of samples in a window, either direction.
    const int64_t window = 2 * int64_t{radius} + 1;
    const int64_t widest = std::max(std::min<int64_t>(window, span.x1 - span.x0),
                                    std::min<int64_t>(window, span.y1 - span.y0));
    if (widest <= kNarrowLimit) {
        BoxBlur<uint16_t>(img, span, radius, isa).run();
    } else if (widest <= kWideDividerLimit) {
        BoxBlur<uint32_t>(img, span, radius, isa).run();
    } else {
        BoxBlur<uint64_t>(img, span, radius, isa).run();
    }
}

}  // namespace image_effects_blur

void ImageEffects::set_vector_level(VectorLevel level) {
    g_vector_level.store(static_cast<int>(level));
}

void ImageEffects::apply_blur(GdkPixbuf* image, int x, int y, int width, int height, int radius,
                              int passes) {
    if (image == nullptr || width <= 0 || height <= 0 || radius <= 0 || passes <= 0) {
        return;
    }
    Span span;
    Image img;
    if (!clip_to_image(image, x, y, width, height, &span) || !open_image(image, &img)) {
        return;
    }
    const Isa isa = chosen_isa();
#if VX_HAVE_AVX2
    // Other code in the process may leave the upper halves of the AVX
    // registers in use, which makes every SSE2 instruction below wait on
    // them (twice the time, measured).
    if (isa == Isa::Sse2 && cpu_has_avx()) {
        clear_upper_halves();
    }
#endif
    if (img.channels == 3 && isa != Isa::Scalar) {
        blur_three_channels_as_four(img, span, radius, passes, isa);
        return;
    }
    for (int pass = 0; pass < passes; ++pass)
        run_box_blur(img, span, radius, isa);
}
