// The portal backend's selection surface: the still picture full screen on
// every monitor, a drag with the rest dimmed, click, Enter and Esc.
#include <gdk/gdk.h>

#include <algorithm>
#include <cstdlib>

#include "capture/geometry.h"
#include "capture/portal_screen_capture.h"
#include "capture/trace.h"

namespace {

// Puts one undecorated window per monitor view over the desktop, each painting its part of one
// shared picture, and turns pointer and key input into a single CaptureResult. show_selection_ui()
// builds the windows in surfaces; the signal handlers find theirs through surface_of() and share
// one drag, kept in picture pixels, so that all monitors draw the same rectangle. A release or
// double-click goes through finish_selection(), which crops the picture. Each ending runs
// cleanup_selection_ui() before complete(), so whatever the result needs from the picture or the
// views is taken before the cleanup.
std::vector<MonitorRect> display_monitors(GdkDisplay* display) {
    std::vector<MonitorRect> monitors;
    if (display == nullptr)
        return monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        monitors.push_back({r.x, r.y, r.width, r.height});
    }
    return monitors;
}

// sway dismisses the popups of the other windows when the selection surface
// comes up, and its wlroots takes a dismissed popup's role away at once: a
// tooltip of the annotation window that GTK draws once more after that is a
// protocol error, which ends the whole process, open edits included. With a
// menu of the annotation window up, GTK went on handing the keys meant for
// the surface to that window: Esc closed it and left the surface up.
// Closed here, tooltips and menus are gone, in request order, before the
// surface exists.
void close_popups() {
    GList* toplevels = gtk_window_list_toplevels();  // a list of borrowed windows
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        // A menu sits as the child of a toplevel of its own, so it is recognised by that child. It
        // is cancelled rather than hidden, which also makes the menu shell give up its input grab.
        if (gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP)
            gtk_widget_hide(GTK_WIDGET(window));
        else if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window)); GTK_IS_MENU(child))
            gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    }
    g_list_free(toplevels);
}

}  // namespace

// Matches the window as well as the area, since "destroy" arrives with the window and the drawing
// and pointer signals with the area. The pointer leads into surfaces and is good only until that
// vector changes; null means the widget is not, or no longer, a selection surface.
const PortalScreenCapture::SelectionSurface* PortalScreenCapture::surface_of(
    GtkWidget* widget) const {
    for (const SelectionSurface& s : surfaces) {
        if (s.window == widget || s.area == widget)
            return &s;
    }
    return nullptr;
}

// The selection windows are in the application's list too, because show_selection_ui() adds them,
// so they are told apart through surface_of(). The answer depends on surfaces still being filled.
// The list belongs to the application and is not freed here.
bool PortalScreenCapture::other_windows_open() const {
    if (app == nullptr)
        return false;
    for (GList* item = gtk_application_get_windows(app); item != nullptr; item = item->next) {
        if (surface_of(GTK_WIDGET(item->data)) == nullptr)
            return true;
    }
    return false;
}

// Keeps the image as the member screenshot, from which the later crop is cut, and a cairo copy of
// it for painting. All windows are created and listed first and shown in a second loop.
void PortalScreenCapture::show_selection_ui(GdkPixbuf* image) {
    capture_trace("[Portal] Showing selection UI\n");
    screenshot.reset(image);
    screenshot_surface.reset(gdk_cairo_surface_create_from_pixbuf(image, 1, nullptr));
    selecting = false;
    selecting_area = nullptr;

    close_popups();
    GdkDisplay* display = gdk_display_get_default();
    const std::vector<MonitorRect> monitors = display_monitors(display);
    const std::vector<MonitorView> views =
        monitor_views(monitors, gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image));
    for (size_t i = 0; i < views.size(); ++i) {
        SelectionSurface s;
        s.view = views[i];
        s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(s.window), FALSE);
        gtk_widget_set_app_paintable(s.window, TRUE);
        // Views and monitors share an index only when there is one view for each monitor. With any
        // other count the index would name the wrong monitor, so the window manager chooses the
        // place.
        if (monitors.size() == views.size() && display != nullptr)
            gtk_window_fullscreen_on_monitor(
                GTK_WINDOW(s.window), gdk_display_get_default_screen(display), static_cast<int>(i));
        else
            gtk_window_fullscreen(GTK_WINDOW(s.window));
        if (app != nullptr)
            gtk_window_set_application(GTK_WINDOW(s.window), app);

        s.area = gtk_drawing_area_new();
        gtk_widget_set_size_request(s.area, s.view.monitor.width, s.view.monitor.height);
        gtk_container_add(GTK_CONTAINER(s.window), s.area);
        gtk_widget_add_events(
            s.area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        gtk_widget_add_events(s.window, GDK_KEY_PRESS_MASK);
        g_signal_connect(s.area, "draw", G_CALLBACK(&PortalScreenCapture::on_draw), this);
        g_signal_connect(s.area, "button-press-event",
                         G_CALLBACK(&PortalScreenCapture::on_button_press), this);
        g_signal_connect(s.area, "button-release-event",
                         G_CALLBACK(&PortalScreenCapture::on_button_release), this);
        g_signal_connect(s.area, "motion-notify-event", G_CALLBACK(&PortalScreenCapture::on_motion),
                         this);
        g_signal_connect(s.window, "key-press-event",
                         G_CALLBACK(&PortalScreenCapture::on_key_press), this);
        g_signal_connect(s.window, "destroy", G_CALLBACK(&PortalScreenCapture::on_window_destroy),
                         this);
        surfaces.push_back(s);
    }
    // Showing can already emit signals whose handlers call surface_of(), so every surface is in
    // the list by now and the vector no longer grows.
    for (SelectionSurface& s : surfaces) {
        gtk_widget_show_all(s.window);
        gtk_window_present(GTK_WINDOW(s.window));
        // The GdkWindow that carries the cursor exists only once the widget is realized, hence
        // after the show.
        if (GdkWindow* gdk_window = gtk_widget_get_window(s.window)) {
            if (GdkCursor* cursor = gdk_cursor_new_from_name(display, "crosshair")) {
                gdk_window_set_cursor(gdk_window, cursor);
                g_object_unref(cursor);
            }
        }
    }
}

// Destroying a window runs on_window_destroy() at once. With the list swapped out, that handler
// finds nothing to erase and does not report a second outcome, and the loop walks a vector nobody
// else changes.
void PortalScreenCapture::cleanup_selection_ui() {
    std::vector<SelectionSurface> gone;
    gone.swap(surfaces);
    for (SelectionSurface& s : gone)
        gtk_widget_destroy(s.window);
    selecting = false;
    selecting_area = nullptr;
    screenshot_surface.reset();
    screenshot.reset();
}

void PortalScreenCapture::on_window_destroy(GtkWidget* widget, gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    // cleanup_selection_ui() empties the list before it destroys, so only a
    // window closed by someone else is still found here.
    const SelectionSurface* s = self->surface_of(widget);
    if (s == nullptr)
        return;
    // A drag that began on the closed window could get no more motion, because on_motion() listens
    // to selecting_area alone. This comes before the erase, after which s no longer points at this
    // surface.
    if (self->selecting_area == s->area) {
        self->selecting = false;
        self->selecting_area = nullptr;
    }
    // The distance from the start of the array is the index of s. With two surfaces open, closing
    // one leaves the other usable; closing the last one ends the capture as a failure.
    self->surfaces.erase(self->surfaces.begin() + (s - self->surfaces.data()));
    if (!self->surfaces.empty())
        return;
    g_printerr("PortalScreenCapture: Selection window closed\n");
    self->cleanup_selection_ui();
    self->complete({nullptr, 0, 0, false});
}

gboolean PortalScreenCapture::on_draw(GtkWidget* widget, cairo_t* cr, gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    const SelectionSurface* s = self->surface_of(widget);
    if (s == nullptr || !self->screenshot)
        return FALSE;
    const MonitorView& v = s->view;
    // Picture pixels in, so that on a scaled output each of them lands on
    // one device pixel and the picture stays sharp.
    cairo_save(cr);
    // A picture pixel p lands at (p - origin) / scale. With origin_x 3840 and scale_x 2, picture
    // column 3940 is drawn at (3940 - 3840) / 2 = 50 in the widget.
    cairo_scale(cr, 1.0 / v.scale_x, 1.0 / v.scale_y);
    cairo_translate(cr, -v.origin_x, -v.origin_y);
    cairo_set_source_surface(cr, self->screenshot_surface.get(), 0, 0);
    cairo_paint(cr);
    // Every monitor dims what lies outside the selection, not only the one
    // the drag began on.
    if (self->selecting) {
        const int W = gdk_pixbuf_get_width(self->screenshot.get());
        const int H = gdk_pixbuf_get_height(self->screenshot.get());
        const SelectionRect r =
            normalized_selection(self->start_x, self->start_y, self->end_x, self->end_y);
        // Four bands surround the selection without overlapping, so one fill dims each pixel once.
        // In a 1000x800 picture with a 300x400 selection at 100,200, they are 1000x200 above,
        // 1000x200 from y 600, 100x400 at the left and 600x400 from x 400.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        cairo_rectangle(cr, 0, 0, W, r.y);
        cairo_rectangle(cr, 0, r.y + r.height, W, H - r.y - r.height);
        cairo_rectangle(cr, 0, r.y, r.x, r.height);
        cairo_rectangle(cr, r.x + r.width, r.y, W - r.x - r.width, r.height);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 133 / 255.0, 153 / 255.0, 0, 0.8);
        // The width is given in picture pixels; multiplied by the scale, the outline is 2 logical
        // pixels wide on each monitor.
        cairo_set_line_width(cr, 2.0 * v.scale_x);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    return FALSE;
}

// Expects end_x and end_y to hold the new corner already. The old corner counts as well, so that a
// shrinking selection gets its former area dimmed again.
void PortalScreenCapture::queue_selection_redraw(int old_end_x, int old_end_y) {
    // Only the span between the old and the new corner changes, plus the
    // outline around it.
    const int left = std::min({start_x, end_x, old_end_x});
    const int top = std::min({start_y, end_y, old_end_y});
    const int right = std::max({start_x, end_x, old_end_x});
    const int bottom = std::max({start_y, end_y, old_end_y});
    for (const SelectionSurface& s : surfaces) {
        const MonitorView& v = s.view;
        // Half of the outline, 1 logical pixel, lies outside the rectangle, and the cast drops
        // fractions; the margins cover both. At scale 2 and origin 0, a span from 101 to 201 gives
        // x0 = 50 - 3 = 47 and x1 = 100 + 4 = 104.
        const int x0 = static_cast<int>((left - v.origin_x) / v.scale_x) - 3;
        const int y0 = static_cast<int>((top - v.origin_y) / v.scale_y) - 3;
        const int x1 = static_cast<int>((right - v.origin_x) / v.scale_x) + 4;
        const int y1 = static_cast<int>((bottom - v.origin_y) / v.scale_y) + 4;
        if (x1 > 0 && y1 > 0 && x0 < v.monitor.width && y0 < v.monitor.height)
            gtk_widget_queue_draw_area(s.area, x0, y0, x1 - x0, y1 - y0);
    }
}

gboolean PortalScreenCapture::on_motion(GtkWidget* widget, GdkEventMotion* event,
                                        gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    const SelectionSurface* s = self->surface_of(widget);
    if (!self->selecting || s == nullptr || widget != self->selecting_area)
        return FALSE;
    // Saved before view_to_image() overwrites the corner, since the redraw needs both positions.
    const int old_x = self->end_x, old_y = self->end_y;
    view_to_image(s->view, event->x, event->y, &self->end_x, &self->end_y);
    self->queue_selection_redraw(old_x, old_y);
    return TRUE;
}

gboolean PortalScreenCapture::on_button_press(GtkWidget* widget, GdkEventButton* event,
                                              gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    const SelectionSurface* s = self->surface_of(widget);
    if (event->button != 1 || s == nullptr)
        return FALSE;
    // GDK sends this event in addition to the plain presses. finish_selection() destroys the
    // surfaces, so s and widget must not be used after it.
    if (event->type == GDK_2BUTTON_PRESS) {
        capture_trace("[Portal] Double-click detected - capturing full screen\n");
        if (self->screenshot)
            self->finish_selection(0, 0, gdk_pixbuf_get_width(self->screenshot.get()),
                                   gdk_pixbuf_get_height(self->screenshot.get()));
        return TRUE;
    }
    self->selecting = true;
    self->selecting_area = widget;
    view_to_image(s->view, event->x, event->y, &self->start_x, &self->start_y);
    self->end_x = self->start_x;
    self->end_y = self->start_y;
    // The dimming appears over whole monitors at once, so the narrower queue_selection_redraw()
    // would not be enough here.
    for (const SelectionSurface& other : self->surfaces)
        gtk_widget_queue_draw(other.area);
    return TRUE;
}

gboolean PortalScreenCapture::on_button_release(GtkWidget* widget, GdkEventButton*,
                                                gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    const SelectionSurface* s = self->surface_of(widget);
    if (!self->selecting || s == nullptr)
        return FALSE;
    self->selecting = false;
    SelectionRect r = normalized_selection(self->start_x, self->start_y, self->end_x, self->end_y);
    // A click takes the whole picture. The threshold is the overlay's, in
    // the logical pixels the pointer moved.
    const bool tiny = is_tiny_selection(static_cast<int>(r.width / s->view.scale_x),
                                        static_cast<int>(r.height / s->view.scale_y));
    if (tiny && self->screenshot)
        r = {0, 0, gdk_pixbuf_get_width(self->screenshot.get()),
             gdk_pixbuf_get_height(self->screenshot.get())};
    self->finish_selection(r.x, r.y, r.width, r.height);
    return TRUE;
}

// Enter reports success without a picture, Esc reports failure; a receiver has to check the pixbuf
// even when success is true. Other keys are left to GTK.
gboolean PortalScreenCapture::on_key_press(GtkWidget*, GdkEventKey* event, gpointer user_data) {
    auto* self = static_cast<PortalScreenCapture*>(user_data);
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
        self->cleanup_selection_ui();
        self->complete({nullptr, 0, 0, true});
        return TRUE;
    }
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    // Quitting would also close annotation windows of earlier captures and
    // lose their edits; with any of them open only this capture ends.
    const bool quit = self->app != nullptr && !self->other_windows_open();
    GtkApplication* app = self->app;
    self->cleanup_selection_ui();
    // The quit takes effect when control returns to the main loop, so complete() below still runs.
    if (quit)
        g_application_quit(G_APPLICATION(app));
    self->complete({nullptr, 0, 0, false});
    return TRUE;
}

void PortalScreenCapture::finish_selection(int x, int y, int width, int height) {
    capture_trace("[Portal] Selection finished: %d,%d %dx%d\n", x, y, width, height);
    CaptureResult result;
    // An empty size or a missing picture leaves the result at its defaults, a null pixbuf and
    // success false, and the capture still ends through complete().
    if (width > 0 && height > 0 && screenshot) {
        const SelectionRect r =
            clamp_to_image(x, y, width, height, gdk_pixbuf_get_width(screenshot.get()),
                           gdk_pixbuf_get_height(screenshot.get()));
        if (r.width > 0 && r.height > 0) {
            // The sub-pixbuf shares the screenshot's pixels; the copy made for the result has its
            // own and does not keep the full picture in memory.
            g_autoptr(GdkPixbuf) view =
                gdk_pixbuf_new_subpixbuf(screenshot.get(), r.x, r.y, r.width, r.height);
            std::vector<MonitorView> views;
            for (const SelectionSurface& s : surfaces)
                views.push_back(s.view);
            int layout_x = r.x, layout_y = r.y;
            image_to_layout(views, r.x, r.y, &layout_x, &layout_y);
            result = {GObjectPtr<GdkPixbuf>(gdk_pixbuf_copy(view)), layout_x, layout_y, true};
        }
    }
    // The surfaces are gone before the callback runs, so nothing it opens is covered by them. The
    // result was built from surfaces and screenshot, both emptied here.
    cleanup_selection_ui();
    complete(std::move(result));
}
