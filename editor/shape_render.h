// Shape rendering shared by the live preview and the commit: freehand
// strokes, segments, rectangles and arrows with their shadow, outline and
// main layers. Pure cairo, no widgets, so it is tested without a display.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

#include <vector>

struct Point {
    double x;
    double y;
};

// Everything a shape needs to be drawn, in image pixels.
struct ShapeStyle {
    GdkRGBA color = {1.0, 0.0, 0.0, 1.0};
    double line_width = 8.0;
    bool shadow_enabled = true;
    double shadow_offset = 3.0;
    GdkRGBA shadow_color = {0.0, 0.0, 0.0, 0.5};
    bool outline_enabled = true;
    double outline_width = 2.0;
    GdkRGBA outline_color = {1.0, 1.0, 1.0, 1.0};
};
