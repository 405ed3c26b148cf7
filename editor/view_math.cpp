// Display-free arithmetic of the annotation window's view.
#include "editor/view_math.h"

#include <algorithm>

// Turns the window's zoom level, slider value, bar sizes and list position into the next value,
// size or text to show. Each function works from its arguments and the header's constants alone,
// so calls need no order and keep no state.
double zoom_step_in(double level) {
    if (level >= kZoomMax)
        return level;
    return level * kZoomFactor;
}

double zoom_step_out(double level) {
    if (level <= kZoomMin)
        return level;
    return level / kZoomFactor;
}

int zoom_percent(double level) {
    return static_cast<int>(100.0 * level);
}

int zoomed_size(int image_size, double level) {
    return static_cast<int>(image_size * level);
}

double opacity_step(double value, bool increase) {
    const double next = increase ? value + kOpacityStep : value - kOpacityStep;
    return std::clamp(next, kOpacityMin, kOpacityMax);
}

// Natural 40 with children of 20 and 50 gives 34 + 50 + 60 = 144. Above 100 the reported width is
// taken as real, and a container without children gets 60.
int corrected_bar_width(int natural, bool is_container, const std::vector<int>& child_widths) {
    if (natural > 100 || !is_container)
        return natural;
    // Icon-sized slots: an item that reports less still takes an icon's room.
    constexpr int kMinItem = 34;
    constexpr int kPadding = 60;
    int sum = 0;
    for (int width : child_widths)
        sum += std::max(width, kMinItem);
    return sum + kPadding;
}

std::optional<WindowPosition> initial_window_position(int initial_x, int initial_y,
                                                      int header_height, int toolbar_height,
                                                      bool toolbars_visible) {
    const int t = toolbars_visible ? toolbar_height : 0;
    // A hidden toolbar counts as 0 high and must not block placement, so its height is tested only
    // while the toolbars are visible.
    if (header_height < 1 || (toolbars_visible && t < 1))
        return std::nullopt;
    return WindowPosition{initial_x, std::max(0, initial_y - header_height - t)};
}

std::string nav_label_text(int current_index, size_t count) {
    if (count == 0)
        return "-/-";
    const std::string total = std::to_string(count);
    if (current_index < 0)
        return "-/" + total;
    return std::to_string(current_index + 1) + "/" + total;
}
