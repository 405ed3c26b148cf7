// The colour pattern that vx_pattern_window shows: every pixel of a pattern
// up to 4096 x 4096 differs from every other, so a shifted, mirrored or
// foreign pixel in a capture never matches by chance.
#pragma once

#include <cstdint>

inline void pattern_pixel(int px, int py, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = static_cast<uint8_t>(px & 0xff);
    g = static_cast<uint8_t>(py & 0xff);
    b = static_cast<uint8_t>((((px >> 8) & 0xf) << 4) | ((py >> 8) & 0xf));
}
