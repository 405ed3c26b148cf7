// How the dividers of image_effects_blur_dividers.h are found, each checked
// over every sum it will meet before it is used.
#include "editor/image_effects_blur_dividers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace image_effects_blur {

namespace {

// Whether div gives n / d for every n in [0, limit]: at both ends of each run
// of equal quotients inside it, and at limit, where the last run may be cut.
bool divides_exactly_up_to(uint32_t d, const Divider& div, uint32_t limit) {
    const uint32_t inc = div.kind == Divider::Increment ? 1 : 0;
    if (limit + inc > 0xFFFF) {
        return false;
    }
    auto q = [&](uint32_t n) { return ((n + inc) * div.mul) >> div.shift; };
    for (uint32_t k = 1; k * d <= limit; ++k) {
        if (q(k * d - 1) != k - 1 || q(k * d) != k) {
            return false;
        }
    }
    return q(limit) == limit / d;
}

// The divider of a kind and shift for d > 1, when its multiplier fits 16
// bits (it grows with the shift).
bool make_divider(uint32_t d, Divider::Kind kind, int shift, Divider* div) {
    const uint64_t power = uint64_t{1} << shift;
    const uint64_t mul = kind == Divider::Multiply ? (power + d - 1) / d : power / d;
    *div = Divider{kind, static_cast<uint16_t>(mul), shift};
    return mul <= 0xFFFF;
}

// The first divider for d > 1 exact on [0, limit], if any.
bool search_divider(uint32_t d, uint32_t limit, Divider* found) {
    for (auto kind : {Divider::Multiply, Divider::Increment}) {
        Divider div;
        for (int shift = 16; shift < 32 && make_divider(d, kind, shift, &div); ++shift) {
            if (divides_exactly_up_to(d, div, limit)) {
                *found = div;
                return true;
            }
        }
    }
    return false;
}

Divider find_divider(uint32_t d) {
    Divider div;
    if (d <= 1 || search_divider(d, 255 * d, &div)) {
        return div;
    }
    // Not reached: every count up to kNarrowLimit has one; the unit tests blur
    // with each of them.
    return Divider{Divider::Identity, 0, 0};
}

}  // namespace

const Divider& divider_for(uint32_t d) {
    static const std::vector<Divider> table = [] {
        std::vector<Divider> t(kNarrowLimit + 1);
        for (uint32_t k = 1; k <= kNarrowLimit; ++k) {
            t[k] = find_divider(k);
        }
        return t;
    }();
    return table[d];
}

WideDivider make_wide_divider(uint64_t d) {
    int shift = 0;
    while (uint64_t{255} * d * (d - 1) >= (uint64_t{1} << shift)) {
        ++shift;
    }
    return WideDivider{((uint64_t{1} << shift) + d - 1) / d, shift};
}

bool make_float_divider(uint32_t d, float* inv) {
    if (d < 1 || d > kFloatDividerLimit) {
        return false;
    }
    const float f = 1.0f / static_cast<float>(d);
    for (uint32_t k = 1; k <= 255; ++k) {
        if (float_quotient(k * d - 1, f) != k - 1 || float_quotient(k * d, f) != k) {
            return false;
        }
    }
    *inv = f;
    return true;
}

ModDivider make_mod_divider(uint32_t d, uint32_t spread) {
    ModDivider md;
    if (d < 2 || d > 0x7FFF) {
        return md;
    }
    const uint32_t margin = (spread + d - 1) / d;
    const uint64_t limit = uint64_t{margin + 1} * d + spread;
    // The rest of the quotient, up to limit / d, must fit in a byte.
    if (margin > 0x7FFF || limit >= 0xFFFF || limit / d > 255) {
        return md;
    }
    if (search_divider(d, static_cast<uint32_t>(limit), &md.div)) {
        md.margin = static_cast<uint16_t>(margin);
        md.ok = true;
    }
    return md;
}

EdgeDividers make_edge_dividers(const std::vector<uint32_t>& counts) {
    EdgeDividers e;
    if (counts.empty()) {
        return e;
    }
    const uint32_t lo = *std::min_element(counts.begin(), counts.end());
    const uint32_t hi = *std::max_element(counts.begin(), counts.end());
    std::vector<uint8_t> used(hi - lo + 1, 0);
    for (uint32_t d : counts) {
        used[d - lo] = 1;
    }
    constexpr uint32_t spread = 255 * kEdgeBlock;
    const uint32_t margin = (spread + lo - 1) / lo;
    std::vector<uint32_t> limits(hi - lo + 1, 0);
    for (uint32_t d = lo; d <= hi; ++d) {
        limits[d - lo] = margin * d + spread + d + kEdgeBlock - 1;
        // The rest of the quotient must fit in a byte.
        if (used[d - lo] && (limits[d - lo] >= 0xFFFF || limits[d - lo] / d > 255)) {
            return e;
        }
    }
    std::vector<Divider> divs(hi - lo + 1);
    for (int shift = 16; shift < 32; ++shift) {
        bool all = true;
        for (uint32_t d = lo; d <= hi && all; ++d) {
            if (!used[d - lo]) {
                continue;
            }
            all = false;
            for (auto kind : {Divider::Multiply, Divider::Increment}) {
                Divider div;
                if (make_divider(d, kind, shift, &div) &&
                    divides_exactly_up_to(d, div, limits[d - lo])) {
                    divs[d - lo] = div;
                    all = true;
                    break;
                }
            }
        }
        if (!all) {
            continue;
        }
        for (uint32_t d : counts) {
            const Divider& div = divs[d - lo];
            for (int c = 0; c < 4; ++c) {
                e.count.push_back(static_cast<uint16_t>(d));
                e.mul.push_back(div.mul);
                e.inc.push_back(div.kind == Divider::Increment ? 1 : 0);
            }
        }
        e.margin = static_cast<uint16_t>(margin);
        e.shift = shift;
        e.ok = true;
        return e;
    }
    return e;
}

StepDivider make_step_divider(uint32_t d) {
    StepDivider div;
    if (d < 3 || d > 0x7FFF - 255) {
        return div;
    }
    if (d < 256) {
        // o, in [-c, c + 1], fits a signed byte.
        div.biased = true;
        div.bias = static_cast<uint16_t>((255 + d - 1) / d);
        // (These small ranges always have a divider without the increment.)
        div.ok = search_divider(d, (div.bias + 1) * d + 255, &div.div) &&
                 div.div.kind == Divider::Multiply;
        return div;
    }
    // Below 0, t is above -d: only 0 is a multiple of d there.
    for (int shift = 1; shift < 16; ++shift) {
        const uint64_t mul = ((uint64_t{1} << (16 + shift)) + d - 1) / d;
        if (mul > 0x7FFF) {
            break;
        }
        StepDivider candidate;
        candidate.ok = true;
        candidate.mul = static_cast<int16_t>(mul);
        candidate.shift = shift;
        // o grows with t: the ends of its runs decide.
        const auto sd = static_cast<int32_t>(d);
        if (step_quotient(-255, d, candidate) == -1 && step_quotient(-1, d, candidate) == -1 &&
            step_quotient(0, d, candidate) == 0 && step_quotient(sd - 1, d, candidate) == 0 &&
            step_quotient(sd, d, candidate) == 1 && step_quotient(sd + 255, d, candidate) == 1) {
            return candidate;
        }
    }
    return div;
}

}  // namespace image_effects_blur
