// Display-free arithmetic of the annotation window's view: zoom steps and
// labels, opacity steps, bar width correction, the initial placement and the
// navigation label. The GTK glue in window_view.cpp, window_layout.cpp and
// window_bars.cpp calls these.
#pragma once

#include <optional>
#include <string>
#include <vector>

constexpr double kZoomFactor = 1.25;
constexpr double kZoomMax = 4.0;   // no step in from this level or above
constexpr double kZoomMin = 0.25;  // no step out from this level or below

// One step larger or smaller. The bound is tested before the step, so the
// level can pass the bound by one step (476% and 20% from 100%).
double zoom_step_in(double level);
double zoom_step_out(double level);
// 100 x level truncated toward zero: 1.5625 shows 156.
int zoom_percent(double level);
// A size at the zoom level, truncated toward zero.
int zoomed_size(int image_size, double level);

constexpr double kOpacityMin = 0.1;
constexpr double kOpacityMax = 1.0;
constexpr double kOpacityStep = 0.05;
// The slider value after one Page Up (increase) or Page Down, clamped; the
// steps are not snapped to the grid.
double opacity_step(double value, bool increase);

// Toolbars that may overflow report only their overflow arrow as natural
// width. Given the natural width, whether the widget is a container, and the
// natural widths of its visible children, the width that shows every item.
int corrected_bar_width(int natural, bool is_container, const std::vector<int>& child_widths);

// Where the window goes so that the drawing area's top-left lies on the
// captured region's top-left; nothing while the bars have no height yet.
struct WindowPosition {
    int x;
    int y;
};
std::optional<WindowPosition> initial_window_position(int initial_x, int initial_y,
                                                      int header_height, int toolbar_height,
                                                      bool toolbars_visible);

// "-/-" for an empty listing, "-/n" when the shown image is not one of the
// files, else "i/n" (1-based).
std::string nav_label_text(int current_index, size_t count);
