// Display-free arithmetic of the X11 capture: the grab delay, the selection
// rules of the overlay, and the window-rectangle trimming of window capture.
#pragma once

#include "capture/screen_capture.h"

// Shortest wait between the overlay leaving the screen and the grab, so the
// desktop has repainted at least once.
constexpr int kMinGrabDelayMs = 16;

// Sizes of a window's invisible border or decorations, in the order the
// frame-extent properties store them.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The user's margins cut from a captured window; negative values widen it.
struct WindowMargins {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

struct WindowState {
    bool maximized_horz = false;
    bool maximized_vert = false;
    bool fullscreen = false;
};

// max(delay_ms, kMinGrabDelayMs).
int grab_delay_ms(int delay_ms);

// A drag of at most 3 pixels on both axes is a click: window capture.
bool is_tiny_selection(int dx, int dy);

// The rectangle spanned by a drag, with its top-left corner first.
SelectionRect normalized_selection(int start_x, int start_y, int end_x, int end_y);

// Fills `out` from a frame-extent property's items; only exactly four items
// (left, right, top, bottom) count. Items beyond the range of int are
// limited to it.
bool parse_frame_extents(const long* items, unsigned long count, FrameExtents& out);

// Moves the origin in by left/top and shrinks the size by both sides. Here
// and in apply_margins every result is limited to the range of int.
SelectionRect apply_frame_extents(const SelectionRect& rect, const FrameExtents& extents);

// Looks through a "_NET_WM_STATE" atom list for the three states that matter.
WindowState parse_window_state(const unsigned long* atoms, unsigned long count,
                               unsigned long maximized_horz, unsigned long maximized_vert,
                               unsigned long fullscreen);

// Full screen, or maximised in both directions: margins are not cut.
bool skips_margins(const WindowState& state);

// Margins are applied (all four, negative ones included) only when at least
// one of them is positive.
bool margins_apply(const WindowMargins& margins);

SelectionRect apply_margins(const SelectionRect& rect, const WindowMargins& margins);

// Both sizes at least 1.
bool is_valid_capture_size(const SelectionRect& rect);

// The part of `rect` that lies on a screen of that size; { 0, 0, 0, 0 } when
// none does. A window's rectangle can reach far past the screen (a client
// may claim any frame extents), and the grab must not grow with it.
SelectionRect clip_to_screen(const SelectionRect& rect, int screen_width, int screen_height);

// The smallest rectangle in GDK's screen coordinates (device pixels divided
// by `scale`) that covers `rect`, given in the X server's device pixels; a
// scale below 2 leaves it as it is. Xlib measures windows in device pixels,
// while the grab and the window placement take GDK's coordinates.
SelectionRect device_to_screen(const SelectionRect& rect, int scale);

// Gap between the selection and its size label, in pixels.
constexpr int kSizeLabelGap = 6;

// Where a label of that size showing the selection's size goes: below the
// selection, right-aligned with it; above it when there is no room below;
// inside its bottom edge when there is room on neither side. Always within
// `bounds` (the monitor), left and top edges first when it cannot fit.
SelectionRect size_label_box(const SelectionRect& selection, int label_width, int label_height,
                             const SelectionRect& bounds);
