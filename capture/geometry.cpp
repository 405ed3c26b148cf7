// Display-free arithmetic of the X11 capture.
#include "capture/geometry.h"

#include <algorithm>
#include <cstdlib>

int grab_delay_ms(int delay_ms) {
    return std::max(delay_ms, kMinGrabDelayMs);
}

bool is_tiny_selection(int dx, int dy) {
    return dx <= 3 && dy <= 3;
}

SelectionRect normalized_selection(int start_x, int start_y, int end_x, int end_y) {
    return {std::min(start_x, end_x), std::min(start_y, end_y), std::abs(end_x - start_x),
            std::abs(end_y - start_y)};
}

bool parse_frame_extents(const long* items, unsigned long count, FrameExtents& out) {
    if (items == nullptr || count != 4)
        return false;
    out = {static_cast<int>(items[0]), static_cast<int>(items[1]), static_cast<int>(items[2]),
           static_cast<int>(items[3])};
    return true;
}

SelectionRect apply_frame_extents(const SelectionRect& rect, const FrameExtents& extents) {
    return {rect.x + extents.left, rect.y + extents.top,
            rect.width - (extents.left + extents.right),
            rect.height - (extents.top + extents.bottom)};
}

WindowState parse_window_state(const unsigned long* atoms, unsigned long count,
                               unsigned long maximized_horz, unsigned long maximized_vert,
                               unsigned long fullscreen) {
    WindowState state;
    for (unsigned long i = 0; atoms != nullptr && i < count; ++i) {
        if (atoms[i] == maximized_horz)
            state.maximized_horz = true;
        if (atoms[i] == maximized_vert)
            state.maximized_vert = true;
        if (atoms[i] == fullscreen)
            state.fullscreen = true;
    }
    return state;
}

bool skips_margins(const WindowState& state) {
    return state.fullscreen || (state.maximized_horz && state.maximized_vert);
}

bool margins_apply(const WindowMargins& m) {
    return m.top > 0 || m.bottom > 0 || m.left > 0 || m.right > 0;
}

SelectionRect apply_margins(const SelectionRect& rect, const WindowMargins& m) {
    return {rect.x + m.left, rect.y + m.top, rect.width - (m.left + m.right),
            rect.height - (m.top + m.bottom)};
}

bool is_valid_capture_size(const SelectionRect& rect) {
    return rect.width >= 1 && rect.height >= 1;
}
