// The window built ahead of a capture.
//
// Building a window costs tens of milliseconds even with every cache warm:
// each widget's styles are matched, its symbolic icons are rendered from
// their SVG sources (the icon theme keeps only a few dozen of them between
// windows), its fonts measured, and the X windows created. While the user
// drags out the region none of that has to wait for anything, so the next
// capture's window is built then, complete but for its image, and the
// release has only to put the image in and map it.
#include <algorithm>

#include "capture/trace.h"
#include "editor/drawing_style.h"
#include "editor/floating_window.h"
#include "settings/settings.h"

// Last: Xlib's macros clash with names in the headers above.
#include <gdk/gdkx.h>

namespace {

struct Spare {
    FloatingWindow* window = nullptr;  // owns itself, like any window
    GtkWidget* top = nullptr;          // its top-level
    bool shown_off_screen = false;
};

Spare* spare = nullptr;  // at most one; null when none is ready

void (*after_first_frame)() = nullptr;

// Whoever destroys the spare's window, the record goes with it; the window
// object has been deleted by then.
void on_spare_destroyed(GtkWidget* top, gpointer) {
    if (spare != nullptr && spare->top == top) {
        delete spare;
        spare = nullptr;
    }
}

// The spare out of its record, which is freed; its window stays.
FloatingWindow* take_spare() {
    FloatingWindow* fw = spare->window;
    g_signal_handlers_disconnect_by_func(spare->top, reinterpret_cast<gpointer>(on_spare_destroyed),
                                         nullptr);
    delete spare;
    spare = nullptr;
    return fw;
}

// GTK does the rest of a window's first show when the window first becomes
// visible: it revalidates the styles of every widget and renders the theme's
// check and radio indicators from SVG again, 15-20 ms at any screen size.
// Shown once now for an instant, unmanaged and off every screen, the window
// has that behind it when the capture maps it. Hidden again, it is placed as
// a new window is (GTK forgets the position at the unmap).
bool show_once_off_screen(GtkWidget* top) {
    GdkWindow* gdk_window = gtk_widget_get_window(top);
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window))
        return false;  // elsewhere the compositor places windows, and would show it
    gdk_window_set_override_redirect(gdk_window, TRUE);
    // Far left of and above any screen, in the 16 bits of X coordinates.
    const int away = -30000 / std::max(1, gtk_widget_get_scale_factor(top));
    gtk_window_move(GTK_WINDOW(top), away, away);
    gtk_widget_show(top);
    gtk_widget_hide(top);
    gdk_window_set_override_redirect(gdk_window, FALSE);
    return true;
}

// Whether a window built now would copy what the spare copied.
bool copies_still_hold(const FloatingWindow& fw) {
    const Settings& now = *Settings::instance();
    return fw.style == style_from_settings(now) && fw.toolbars_visible == now.toolbars_visible;
}

}  // namespace

void FloatingWindow::prepare_spare() {
    if (spare != nullptr)
        return;
    timing_mark("spare: start");
    // Owns itself; the record is freed by take_spare or on_spare_destroyed.
    auto* fw = new FloatingWindow(nullptr, nullptr, 0, 0, true);
    spare = new Spare{fw, GTK_WIDGET(fw->window)};
    g_signal_connect(spare->top, "destroy", G_CALLBACK(on_spare_destroyed), nullptr);
    spare->shown_off_screen = show_once_off_screen(spare->top);
    timing_mark("spare: built");
}

void FloatingWindow::discard_spare() {
    if (spare == nullptr)
        return;
    gtk_widget_destroy(GTK_WIDGET(take_spare()->window));  // its "destroy" handler deletes it
}

FloatingWindow* FloatingWindow::open_capture(GtkApplication* app, GdkPixbuf* image, int x, int y) {
    if (spare != nullptr && (image == nullptr || !copies_still_hold(*spare->window)))
        discard_spare();
    if (spare == nullptr)
        return new FloatingWindow(app, image, x, y);

    const bool shown_off_screen = spare->shown_off_screen;
    FloatingWindow* fw = take_spare();
    fw->app = app;
    fw->initial_x = x;
    fw->initial_y = y;
    fw->awaiting_capture = false;
    // The same reference a new window takes: history entries are never
    // changed in place.
    fw->push_history(GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(image))));
    fw->request_view_size();
    // The bars were sized when the spare was built, so the window can be
    // placed (and zoomed to fit) before it is mapped, as a new window is
    // at its first allocation.
    fw->apply_initial_position();
    if (shown_off_screen) {
        // GTK sends no move for the position it was given: the X window would
        // be mapped where it was shown, off the screen, and the window
        // manager would place it anew. Nor is it resized before the map: it
        // would be mapped at the size it was shown at, and a window manager
        // that keeps new windows on the screen would push one taller than it
        // is about to become up from the bottom edge, off its region. Its
        // natural size is the least it becomes, so mapped at that it is
        // never pushed.
        int placed_x = 0;
        int placed_y = 0;
        gtk_window_get_position(fw->window, &placed_x, &placed_y);
        GtkRequisition natural;
        gtk_widget_get_preferred_size(GTK_WIDGET(fw->window), nullptr, &natural);
        gdk_window_move_resize(gtk_widget_get_window(GTK_WIDGET(fw->window)), placed_x, placed_y,
                               natural.width, natural.height);
    }
    if (app != nullptr)
        gtk_application_add_window(app, fw->window);
    gtk_widget_show(GTK_WIDGET(fw->window));
    timing_mark("window: shown (spare)");
    fw->present_contents();
    return fw;
}

void FloatingWindow::set_after_first_frame(void (*work)()) {
    after_first_frame = work;
}

void FloatingWindow::schedule_after_first_frame() {
    if (after_first_frame == nullptr)
        return;
    // Below the frame clock's priority: the frame's own requests reach the
    // server first.
    g_idle_add(
        +[](gpointer) {
            if (after_first_frame != nullptr)
                after_first_frame();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}
