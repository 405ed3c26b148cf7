// Window capture on X11: which window lies under the pointer, and the
// rectangle of it that is worth grabbing. Uses its own Xlib connection.
#pragma once

#include "capture/geometry.h"

// Xlib's own types, declared without its header: that header defines macros
// such as None, Bool and Status that break code included after it.
struct _XDisplay;
using XDisplay = struct _XDisplay;
// An X window id (Xlib's Window, an XID).
using XWindowId = unsigned long;

// The whole lookup: opens a private connection, finds the top-level window
// under the pointer (or the bare desktop), measures and trims it, closes the
// connection. Every step is traced on standard output; any failure gives
// { 0, 0, 0, 0 }. `gone` is the top-level of a window that has just been
// destroyed (the overlay, or the manager's frame around it): while the server
// still reports it under the pointer, the lookup waits briefly for the window
// manager to take it away. The rectangle is measured in the server's device
// pixels and reported in GDK's screen coordinates, device pixels divided by
// `scale` (GDK's scale factor), covering the whole window.
SelectionRect capture_window_rect(const WindowMargins& margins, XWindowId gone = 0, int scale = 1);

// The child of the root that contains `window` (its frame under a
// reparenting manager, else the window itself); 0 on failure.
XWindowId find_root_child(XDisplay* display, XWindowId window);

// Measures the top-level window that contains `child` (a child of `root`):
// geometry, frame extents, window state, margins. A window that has vanished
// is a failed lookup ({ 0, 0, 0, 0 }), never an X error exit.
SelectionRect measure_window(XDisplay* display, XWindowId root, XWindowId child,
                             const WindowMargins& margins);

// Reads "_GTK_FRAME_EXTENTS", then "_NET_FRAME_EXTENTS", from `window`; the
// first with exactly four items fills the values. False (values untouched)
// when neither does.
bool get_frame_extents(XDisplay* display, XWindowId window, int& left, int& right, int& top,
                       int& bottom);

// The client window a reparenting window manager keeps inside `frame`: the
// first descendant (breadth first) carrying "WM_STATE"; `frame` itself when it
// carries it; 0 when there is none.
XWindowId find_client_window(XDisplay* display, XWindowId frame);
