// View controls: zoom, opacity, keep-above and toolbar visibility.
#include <algorithm>

#include "editor/floating_window.h"
#include "editor/placement.h"
#include "editor/view_math.h"
#include "settings/settings.h"

namespace {

FloatingWindow* self_of(gpointer data) {
    return static_cast<FloatingWindow*>(data);
}

// Shared tail of the three zoom commands: label, sizes, redraw.
void apply_zoom(FloatingWindow* fw) {
    fw->update_zoom_label();
    fw->resize_to_image();
    if (fw->window == nullptr)
        return;  // closed while the layout was updated
    if (fw->drawing_area != nullptr)
        gtk_widget_queue_draw(fw->drawing_area);
}

}  // namespace

void FloatingWindow::handle_zoom_in() {
    if (zoom_level >= kZoomMax)
        return;
    zoom_level = zoom_step_in(zoom_level);
    chosen_zoom = zoom_level;
    apply_zoom(this);
}

void FloatingWindow::handle_zoom_out() {
    if (zoom_level <= kZoomMin)
        return;
    zoom_level = zoom_step_out(zoom_level);
    chosen_zoom = zoom_level;
    apply_zoom(this);
}

void FloatingWindow::handle_zoom_reset() {
    zoom_level = 1.0;
    chosen_zoom = zoom_level;
    apply_zoom(this);
}

void FloatingWindow::handle_opacity_change(bool increase) {
    if (opacity_scale == nullptr)
        return;
    GtkRange* range = GTK_RANGE(opacity_scale);
    gtk_range_set_value(range, opacity_step(gtk_range_get_value(range), increase));
}

void FloatingWindow::handle_toolbar_toggle() {
    if (window == nullptr)
        return;
    toolbars_visible = !toolbars_visible;
    Settings::instance()->toolbars_visible = toolbars_visible;
    Settings::instance()->save();
    // The header bar's button shows the new state whichever way the toggle
    // came; blocked, so that following it does not toggle once more.
    if (toolbar_toggle_button != nullptr) {
        g_signal_handlers_block_by_func(toolbar_toggle_button,
                                        reinterpret_cast<gpointer>(on_toolbar_toggle), this);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toolbar_toggle_button), toolbars_visible);
        g_signal_handlers_unblock_by_func(toolbar_toggle_button,
                                          reinterpret_cast<gpointer>(on_toolbar_toggle), this);
    }

    // A move still pending from a toggle just before (a quick second F11)
    // is where the window is about to be: the window manager has not heard
    // of it yet.
    int x = 0;
    int y = 0;
    if (!take_pending_move(window, &x, &y))
        gtk_window_get_position(window, &x, &y);
    // The window's width changes with the bars; the image keeps its place on
    // the screen, and the window refits against the monitor's right edge.
    const int image_x = x + image_offset_x;
    int target_y = y;
    if (toolbars_visible) {
        for (GtkWidget* bar : {toolbar, bottom_toolbar}) {
            gtk_widget_set_no_show_all(bar, FALSE);
            gtk_widget_show_all(bar);
        }
        x = refit_horizontally(image_x);
        int natural = 0;
        gtk_widget_get_preferred_height(toolbar, nullptr, &natural);
        int bottom = 0;
        gtk_widget_get_preferred_height(bottom_toolbar, nullptr, &bottom);
        // Grown by both bars, the window stays on the monitor, as it was
        // placed: a header bar above the screen's top could not be reached,
        // nor a bottom toolbar below its bottom.
        const int height =
            gtk_widget_get_allocated_height(header_bar) + natural + bottom + view_height();
        const ScreenRect work = work_area_for({image_x, y, std::max(view_width(), 1), height});
        target_y = fit_vertically(work.y, work.height, y - natural, height);
    } else {
        // Just shown by a toggle before, the toolbar may have no height yet.
        int height = gtk_widget_get_allocated_height(toolbar);
        if (height <= 1)
            gtk_widget_get_preferred_height(toolbar, nullptr, &height);
        gtk_widget_hide(toolbar);
        gtk_widget_hide(bottom_toolbar);
        x = refit_horizontally(image_x);
        target_y = y + height;
    }
    // Scheduled before the layout runs its nested loop, in which a further
    // toggle may run and must find this move.
    schedule_delayed_move(window, x, target_y);
    update_layout();
}

void FloatingWindow::on_opacity_slider_changed(GtkRange* range, gpointer self) {
    FloatingWindow* fw = self_of(self);
    if (fw->window != nullptr)
        gtk_widget_set_opacity(GTK_WIDGET(fw->window), gtk_range_get_value(range));
}

void FloatingWindow::on_keep_above_toggled(GtkToggleButton* button, gpointer self) {
    FloatingWindow* fw = self_of(self);
    fw->keep_above = gtk_toggle_button_get_active(button) != FALSE;
    if (fw->window != nullptr)
        gtk_window_set_keep_above(fw->window, fw->keep_above);
}

void FloatingWindow::on_toolbar_toggle(GtkToggleButton*, gpointer self) {
    self_of(self)->handle_toolbar_toggle();
}
