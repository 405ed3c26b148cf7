// Display-free arithmetic of the portal capture: the request path, where each
// monitor's part of the portal's picture lies, and the crop of a selection.
#pragma once

#include <string>
#include <vector>

#include "capture/screen_capture.h"

// The object path the portal gives the request with `token` from the
// connection `unique_name` (":1.42" → ".../request/1_42/<token>").
std::string portal_request_path(const char* unique_name, const char* token);

// A monitor in the desktop's layout, in GDK's logical pixels.
struct MonitorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One monitor's share of the picture: the monitor in the layout and the
// picture pixels per logical pixel. The picture covers the bounding box of
// all monitors; on scaled outputs it holds device pixels, so `scale_x` and
// `scale_y` are the output scale rather than 1.
struct MonitorView {
    MonitorRect monitor;
    int origin_x = 0;  // the monitor's left edge in picture pixels
    int origin_y = 0;
    double scale_x = 1.0;
    double scale_y = 1.0;
};

// The views of the monitors on a picture of image_width x image_height. No
// monitors, or a degenerate layout, gives one view of the whole picture at
// scale 1.
std::vector<MonitorView> monitor_views(const std::vector<MonitorRect>& monitors, int image_width,
                                       int image_height);

// The picture pixel under the logical position (x, y) within the view's
// monitor, truncated toward zero.
void view_to_image(const MonitorView& view, double x, double y, int* image_x, int* image_y);

// The logical position of a picture position, for placing the annotation
// window over its region.
void image_to_layout(const std::vector<MonitorView>& views, int image_x, int image_y, int* layout_x,
                     int* layout_y);

// The requested rectangle clamped to the picture: a part reaching past an
// edge is cut at that edge. Either size below 1 means nothing to crop.
SelectionRect clamp_to_image(int x, int y, int width, int height, int image_width,
                             int image_height);
