// Helpers for tests that open real annotation windows.
#include "support/window_support.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "app/application.h"

namespace vxtest {

void register_program_icons() {
    if (GtkIconTheme* theme = gtk_icon_theme_get_default())
        add_icon_resource_paths(theme);
}

// Dispatches whatever is ready without blocking, then sleeps 2 ms so that waiting does not spin.
// GLib's monotonic clock counts microseconds, hence the factor: 20 ms becomes 20000. Zero or less
// dispatches nothing.
void pump_for(int ms) {
    const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
    while (g_get_monotonic_time() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

// The condition is tested before the deadline, so one that already holds returns true at once,
// without dispatching events, even with a timeout of 0.
bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    while (!done()) {
        if (g_get_monotonic_time() >= end)
            return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
    return true;
}

GdkPixbuf* make_image(int width, int height) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // Rows may be padded, so the offset of a row comes from the stride and not from width * 3.
    const int stride = gdk_pixbuf_get_rowstride(image);
    guchar* pixels = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            // Red runs from 0 at the left to 255 at the right: a width of 3 gives 0, 127, 255. A
            // width of 1 would divide by zero, so the divisor is then 1. Green does the same from
            // top to bottom.
            p[0] = static_cast<guchar>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<guchar>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = 128;
        }
    }
    return image;
}

GdkPixbuf* edited_copy(const GdkPixbuf* image, GdkRectangle area, guint32 rgba) {
    // FALSE means that no colour is turned transparent, so the copy starts out fully opaque. The
    // source image is left unchanged.
    GdkPixbuf* copy = gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0);
    // The sub-pixbuf shares its pixels with the copy, so filling it edits the copy in place, and
    // dropping it afterwards releases only the view. The area must lie wholly inside the image.
    GdkPixbuf* block = gdk_pixbuf_new_subpixbuf(copy, area.x, area.y, area.width, area.height);
    gdk_pixbuf_fill(block, rgba);
    g_object_unref(block);
    return copy;
}

// Returns false, leaving x and y untouched, while the widget has no GDK window or when the display
// is not X11.
bool root_origin(GtkWidget* widget, int* x, int* y) {
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window))
        return false;
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    int wx = 0;
    int wy = 0;
    // A widget without a window of its own is placed inside its parent's.
    if (!gtk_widget_get_has_window(widget)) {
        wx = allocation.x;
        wy = allocation.y;
    }
    // Asked of GDK rather than of the X server through the window's XID:
    // taking the XID of a child window would make it native, which changes
    // how it draws (and GDK leaks the native part it makes).
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(gdk_window, &ox, &oy);
    *x = ox + wx;
    *y = oy + wy;
    return true;
}

// Waits first for mapping and then for a steady position. Each phase has its own timeout, so the
// whole call can take about twice timeout_ms.
bool wait_until_placed(GtkWindow* window, int timeout_ms) {
    if (!pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, timeout_ms))
        return false;
    // The manager may move the frame after mapping; wait for three quiet reads.
    int last_x = -100000;
    // The starting values match no real position, so the first read only sets the reference. Three
    // equal reads must follow, which makes four rounds of 50 ms the shortest wait; any move sets
    // the count back to zero.
    int last_y = -100000;
    int quiet = 0;
    const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    while (quiet < 3 && g_get_monotonic_time() < end) {
        pump_for(50);
        int x = 0;
        int y = 0;
        root_origin(GTK_WIDGET(window), &x, &y);
        quiet = (x == last_x && y == last_y) ? quiet + 1 : 0;
        last_x = x;
        last_y = y;
    }
    return quiet >= 3;
}

// Blocks until xdotool exits. The main loop does not run meanwhile, so the key events stay queued
// until the caller pumps it.
bool xtest_key(const std::string& keys) {
    // Requests still buffered here must reach the X server before another process sends keys to
    // it.
    gdk_display_flush(gdk_display_get_default());
    gchar* argv[] = {const_cast<gchar*>("xdotool"),    const_cast<gchar*>("key"),
                     const_cast<gchar*>("--delay"),    const_cast<gchar*>("20"),
                     const_cast<gchar*>(keys.c_str()), nullptr};
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr))
        return false;
    // A non-zero exit status or death by a signal counts as failure, just like a failed start.
    return g_spawn_check_wait_status(status, nullptr);
}

namespace {

// Key events this process has dispatched, counted after GTK handled them.
struct KeyCounts {
    long presses = 0;
    long releases = 0;
};
// These totals only grow; press_keys() compares them with a snapshot instead of resetting them.
KeyCounts g_key_counts;
// Points to the caller's vector while press_keys() runs and is null otherwise, so key presses at
// other times are counted but not recorded.
std::vector<guint>* g_pressed = nullptr;

// Takes the place of GTK's own event handler, so it must hand every event to gtk_main_do_event(),
// or widgets would receive none. Counting comes after that call, so a counted press has been fully
// handled.
void count_key_events(GdkEvent* event, gpointer) {
    const GdkEventType type = event->type;
    const guint keyval = type == GDK_KEY_PRESS ? event->key.keyval : 0;
    gtk_main_do_event(event);  // may end with the event's window
    if (type == GDK_KEY_PRESS) {
        ++g_key_counts.presses;
        if (g_pressed != nullptr)
            g_pressed->push_back(keyval);
    } else if (type == GDK_KEY_RELEASE) {
        ++g_key_counts.releases;
    }
}

}  // namespace

bool press_keys(const std::string& keys, std::vector<guint>* pressed, int timeout_ms) {
    // The static initialiser installs the handler once per process, on the first call.
    static const bool installed = [] {
        gdk_event_handler_set(count_key_events, nullptr, nullptr);
        return true;
    }();
    (void)installed;
    // The snapshot must come before the keys are sent, so that only later events count.
    const KeyCounts before = g_key_counts;
    if (pressed != nullptr)
        pressed->clear();
    g_pressed = pressed;
    // "ctrl+plus" makes two presses and two releases: after two presses and one release this still
    // waits. Without the test for at least one press, 0 >= 0 would end the wait before the first
    // event arrived.
    const auto all_released = [&] {
        const long presses = g_key_counts.presses - before.presses;
        return presses > 0 && g_key_counts.releases - before.releases >= presses;
    };
    const bool handled = xtest_key(keys) && pump_until(all_released, timeout_ms);
    // Cleared before returning, since the caller's vector may not outlive the call and later
    // events would still be written to it.
    g_pressed = nullptr;
    return handled;
}

bool has_net_wm_state(GtkWindow* window, const char* state_atom) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr)
        return false;
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom wanted = XInternAtom(display, state_atom, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 64 atoms are read. A property that is not
    // set still returns Success, but with type None, which the check below turns into "not found".
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk_window), property, 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success)
        return false;
    bool found = false;
    if (data != nullptr && type == XA_ATOM && format == 32) {
        // Xlib hands out items of format 32 as C longs, even where a long has 64 bits, so the data
        // can be read as an array of Atom.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            found = found || atoms[i] == wanted;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

// Looks only at the direct children of the menu, not into submenus, and returns the first match.
// The item still belongs to the menu; only the list is freed here.
GtkWidget* menu_item_labelled(GtkWidget* menu, const char* label) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* found = nullptr;
    for (GList* l = children; l != nullptr && found == nullptr; l = l->next) {
        if (GTK_IS_MENU_ITEM(l->data) &&
            g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), label) == 0)
            found = GTK_WIDGET(l->data);
    }
    g_list_free(children);
    return found;
}

}  // namespace vxtest
