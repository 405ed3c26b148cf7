// The X11 selection overlay: a borderless window over the whole X screen (all
// monitors), transparent over the live desktop where a compositing manager
// runs and showing a picture of the desktop where none does, on which the
// user drags out a region, clicks a window, presses Enter to browse or Esc
// to leave.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "app/owned.h"
#include "capture/screen_capture.h"

class SelectionOverlay {
public:
    using Callback = std::function<void(const SelectionRect&)>;
    using CancelCallback = std::function<void()>;

    // Builds the window and shows it. `callback` receives the one outcome;
    // `on_cancel` is called instead when Esc ends the capture while other
    // windows of `app` stay open (or there is no application to quit).
    SelectionOverlay(GtkApplication* app, Callback callback, CancelCallback on_cancel = {});
    ~SelectionOverlay();
    SelectionOverlay(const SelectionOverlay&) = delete;
    SelectionOverlay& operator=(const SelectionOverlay&) = delete;

    // Presents the overlay, sets the crosshair cursor and redraws.
    void start();
    // Takes the overlay off the screen without reporting anything.
    void hide_overlay();

    gboolean on_draw(cairo_t* cr);
    gboolean handle_button_press(GdkEventButton* event);
    gboolean handle_motion(GdkEventMotion* event);
    gboolean handle_button_release(GdkEventButton* event);
    gboolean handle_key_press(GdkEventKey* event);
    // Reports the window under the pointer (trimmed), the full screen over
    // the bare desktop, or { 0, 0, 0, 0 } on failure.
    void capture_window_under_cursor();

    // Where the window's top-left corner lies on the screen; a move repaints,
    // as everything is drawn in screen coordinates.
    void set_origin(int x, int y);
    // Whether the overlay paints a picture of the desktop (no compositor).
    bool shows_picture() const { return picture != nullptr; }

    // The overlay's top-level window; null once it has left the screen.
    GtkWidget* get_window() const { return window; }

    // Work run once the main loop is idle after an overlay's first frame:
    // what the next step would otherwise do while the user waits for it,
    // done while the user is still choosing. Null for none.
    static void set_after_first_paint(void (*work)());

private:
    void connect_signals();
    // Loads the size label's font once the main loop is idle.
    void prime_label_font();
    // The selection's size in pixels, next to it and inside its monitor.
    void draw_size_label(cairo_t* cr, const SelectionRect& selection);
    // The label's text and where it goes, in screen coordinates.
    GObjectPtr<PangoLayout> size_label_layout(const SelectionRect& selection,
                                              SelectionRect& box) const;
    // Repaints only what the last and the new selection (with their labels)
    // cover: over a picture of the screen a full repaint per pointer motion
    // falls behind the pointer.
    void queue_selection_redraw();
    // Destroys the window and processes the events that follow, so the
    // overlay is gone from the screen before anything else happens.
    void take_off_screen();
    // Esc or the window manager's close: quits the application, or ends
    // only this capture while other windows of it are open.
    void cancel();
    // Hands `rect` to the callback, at most once per overlay.
    void report(const SelectionRect& rect);
    bool other_windows_open() const;
    // The X window that stands for the overlay among the root's children
    // (the manager's frame around it, if any); None without a window.
    unsigned long overlay_root_child() const;

    // widgets (owned by the window tree; null once destroyed)
    GtkWidget* window = nullptr;
    GtkWidget* drawing_area = nullptr;
    // borrowed
    GtkApplication* app = nullptr;
    // owned
    Callback callback;
    CancelCallback cancel_callback;
    // the desktop as it was when the overlay was built; null when composited
    CairoSurfacePtr picture;
    // state
    std::vector<SelectionRect> monitors;  // screen coordinates
    bool selecting = false;
    bool hidden = false;
    int start_x = 0;
    int start_y = 0;
    int end_x = 0;
    int end_y = 0;
    int origin_x = 0;
    int origin_y = 0;
    SelectionRect painted{0, 0, 0, 0};  // what the selection drawn last covers
    guint prime_id = 0;                 // idle source that loads the label's font
    bool prime_after_frame = false;     // started, its first frame not drawn yet
};
