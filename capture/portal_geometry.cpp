// Display-free arithmetic of the portal capture.
#include "capture/portal_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Turns monitor layouts and picture sizes into the coordinate mappings a selection on the portal's
// picture needs, and builds the request's object path. The views made by monitor_views feed both
// directions: view_to_image goes from a position on one monitor to a picture pixel,
// image_to_layout from a picture pixel back to the desktop. clamp_to_image works in picture pixels
// alone. The functions keep no state between calls.
std::string portal_request_path(const char* unique_name, const char* token) {
    std::string sender = unique_name != nullptr ? unique_name : "";
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string("/org/freedesktop/portal/desktop/request/") + sender + "/" + token;
}

std::vector<MonitorView> monitor_views(const std::vector<MonitorRect>& monitors, int image_width,
                                       int image_height) {
    // The extremes start reversed, so if no monitor has a usable size, left stays above right and
    // the fallback below is taken.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const MonitorRect& m : monitors) {
        if (m.width < 1 || m.height < 1)
            continue;
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    if (left >= right || top >= bottom || image_width < 1 || image_height < 1)
        return {MonitorView{{0, 0, image_width, image_height}, 0, 0, 1.0, 1.0}};

    // One scale per axis serves all views: two 1920 wide monitors side by side on a 7680 wide
    // picture give 7680 / 3840 = 2.0. The check above keeps the divisor positive.
    const double scale_x = static_cast<double>(image_width) / (right - left);
    const double scale_y = static_cast<double>(image_height) / (bottom - top);
    std::vector<MonitorView> views;
    for (const MonitorRect& m : monitors) {
        // Skips the same monitors as the first loop, so the result can be shorter than `monitors`
        // and its indexes need not match.
        if (m.width < 1 || m.height < 1)
            continue;
        MonitorView view;
        view.monitor = m;
        // Offsets count from the layout's left edge, not from zero, so a monitor at x -1920 can
        // still begin at picture pixel 0.
        view.origin_x = static_cast<int>(std::lround((m.x - left) * scale_x));
        view.origin_y = static_cast<int>(std::lround((m.y - top) * scale_y));
        view.scale_x = scale_x;
        view.scale_y = scale_y;
        views.push_back(view);
    }
    return views;
}

// x and y are relative to the monitor, not the layout. With origin 3840 and scale 2, x 10.7 gives
// 3840 + 21 = 3861.
void view_to_image(const MonitorView& view, double x, double y, int* image_x, int* image_y) {
    *image_x = view.origin_x + static_cast<int>(std::trunc(x * view.scale_x));
    *image_y = view.origin_y + static_cast<int>(std::trunc(y * view.scale_y));
}

void image_to_layout(const std::vector<MonitorView>& views, int image_x, int image_y, int* layout_x,
                     int* layout_y) {
    *layout_x = image_x;
    *layout_y = image_y;
    // The far edges are exclusive, so a pixel on the border of two adjoining monitors goes to the
    // one that begins there. A position in no view keeps the picture coordinates set above.
    for (const MonitorView& v : views) {
        const int w = static_cast<int>(std::lround(v.monitor.width * v.scale_x));
        const int h = static_cast<int>(std::lround(v.monitor.height * v.scale_y));
        if (image_x >= v.origin_x && image_x < v.origin_x + w && image_y >= v.origin_y &&
            image_y < v.origin_y + h) {
            *layout_x = v.monitor.x + static_cast<int>((image_x - v.origin_x) / v.scale_x);
            *layout_y = v.monitor.y + static_cast<int>((image_y - v.origin_y) / v.scale_y);
            return;
        }
    }
}

SelectionRect clamp_to_image(int x, int y, int width, int height, int image_width,
                             int image_height) {
    const int right = x + width;
    const int bottom = y + height;
    // The far edge stays put while the near one moves to 0: x -20 with width 100 becomes x 0 with
    // width 80.
    if (x < 0) {
        width = right;
        x = 0;
    }
    if (y < 0) {
        height = bottom;
        y = 0;
    }
    // Uses x after the cut above, so a rectangle wider than the picture shrinks to exactly its
    // width. One starting past the right edge gets a negative width.
    if (right > image_width)
        width = image_width - x;
    if (bottom > image_height)
        height = image_height - y;
    return {x, y, width, height};
}
