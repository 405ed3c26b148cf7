// The X11 selection overlay: construction, drawing, pointer and key input.
#include "capture/selection_overlay.h"

#include <gdk/gdkx.h>

#include <utility>

#include "capture/geometry.h"
#include "capture/screen_picture.h"
#include "capture/trace.h"
#include "capture/window_geometry.h"
#include "capture/x11_monitors.h"
#include "settings/settings.h"

namespace {

void (*after_first_paint)() = nullptr;

gboolean run_after_first_paint(gpointer) {
    // The frame is on its way to the server before the work starts.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_flush(display);
    if (after_first_paint != nullptr)
        after_first_paint();
    return G_SOURCE_REMOVE;
}

gboolean on_draw_adapter(GtkWidget* widget, cairo_t* cr, gpointer self) {
    const gboolean handled = static_cast<SelectionOverlay*>(self)->on_draw(cr);
    static GQuark painted = g_quark_from_static_string("vellumix-overlay-painted");
    if (g_object_get_qdata(G_OBJECT(widget), painted) == nullptr) {
        timing_mark("overlay: first frame drawn");
        g_object_set_qdata(G_OBJECT(widget), painted, GINT_TO_POINTER(1));
        // From the second frame on the selection is painted over the picture,
        // which must reach the screen in one piece.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_set_double_buffered(gtk_widget_get_toplevel(widget), TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (after_first_paint != nullptr)
            g_idle_add(run_after_first_paint, nullptr);
    }
    return handled;
}

gboolean on_configure_adapter(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    static_cast<SelectionOverlay*>(self)->set_origin(event->x, event->y);
    return FALSE;
}

gboolean on_button_press_adapter(GtkWidget*, GdkEventButton* event, gpointer self) {
    return static_cast<SelectionOverlay*>(self)->handle_button_press(event);
}

gboolean on_button_release_adapter(GtkWidget*, GdkEventButton* event, gpointer self) {
    return static_cast<SelectionOverlay*>(self)->handle_button_release(event);
}

gboolean on_motion_adapter(GtkWidget*, GdkEventMotion* event, gpointer self) {
    return static_cast<SelectionOverlay*>(self)->handle_motion(event);
}

gboolean on_key_press_adapter(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<SelectionOverlay*>(self)->handle_key_press(event);
}

void run_pending_events() {
    while (gtk_events_pending())
        gtk_main_iteration();
}

// True when the one monitor is the whole screen: a full-screen window then
// covers everything. Managers put a full-screen window on one monitor only
// (few support _NET_WM_FULLSCREEN_MONITORS), so with several monitors, or one
// smaller than the screen, the overlay is placed over the screen instead.
bool one_monitor_is_the_screen(const std::vector<SelectionRect>& monitors, int screen_width,
                               int screen_height) {
    return monitors.size() == 1 && monitors[0].x == 0 && monitors[0].y == 0 &&
           monitors[0].width == screen_width && monitors[0].height == screen_height;
}

// The server's list, or GDK's when the server has none to give.
std::vector<SelectionRect> screen_monitors(GdkWindow* root) {
    std::vector<SelectionRect> monitors =
        x11_monitors(root != nullptr ? gdk_window_get_scale_factor(root) : 1);
    GdkDisplay* display = gdk_display_get_default();
    if (!monitors.empty() || display == nullptr)
        return monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        monitors.push_back({area.x, area.y, area.width, area.height});
    }
    return monitors;
}

WindowMargins margins_from_settings() {
    const Settings* settings = Settings::instance();
    return {settings->window_margin_top, settings->window_margin_bottom,
            settings->window_margin_left, settings->window_margin_right};
}

}  // namespace

SelectionOverlay::SelectionOverlay(GtkApplication* app_, Callback callback_,
                                   CancelCallback on_cancel)
    : app(app_), callback(std::move(callback_)), cancel_callback(std::move(on_cancel)) {
    GdkWindow* root = gdk_get_default_root_window();
    const int screen_width = root != nullptr ? gdk_window_get_width(root) : 0;
    const int screen_height = root != nullptr ? gdk_window_get_height(root) : 0;

    // Asked before the picture is taken: the copy is queued on the server,
    // and a question behind it would wait for the whole copy. (The first
    // overlay's picture, taken at the start, has had time to be copied.)
    monitors = screen_monitors(root);
    timing_mark("overlay: monitors");
    // Taken before the window exists, so it shows the desktop alone.
    if (!screen_is_composited()) {
        picture = screen_picture_taken_ahead(root);
        if (picture == nullptr)
            picture = take_screen_picture(root);
    }
    discard_screen_picture_ahead();
    timing_mark("overlay: screen picture");

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    const bool fullscreen = one_monitor_is_the_screen(monitors, screen_width, screen_height);
    if (fullscreen) {
        gtk_window_fullscreen(GTK_WINDOW(window));
    } else {
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    }
    gtk_widget_set_app_paintable(window, TRUE);
    // The first frame is one paint of the picture: drawn straight onto the
    // window it costs the server one copy of the screen instead of two (into
    // a buffer, then the buffer onto the window) and shows the same.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(window, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    // Over a picture nothing is transparent, and a window of the screen's
    // own depth takes the picture as a plain copy.
    if (rgba != nullptr && picture == nullptr)
        gtk_widget_set_visual(window, rgba);
    if (app != nullptr)
        gtk_application_add_window(app, GTK_WINDOW(window));
    // Forget the widgets whenever the window goes, whoever destroys it.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* overlay = static_cast<SelectionOverlay*>(self);
                         overlay->window = nullptr;
                         overlay->drawing_area = nullptr;
                     }),
                     this);

    drawing_area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), drawing_area);
    gtk_widget_set_size_request(drawing_area, screen_width, screen_height);
    gtk_widget_show_all(window);
    timing_mark("overlay: shown");
    // A manager may place a new window on the pointer's monitor whatever its
    // position hint says; a move of a mapped window is honoured.
    if (!fullscreen)
        gtk_window_move(GTK_WINDOW(window), 0, 0);
    connect_signals();
}

void SelectionOverlay::set_after_first_paint(void (*work)()) {
    after_first_paint = work;
}

SelectionOverlay::~SelectionOverlay() {
    if (prime_id != 0)
        g_source_remove(prime_id);
    if (window != nullptr)
        gtk_widget_destroy(window);
}

void SelectionOverlay::connect_signals() {
    g_signal_connect(drawing_area, "draw", G_CALLBACK(on_draw_adapter), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure_adapter), this);
    gtk_widget_add_events(
        drawing_area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(drawing_area, "button-press-event", G_CALLBACK(on_button_press_adapter), this);
    g_signal_connect(drawing_area, "button-release-event", G_CALLBACK(on_button_release_adapter),
                     this);
    g_signal_connect(drawing_area, "motion-notify-event", G_CALLBACK(on_motion_adapter), this);
    gtk_widget_add_events(window, GDK_KEY_PRESS_MASK);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press_adapter), this);
    // The window manager's close (Alt+F4) must not leave the capture waiting
    // for an outcome with no window: it ends the capture as Esc does.
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                         static_cast<SelectionOverlay*>(self)->cancel();
                         return TRUE;
                     }),
                     this);
}

void SelectionOverlay::start() {
    hidden = false;
    if (window == nullptr)
        return;
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
    if (GdkWindow* gdk_window = gtk_widget_get_window(window)) {
        if (GdkCursor* cursor = gdk_cursor_new_from_name(gdk_display_get_default(), "crosshair")) {
            gdk_window_set_cursor(gdk_window, cursor);
            g_object_unref(cursor);
        }
    }
    gtk_widget_queue_draw(window);
    gtk_widget_queue_draw(drawing_area);
    prime_after_frame = true;
}

void SelectionOverlay::prime_label_font() {
    // The first text laid out loads the fonts (tens of milliseconds): done
    // once the overlay is on the screen, not at the first pointer motion of
    // the drag, nor while the first frame waits for its expose.
    prime_after_frame = false;
    if (prime_id != 0)
        return;
    prime_id = g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer self) {
            auto* overlay = static_cast<SelectionOverlay*>(self);
            overlay->prime_id = 0;
            if (overlay->drawing_area != nullptr && !overlay->hidden) {
                if (GdkDisplay* display = gdk_display_get_default())
                    gdk_display_flush(display);  // the frame first
                SelectionRect box;
                overlay->size_label_layout({0, 0, 0, 0}, box);
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void SelectionOverlay::hide_overlay() {
    hidden = true;
    if (window != nullptr)
        gtk_widget_destroy(window);
}

void SelectionOverlay::take_off_screen() {
    hidden = true;
    selecting = false;
    if (window != nullptr)
        gtk_widget_destroy(window);
    run_pending_events();
}

void SelectionOverlay::report(const SelectionRect& rect) {
    // Moved out first: the receiver may end this overlay's life.
    Callback receiver = std::move(callback);
    callback = nullptr;
    if (receiver)
        receiver(rect);
}

unsigned long SelectionOverlay::overlay_root_child() const {
    GdkWindow* gdk_window = window != nullptr ? gtk_widget_get_window(window) : nullptr;
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window))
        return None;
    return find_root_child(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window));
}

bool SelectionOverlay::other_windows_open() const {
    if (app == nullptr)
        return false;
    for (GList* item = gtk_application_get_windows(app); item != nullptr; item = item->next) {
        if (item->data != static_cast<gpointer>(window))
            return true;
    }
    return false;
}

gboolean SelectionOverlay::handle_button_press(GdkEventButton* event) {
    if (event->button != 1)
        return FALSE;
    selecting = true;
    start_x = end_x = static_cast<int>(event->x_root);
    start_y = end_y = static_cast<int>(event->y_root);
    return TRUE;
}

gboolean SelectionOverlay::handle_motion(GdkEventMotion* event) {
    if (!selecting)
        return FALSE;
    end_x = static_cast<int>(event->x_root);
    end_y = static_cast<int>(event->y_root);
    queue_selection_redraw();
    return TRUE;
}

gboolean SelectionOverlay::handle_button_release(GdkEventButton*) {
    if (!selecting)
        return FALSE;
    timing_mark("release handled");
    selecting = false;
    const SelectionRect rect = normalized_selection(start_x, start_y, end_x, end_y);
    if (is_tiny_selection(rect.width, rect.height)) {
        capture_trace("[INFO] Tiny selection \u2192 window capture\n");
        capture_window_under_cursor();
        return TRUE;
    }
    take_off_screen();
    timing_mark("overlay destroyed");
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr)
        gdk_display_sync(display);
    timing_mark("overlay gone (server synced)");
    // Freeing a screen-sized pixmap keeps the server busy for milliseconds
    // at 4K; sent now, it is done while the grab waits out its delay.
    picture.reset();
    if (display != nullptr)
        gdk_display_flush(display);
    report(rect);
    return TRUE;
}

gboolean SelectionOverlay::handle_key_press(GdkEventKey* event) {
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
        take_off_screen();
        report({0, 0, -1, -1});
        return TRUE;
    }
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    cancel();
    return TRUE;
}

void SelectionOverlay::cancel() {
    // Quitting would also close annotation windows of earlier captures and
    // lose their edits; with any of them open only this capture ends.
    const bool keep_application = app == nullptr || other_windows_open();
    take_off_screen();
    if (!keep_application) {
        g_application_quit(G_APPLICATION(app));
        return;
    }
    CancelCallback cancel = std::move(cancel_callback);
    cancel_callback = nullptr;
    callback = nullptr;
    if (cancel)
        cancel();
}

void SelectionOverlay::capture_window_under_cursor() {
    capture_trace("[X11 WindowCapture] Start\n");
    const Window gone = overlay_root_child();
    if (window != nullptr)
        take_off_screen();
    GdkWindow* root = gdk_get_default_root_window();
    const int scale = root != nullptr ? gdk_window_get_scale_factor(root) : 1;
    report(capture_window_rect(margins_from_settings(), gone, scale));
}
