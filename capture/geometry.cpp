// Display-free arithmetic of the X11 capture.
#include "capture/geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Frame extents come from other clients and margins from a hand-edited file:
// sums of such values are formed in 64 bits and then limited to int.
int saturate(int64_t value) {
    // Clamping comes before the cast, so the cast can't change the value: 3000000000 becomes
    // 2147483647.
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Positive amounts move an edge inwards, negative ones outwards: x 10 and width 100 with left 8
// and right 8 give x 18 and width 84. The size isn't held at zero, so cutting more than there is
// leaves a negative size, which is_valid_capture_size rejects.
SelectionRect shrink(const SelectionRect& rect, int64_t left, int64_t right, int64_t top,
                     int64_t bottom) {
    return {saturate(int64_t{rect.x} + left), saturate(int64_t{rect.y} + top),
            saturate(int64_t{rect.width} - left - right),
            saturate(int64_t{rect.height} - top - bottom)};
}

// Rounds towards minus infinity: a window may begin left of or above the screen.
int64_t floor_div(int64_t value, int64_t divisor) {
    // Plain division truncates towards zero, hence the separate negative branch: -3 by 2 gives
    // -((3 + 1) / 2) = -2, not -1. The divisor must be positive.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

int grab_delay_ms(int delay_ms) {
    return std::max(delay_ms, kMinGrabDelayMs);
}

// Expects distances without a sign, since a large negative one would also pass as tiny. Both axes
// must be small: 2 by 40 is a real selection.
bool is_tiny_selection(int dx, int dy) {
    return dx <= 3 && dy <= 3;
}

// A drag from (50, 20) to (10, 80) gives {10, 20, 40, 60}. A drag without movement gives size
// zero.
SelectionRect normalized_selection(int start_x, int start_y, int end_x, int end_y) {
    return {std::min(start_x, end_x), std::min(start_y, end_y),
            saturate(int64_t{std::max(start_x, end_x)} - std::min(start_x, end_x)),
            saturate(int64_t{std::max(start_y, end_y)} - std::min(start_y, end_y))};
}

// On a false return `out` keeps its earlier contents.
bool parse_frame_extents(const long* items, unsigned long count, FrameExtents& out) {
    if (items == nullptr || count != 4)
        return false;
    out = {saturate(items[0]), saturate(items[1]), saturate(items[2]), saturate(items[3])};
    return true;
}

SelectionRect apply_frame_extents(const SelectionRect& rect, const FrameExtents& extents) {
    return shrink(rect, extents.left, extents.right, extents.top, extents.bottom);
}

WindowState parse_window_state(const unsigned long* atoms, unsigned long count,
                               unsigned long maximized_horz, unsigned long maximized_vert,
                               unsigned long fullscreen) {
    WindowState state;
    // A null list yields a state with nothing set, whatever the count says.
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

// A window maximised in only one direction still has its margins cut.
bool skips_margins(const WindowState& state) {
    return state.fullscreen || (state.maximized_horz && state.maximized_vert);
}

// Margins that are all zero or negative return false, so a lone left of -5 widens nothing.
bool margins_apply(const WindowMargins& m) {
    return m.top > 0 || m.bottom > 0 || m.left > 0 || m.right > 0;
}

// The fields are passed by name because WindowMargins stores top first while shrink takes left
// first.
SelectionRect apply_margins(const SelectionRect& rect, const WindowMargins& m) {
    return shrink(rect, m.left, m.right, m.top, m.bottom);
}

bool is_valid_capture_size(const SelectionRect& rect) {
    return rect.width >= 1 && rect.height >= 1;
}

SelectionRect clip_to_screen(const SelectionRect& rect, int screen_width, int screen_height) {
    const int64_t left = std::max<int64_t>(rect.x, 0);
    const int64_t top = std::max<int64_t>(rect.y, 0);
    // Edges are compared in 64 bits because position plus size can exceed int. On a 1920 wide
    // screen, x -20 with width 100 becomes x 0 with width 80.
    const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.width, screen_width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.height, screen_height);
    // Also catches a zero or negative size. Past this point the edges lie between 0 and the screen
    // size, so the plain casts below fit.
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

SelectionRect device_to_screen(const SelectionRect& rect, int scale) {
    if (scale < 2)
        return rect;
    const int64_t left = floor_div(rect.x, scale);
    const int64_t top = floor_div(rect.y, scale);
    // Negating before and after floor_div rounds the far edges up, while the near edges round
    // down. At scale 2, x 5 with width 6 spans 2 to 6, so width 4.
    const int64_t right = -floor_div(-(int64_t{rect.x} + rect.width), scale);
    const int64_t bottom = -floor_div(-(int64_t{rect.y} + rect.height), scale);
    return {saturate(left), saturate(top), saturate(right - left), saturate(bottom - top)};
}

SelectionRect size_label_box(const SelectionRect& selection, int label_width, int label_height,
                             const SelectionRect& bounds) {
    const int64_t bottom_limit = int64_t{bounds.y} + bounds.height;
    const int64_t right_limit = int64_t{bounds.x} + bounds.width;
    const int64_t selection_bottom = int64_t{selection.y} + selection.height;
    int64_t x = int64_t{selection.x} + selection.width - label_width;
    int64_t y = selection_bottom + kSizeLabelGap;
    // With a 20 pixel high label on a 1080 high monitor, a selection covering the full height
    // fails below (1086) and above (-26), and ends up inside at 1054.
    if (y + label_height > bottom_limit) {
        y = int64_t{selection.y} - kSizeLabelGap - label_height;
        if (y < bounds.y)
            y = selection_bottom - kSizeLabelGap - label_height;
    }
    // The max is applied last, so a label larger than the bounds starts at their left or top edge
    // and overflows on the other side.
    x = std::max<int64_t>(std::min<int64_t>(x, right_limit - label_width), bounds.x);
    y = std::max<int64_t>(std::min<int64_t>(y, bottom_limit - label_height), bounds.y);
    return {saturate(x), saturate(y), label_width, label_height};
}
