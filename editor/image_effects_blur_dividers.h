// The divisions of the blur by its counts: multiplications by numbers found
// and checked once per count, so that every quotient is the one a divide
// instruction would give. Plain arithmetic: the loops take their multipliers
// from here. Internal to image_effects_blur*.cpp.
#pragma once

#include <cstdint>
#include <vector>

namespace image_effects_blur {

// --- division by a count without a divide instruction
//
// For 0 <= n <= 255 * d and d <= 257 (the largest count whose sums fit 16
// bits), n / d is the high half of the 16 x 16 bit product n * m (or
// (n + 1) * m), shifted right by s - 16. Both grow with n, so such a pair
// (m, s) gives n / d for all n when it does at both ends of every run of equal
// quotients, n = k * d - 1 and n = k * d; the first pair that does is taken.
// m = ceil(2^s / d) works for most counts, m = floor(2^s / d) with the
// increment for the rest (the increment never leaves 16 bits: n + 1 is checked
// at n = 255 * d).
struct Divider {
    enum Kind : uint8_t { Identity, Multiply, Increment };
    Kind kind = Identity;
    uint16_t mul = 0;
    int shift = 16;
};

constexpr int64_t kNarrowLimit = 257;

// The dividers of all counts up to kNarrowLimit, found once.
const Divider& divider_for(uint32_t d);

inline uint32_t divide16(uint32_t n, const Divider& div) {
    switch (div.kind) {
        case Divider::Identity:
            return n;
        case Divider::Multiply:
            return (n * div.mul) >> div.shift;
        default:
            return ((n + 1) * div.mul) >> div.shift;
    }
}

// Sums too wide for 16 bits, in 64 bits: with the smallest such shift,
// 2^shift <= 2 * 255 * d^2, so n * mul stays below 255 * 2^shift + 255 * d,
// which fits for d <= kWideDividerLimit.
struct WideDivider {
    uint64_t mul = 1;
    int shift = 0;
};
constexpr int64_t kWideDividerLimit = int64_t{1} << 23;

WideDivider make_wide_divider(uint64_t d);

// In single precision, q(n) = trunc((n + 0.5) * fl(1 / d)) for n < 2^23 (n and
// n + 0.5 are exact). q grows with n, so it equals n / d on all of
// [0, 255 * d] when it does at both ends of every run of equal quotients,
// n = k * d - 1 and n = k * d; a divisor is used this way only after that
// check. It passes for every count that occurs on screen-sized images.
constexpr int64_t kFloatDividerLimit = 32768;  // 255 * 32768 + 0.5 < 2^23

inline uint32_t float_quotient(uint32_t n, float inv) {
    return static_cast<uint32_t>((static_cast<float>(n) + 0.5f) * inv);
}

bool make_float_divider(uint32_t d, float* inv);

// --- windows too wide for 16-bit sums, with 16-bit sums
//
// A window of more than 257 samples can sum past 16 bits, but its sum modulo
// 2^16 still comes from 16-bit additions, and the quotient is known to within
// a few units from a neighbour: in the horizontal pass the quotient of a
// pixel at most kModBlock pixels before (the vertical pass keeps remainders
// instead, see vertical_step_rows_avx2). With such an estimate q' and a
// margin k, the sum less (q' - k) * d lies in [0, limit] by the bounds below,
// so it is the 16-bit difference of the sum and (q' - k) * d, both modulo
// 2^16, and a 16-bit divider exact up to limit (checked) gives the rest of
// the quotient: q = q' - k + that / d. kModBlock pixels change a sum by at
// most 255 * kModBlock.
constexpr uint32_t kModBlock = 32;

struct ModDivider {
    Divider div;
    uint16_t margin = 0;  // k
    bool ok = false;
};

// The margin k for a count and the largest change s of a sum from the one
// its estimate was taken from: k * d >= s, and the differences reach
// (k + 1) * d + s.
// Only the AVX2 loops use these.
ModDivider make_mod_divider(uint32_t d, uint32_t spread);

// The edges of such rows: an edge pixel's count differs from its
// neighbour's by one, and the estimate still holds with a margin. From the
// exact quotient q' of a pixel at most kEdgeBlock before it (count d'), the
// sum of pixel i (count d) less (q' - k) * d is S' - q' * d' plus, for each
// step between them, in - out - q' times the change of the count; a count
// grows only where no sample leaves and shrinks only where none enters, so
// each step adds [-255, 255], and the difference lies in
// [k * d - 255 * kEdgeBlock, k * d + 255 * kEdgeBlock + d' - 1] with
// d' <= d + kEdgeBlock. One margin k serves all counts of the edges, so that
// (q' - k) * d moves by the same q' - k from pixel to pixel and the running
// sums take it in; the vector loop shifts all sixteen lanes alike, so one
// shift must suit every count too.
constexpr uint32_t kEdgeBlock = 16;

// Per sample of the edge pixels (the left edge's, then the right edge's).
struct EdgeDividers {
    std::vector<uint16_t> count;
    std::vector<uint16_t> mul;
    std::vector<uint16_t> inc;
    uint16_t margin = 0;
    int shift = 16;
    bool ok = false;
};

// counts: one a pixel of the edges, each over 1.
EdgeDividers make_edge_dividers(const std::vector<uint32_t>& counts);

// --- AVX2, the vertical pass over windows of more than 257 samples, by
// remainders
//
// Each column keeps t = S - q' * d (modulo 2^16, as a signed value), the
// window's sum less the row above's quotient q' times this row's count. A row
// moves a sum by at most 255, and where the count changes by one the sum
// changes only on one side, so t lies in [-255, d + 255] and the quotient is
// q' + o with o = floor(t / d) small (-1, 0 or 1 for d >= 256). For d >= 256
// o is the high half of a signed 16-bit product, shifted; for smaller counts
// (the first and last rows of radii up to 254, short columns) t + c * d with
// c = ceil(255 / d) is no longer negative, and a 16-bit divider exact up to
// its largest value gives o + c. The row's quotient is q' + o, its remainder
// t - o * d, and the next row's t that plus the samples entering, less those
// leaving, less the quotient times the change of the count. Two rows go
// through each pass over the columns (four where the count stays the same):
// the second one's q' is the first one's quotient, in a register, and t is
// loaded and stored once for all of them (3 to 4 % off radius 129 to 500 for
// four rows against two, measured).
struct StepDivider {
    bool ok = false;
    bool biased = false;  // d < 256
    int16_t mul = 0;      // signed, for d >= 256
    int shift = 0;
    uint16_t bias = 0;  // c
    Divider div;        // of t + c * d, for d < 256
};

inline int step_quotient(int32_t t, uint32_t d, const StepDivider& div) {
    if (div.biased) {
        const auto u = static_cast<uint32_t>(t + div.bias * static_cast<int32_t>(d));
        return static_cast<int>(divide16(u, div.div)) - div.bias;
    }
    // The arithmetic shifts of the vector loop: both round down.
    return ((t * div.mul) >> 16) >> div.shift;
}

StepDivider make_step_divider(uint32_t d);

}  // namespace image_effects_blur
