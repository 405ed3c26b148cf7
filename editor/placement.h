// Display-free arithmetic of where the annotation window goes and where its
// image lies inside the drawing area: the monitor of a region, the
// horizontal and vertical fit against that monitor's work area, the opening zoom of a
// capture larger than the work area, and the mapping between drawing-area
// and image pixels.
#pragma once

#include <vector>

struct ScreenRect {
    int x;
    int y;
    int width;
    int height;
};

// Index of the monitor that holds most of `region`; when none overlaps it,
// the monitor holding its top-left corner; -1 when no monitor holds either
// (a region on a monitor the toolkit does not know of).
int monitor_for_region(const std::vector<ScreenRect>& monitors, const ScreenRect& region);

// The window's left edge and the image's offset inside the drawing area for
// an image whose left edge must lie at screen x `image_x`. The window starts
// at the image when it fits the work area; otherwise it ends at the work
// area's right edge (never starting left of its left edge), and the image is
// drawn `image_offset` pixels into the drawing area, so that it still lies
// over its region. The window never starts right of the image.
struct HorizontalFit {
    int window_x;
    int image_offset;
};
HorizontalFit fit_horizontally(int work_x, int work_width, int image_x, int window_width);

// The image's offset once it is `view` pixels wide (zoomed, rotated,
// trimmed) in a window whose left edge stays at `window_x`: the offset it was
// placed with, but no further right than lets the image end at the work
// area's right edge `work_right`, and never negative. The offset only serves
// to keep the image over its region at that edge; past it, the image would
// be cut off there while the drawing area left of it stood empty.
int offset_within(int work_right, int window_x, int offset, int view);

// The window's top edge: `window_y` (its place over the region), moved up
// just enough for a window of `window_height` to end at the work area's
// bottom, and never above the work area's top. Bars that would hang below
// the screen cannot be reached, so the image then lies higher than its
// region.
int fit_vertically(int work_y, int work_height, int window_y, int window_height);

// The zoom a capture opens at: 1.0 when the image (at `device_scale` image
// pixels per widget pixel) and `chrome_height` of bars fit into the work
// area, otherwise the largest level of the zoom-out steps from 100% at which
// they do, and the smallest step when none does.
double fitting_zoom(int image_width, int image_height, int device_scale, int chrome_height,
                    int work_width, int work_height);

// An image size in drawing-area pixels: truncated at the zoom, as the zoom
// commands size the area, then rounded up to whole widget pixels on a window
// of `device_scale` device pixels per widget pixel, so that no device pixel
// of the image is cut off.
int view_size(int image_size, double zoom, int device_scale);

// Drawing-area pixels to image pixels and back: the image is painted at
// (offset_x, 0) with `scale` widget pixels per image pixel (the zoom level
// divided by the window's device scale).
struct ViewMapping {
    double offset_x = 0.0;
    double scale = 1.0;
    double to_image_x(double widget_x) const { return (widget_x - offset_x) / scale; }
    double to_image_y(double widget_y) const { return widget_y / scale; }
    double to_widget_x(double image_x) const { return image_x * scale + offset_x; }
    double to_widget_y(double image_y) const { return image_y * scale; }
};
