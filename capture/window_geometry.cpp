// Window capture on X11: the window under the pointer, measured on a private
// Xlib connection and trimmed by its frame extents and the user's margins.
#include "capture/window_geometry.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>

#include <deque>
#include <memory>
#include <type_traits>

#include "capture/trace.h"

// Turns the pointer's position into the rectangle worth capturing. capture_window_rect opens a
// connection of its own, asks the server which child of the root lies under the pointer, and hands
// it to measure_window, which climbs to the toplevel, reads its geometry, takes off the frame
// extents and then, depending on the window's state, the user's margins. Everything is measured in
// device pixels and converted to screen coordinates as the last step. Windows can vanish between
// any two requests, so measuring runs under an XErrorTrap and failures surface as an empty
// rectangle.
static_assert(std::is_same_v<Window, XWindowId>, "the header's window id is Xlib's Window");
// The header declares these types itself to keep Xlib's macros out of its includers; if they ever
// differed from Xlib's, the definitions below would no longer match their declarations, so the
// build stops here instead.
static_assert(std::is_same_v<Display, XDisplay>, "the header's display is Xlib's Display");

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};
using XData = std::unique_ptr<unsigned char, XFreeDeleter>;

// While alive, X errors on `display` (a window that vanished between two
// requests) only mark the failed request; errors on other connections go to
// the handler that was installed before. Traps are never nested.
class XErrorTrap {
public:
    // The display is recorded before the handler goes in, so the handler never runs with a stale
    // one.
    explicit XErrorTrap(Display* display) : display_(display) {
        trapped_display_ = display;
        previous_ = XSetErrorHandler(&XErrorTrap::handle);
    }
    ~XErrorTrap() {
        // Errors arrive asynchronously; the round trip collects those of requests still under way
        // while this handler is installed, instead of leaving them to the previous one.
        XSync(display_, False);
        XSetErrorHandler(previous_);
        trapped_display_ = nullptr;
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    // With the error swallowed, the Xlib call that was waiting for the reply returns zero to its
    // caller, which is what the status checks in this code rely on.
    static int handle(Display* display, XErrorEvent* event) {
        if (display == trapped_display_ || previous_ == nullptr)
            return 0;
        return previous_(display, event);
    }

    Display* display_;
    // Static because Xlib keeps one error handler for the whole process and passes it no user
    // data.
    static inline Display* trapped_display_ = nullptr;
    static inline XErrorHandler previous_ = nullptr;
};

// One 32-bit property read; data is null unless the property exists with
// the requested type and 32-bit items.
struct Property {
    XData data;
    unsigned long count = 0;
    // Tells only that the property exists, whatever its type or contents; it can be true while
    // count is 0.
    bool present = false;
};

// `length` is a limit in 32-bit units, hence the number of items wanted. Xlib hands 32-bit items
// back as C longs, 8 bytes each where long is 64 bits, so callers cast the data to long or
// unsigned long and not to a 32-bit type.
Property read_property(Display* display, Window window, const char* name, Atom type, long length) {
    Property property;
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                                          length, False, type, &actual_type, &actual_format,
                                          &property.count, &bytes_after, &data);
    property.data.reset(data);
    if (status != Success)
        return Property{};
    property.present = actual_type != None;
    // Items of another size would be read past the end of the returned buffer.
    if (actual_format != 32) {
        property.data.reset();
        property.count = 0;
    }
    return property;
}

// Asks for zero bytes of any type: the reply still carries the type, which is None when the
// property is missing.
bool has_property(Display* display, Window window, Atom atom) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0, bytes_after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, atom, 0, 0, False, AnyPropertyType, &actual_type,
                           &actual_format, &count, &bytes_after, &data);
    // Xlib allocates a buffer even for an empty value, so it has to be freed.
    XData holder(data);
    return status == Success && actual_type != None;
}

// Climbs from `child` until a window's parent is the root. For a direct child of the root the
// first pass already ends the climb. If a query fails on the way, the result is `child` itself,
// and if `child` is the root the loop never runs and the root comes back.
Window find_toplevel(Display* display, Window root, Window child) {
    Window toplevel = child;
    Window current = child;
    Window stop_at = root;
    while (current != stop_at) {
        Window tree_root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &tree_root, &parent, &children, &count))
            break;
        // Xlib allocates the list of children whether it is wanted or not; only the parent matters
        // here.
        if (children != nullptr)
            XFree(children);
        if (parent == tree_root) {
            toplevel = current;
            break;
        }
        current = parent;
        stop_at = tree_root;
    }
    return toplevel;
}

// XGetGeometry's x and y are relative to the parent, so the position comes from translating the
// window's own 0,0 to the root. Both that origin and the size leave out the X border. `rect` is
// written only on success.
bool read_geometry(Display* display, Window root, Window toplevel, SelectionRect& rect) {
    Window geometry_root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, toplevel, &geometry_root, &x, &y, &width, &height, &border, &depth))
        return false;
    int ox = 0, oy = 0;
    Window unused = None;
    // The window can vanish between the two requests.
    if (!XTranslateCoordinates(display, toplevel, root, 0, 0, &ox, &oy, &unused))
        return false;
    capture_trace("[X11 WindowCapture] Raw geometry: origin=%d,%d size=%ux%u border=%u\n", ox, oy,
                  width, height, border);
    rect = {ox, oy, static_cast<int>(width), static_cast<int>(height)};
    return true;
}

// The window inside the toplevel that carries the client's own properties:
// under a reparenting manager the client inside the frame, otherwise the
// pointer's child when it differs from the toplevel; None when there is none.
class InnerWindow {
public:
    InnerWindow(Display* display, Window child, Window toplevel)
        : display_(display), child_(child), toplevel_(toplevel) {}

    // The search costs round trips for each window visited, so it runs on the first call only, and
    // a result of None is remembered too.
    Window get() {
        if (!looked_up_) {
            looked_up_ = true;
            const Window client = find_client_window(display_, toplevel_);
            if (client != None && client != toplevel_)
                window_ = client;
            else if (child_ != toplevel_)
                window_ = child_;
        }
        return window_;
    }

private:
    Display* display_;
    Window child_;
    Window toplevel_;
    Window window_ = None;
    bool looked_up_ = false;
};

// The toplevel's own extents win; the inner window is looked up only when the toplevel has none.
// Without extents on either, `rect` stays as it was.
void trim_frame_extents(Display* display, Window toplevel, InnerWindow& inner,
                        SelectionRect& rect) {
    FrameExtents e;
    bool found = get_frame_extents(display, toplevel, e.left, e.right, e.top, e.bottom);
    if (!found && inner.get() != None &&
        get_frame_extents(display, inner.get(), e.left, e.right, e.top, e.bottom)) {
        capture_trace("[X11 WindowCapture] Found frame extents on child window\n");
        found = true;
    }
    if (!found)
        return;
    capture_trace("[X11 WindowCapture] Frame extents: left=%d right=%d top=%d bottom=%d\n", e.left,
                  e.right, e.top, e.bottom);
    rect = apply_frame_extents(rect, e);
}

// `present` separates a property that is there but empty, a window in its normal state, from a
// missing one; the returned state is the same for both.
WindowState window_state(Display* display, Window window, bool& present) {
    const Property p = read_property(display, window, "_NET_WM_STATE", XA_ATOM, 1024);
    present = p.present;
    if (!p.data || p.count == 0)
        return {};
    return parse_window_state(reinterpret_cast<const unsigned long*>(p.data.get()), p.count,
                              XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
                              XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                              XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
}

// The state of the toplevel, or of the client inside it when the toplevel
// (a manager's frame) carries none.
WindowState toplevel_state(Display* display, Window toplevel, InnerWindow& inner) {
    bool present = false;
    const WindowState state = window_state(display, toplevel, present);
    // An empty state on the toplevel is an answer as well, so the inner window is asked only when
    // the property is missing.
    if (present || inner.get() == None)
        return state;
    return window_state(display, inner.get(), present);
}

}  // namespace

// The order of the names is the priority: the second is read only if the first is missing or
// doesn't parse. The outputs are written only after a successful parse, so a caller may try
// another window with the same variables.
bool get_frame_extents(Display* display, Window window, int& left, int& right, int& top,
                       int& bottom) {
    for (const char* name : {"_GTK_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"}) {
        const Property p = read_property(display, window, name, XA_CARDINAL, 4);
        FrameExtents extents;
        if (!parse_frame_extents(reinterpret_cast<const long*>(p.data.get()), p.count, extents))
            continue;
        left = extents.left;
        right = extents.right;
        top = extents.top;
        bottom = extents.bottom;
        capture_trace("[X11] Found %s\n", name);
        return true;
    }
    return false;
}

// Installs no error trap, so a caller whose windows may vanish during the walk needs one in place,
// as measure_window has. With frame F holding A and B, and A holding C, the order is F, A, B, C.
Window find_client_window(Display* display, Window frame) {
    const Atom wm_state = XInternAtom(display, "WM_STATE", True);
    if (wm_state == None)
        return None;  // no manager has ever set it
    // A frame holds a handful of windows; the cap only guards odd trees.
    constexpr int kMaxVisited = 512;
    std::deque<Window> queue{frame};
    for (int visited = 0; !queue.empty() && visited < kMaxVisited; ++visited) {
        const Window window = queue.front();
        queue.pop_front();
        if (has_property(display, window, wm_state))
            return window;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window that can't be queried is skipped; the rest of the queue is still searched.
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            continue;
        for (unsigned int i = 0; i < count; ++i)
            queue.push_back(children[i]);
        if (children != nullptr)
            XFree(children);
    }
    return None;
}

SelectionRect measure_window(Display* display, Window root, Window child,
                             const WindowMargins& margins) {
    // Has to come before the first request, as each step below may meet a window that is already
    // gone.
    XErrorTrap trap(display);
    const Window toplevel = find_toplevel(display, root, child);
    capture_trace("[X11 WindowCapture] Child window: 0x%lx, Toplevel: 0x%lx\n", child, toplevel);
    SelectionRect rect;
    if (!read_geometry(display, root, toplevel, rect)) {
        capture_trace("[ERROR] XGetGeometry failed\n");
        return {};
    }
    InnerWindow inner(display, child, toplevel);
    trim_frame_extents(display, toplevel, inner, rect);
    // Runs after the frame extents, which are trimmed in every state; only the user's margins
    // depend on it.
    if (skips_margins(toplevel_state(display, toplevel, inner))) {
        capture_trace("[X11 WindowCapture] Window is maximized/fullscreen, skipping margin\n");
    } else if (margins_apply(margins)) {
        capture_trace("[X11 WindowCapture] Applying margins: top=%d bottom=%d left=%d right=%d\n",
                      margins.top, margins.bottom, margins.left, margins.right);
        rect = apply_margins(rect, margins);
    }
    // Checked after both trims, since a small window can be used up by them.
    if (!is_valid_capture_size(rect)) {
        capture_trace("[ERROR] Window margins produced an invalid capture size\n");
        return {};
    }
    capture_trace("[X11 WindowCapture] Final: origin=%d,%d size=%dx%d\n", rect.x, rect.y,
                  rect.width, rect.height);
    return rect;
}

// Climbs like find_toplevel but reports failure instead of falling back to the starting window. A
// client C inside frame F takes two passes: C's parent is F, F's parent is the root, so F is
// returned. The root itself has no parent, so the next query fails and gives None.
Window find_root_child(Display* display, Window window) {
    XErrorTrap trap(display);
    Window current = window;
    for (int depth = 0; depth < 64; ++depth) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return None;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return current;
        current = parent;
    }
    return None;
}

namespace {

// XQueryPointer, repeated while the pointer's child is still `gone`: a
// reparenting manager removes the frame of a destroyed window only once it
// has seen the destruction.
bool query_pointer_child(Display* display, Window root, Window gone, Window& child) {
    constexpr int kAttempts = 50;  // 10 ms apart
    for (int attempt = 0;; ++attempt) {
        Window pointer_root = None;
        int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, root, &pointer_root, &child, &root_x, &root_y, &win_x, &win_y,
                           &mask))
            return false;
        // Without a window to wait for, the first answer counts. Otherwise the 50th is taken as it
        // is, after 49 sleeps, about half a second in all.
        if (gone == None || child != gone || attempt + 1 == kAttempts)
            return true;
        g_usleep(10 * 1000);
    }
}

}  // namespace

SelectionRect capture_window_rect(const WindowMargins& margins, Window gone, int scale) {
    Display* raw = XOpenDisplay(nullptr);
    if (raw == nullptr) {
        capture_trace("[ERROR] XOpenDisplay failed\n");
        return {};
    }
    // Closes the connection on every return below; measure_window's trap has ended by then, as its
    // final XSync needs the connection open.
    std::unique_ptr<Display, DisplayCloser> display(raw);
    const int screen = DefaultScreen(raw);
    const Window root = RootWindow(raw, screen);
    Window child = None;
    if (!query_pointer_child(raw, root, gone, child)) {
        capture_trace("[ERROR] XQueryPointer failed\n");
        return {};
    }
    if (child == None) {
        capture_trace("[X11 WindowCapture] Desktop clicked, capturing full screen\n");
        return device_to_screen({0, 0, DisplayWidth(raw, screen), DisplayHeight(raw, screen)},
                                scale);
    }
    const SelectionRect rect = measure_window(raw, root, child, margins);
    // An empty rectangle from a failed measurement is passed on unscaled, so the caller sees it as
    // the failure it is.
    return is_valid_capture_size(rect) ? device_to_screen(rect, scale) : rect;
}
