// Rendering into a throw-away surface to compare what two painters produce.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vxtest {

// The bytes of a width x height ARGB32 surface after `paint` ran on it. The
// surface holds a translucent green first, as a reused back buffer would;
// with `clip`, painting is limited to (7, 5, width / 2, height / 2).
std::vector<uint8_t> frame_bytes(int width, int height, const std::function<void(cairo_t*)>& paint,
                                 bool clip = false);

}  // namespace vxtest
