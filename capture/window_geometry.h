// Window capture on X11: which window lies under the pointer, and the
// rectangle of it that is worth grabbing. Uses its own Xlib connection.
#pragma once

#include <X11/Xlib.h>

#include "capture/geometry.h"

// The whole lookup: opens a private connection, finds the top-level window
// under the pointer (or the bare desktop), measures and trims it, closes the
// connection. Every step is traced on standard output; any failure gives
// { 0, 0, 0, 0 }.
SelectionRect capture_window_rect(const WindowMargins& margins);

// Measures the top-level window that contains `child` (a child of `root`):
// geometry, frame extents, window state, margins. A window that has vanished
// is a failed lookup ({ 0, 0, 0, 0 }), never an X error exit.
SelectionRect measure_window(Display* display, Window root, Window child,
                             const WindowMargins& margins);

// Reads "_GTK_FRAME_EXTENTS", then "_NET_FRAME_EXTENTS", from `window`; the
// first with exactly four items fills the values. False (values untouched)
// when neither does.
bool get_frame_extents(Display* display, Window window, int& left, int& right, int& top,
                       int& bottom);

// The client window a reparenting window manager keeps inside `frame`: the
// first descendant (breadth first) carrying "WM_STATE"; `frame` itself when it
// carries it; None when there is none.
Window find_client_window(Display* display, Window frame);
