// Display-free placement arithmetic of the annotation window.
#include "editor/placement.h"

#include <algorithm>

#include "editor/view_math.h"

namespace {

long overlap(const ScreenRect& a, const ScreenRect& b) {
    const long w = std::min<long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long h = std::min<long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

bool contains(const ScreenRect& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

}  // namespace

int monitor_for_region(const std::vector<ScreenRect>& monitors, const ScreenRect& region) {
    int best = -1;
    long best_area = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const long area = overlap(monitors[i], region);
        if (area > best_area) {
            best_area = area;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0)
        return best;
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (contains(monitors[i], region.x, region.y))
            return static_cast<int>(i);
    }
    return -1;
}

HorizontalFit fit_horizontally(int work_x, int work_width, int image_x, int window_width) {
    int x = image_x;
    if (x + window_width > work_x + work_width)
        x = work_x + work_width - window_width;
    x = std::max(x, work_x);
    // A region left of the work area (under a side panel): the window may
    // leave the work area, but the image still lies over its region.
    x = std::min(x, image_x);
    return {x, image_x - x};
}

int offset_within(int work_right, int window_x, int offset, int view) {
    return std::max(0, std::min(offset, work_right - window_x - view));
}

int fit_vertically(int work_y, int work_height, int window_y, int window_height) {
    const int bottom = work_y + work_height;
    return std::max(work_y, window_y + window_height > bottom ? bottom - window_height : window_y);
}

int view_size(int image_size, double zoom, int device_scale) {
    const int scale = std::max(device_scale, 1);
    const int device = zoomed_size(image_size, zoom);
    return device / scale + (device % scale != 0 ? 1 : 0);
}

double fitting_zoom(int image_width, int image_height, int device_scale, int chrome_height,
                    int work_width, int work_height) {
    const int scale = std::max(device_scale, 1);
    const auto fits = [&](double level) {
        return view_size(image_width, level, scale) <= work_width &&
               chrome_height + view_size(image_height, level, scale) <= work_height;
    };
    // Stepped like the zoom-out command, so that the level is one of its
    // steps and zooming in from it retraces them.
    double level = 1.0;
    while (!fits(level) && level > kZoomMin)
        level = zoom_step_out(level);
    return level;
}
