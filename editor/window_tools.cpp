// Tool choice, pointer input, live preview and the style controls.
#include "editor/floating_window.h"

void FloatingWindow::handle_tool_change(Tool) {
}

void FloatingWindow::handle_pick_color() {
}

void FloatingWindow::handle_line_width_change(bool) {
}

gboolean FloatingWindow::on_drawing_area_button_press(GtkWidget*, GdkEventButton*, void*) {
    return FALSE;
}

gboolean FloatingWindow::on_drawing_area_motion_notify(GtkWidget*, GdkEventMotion*, void*) {
    return FALSE;
}

gboolean FloatingWindow::on_draw(GtkWidget*, cairo_t*, void*) {
    return FALSE;
}

void FloatingWindow::on_tool_toggled(GtkToggleToolButton*, void*) {
}

void FloatingWindow::on_color_button_clicked(GtkWidget*, void*) {
}

void FloatingWindow::on_width_spin_changed(GtkSpinButton*, void*) {
}

void FloatingWindow::on_shadow_toggled(GtkToggleButton*, void*) {
}

void FloatingWindow::on_outline_toggled(GtkToggleButton*, void*) {
}

ShapeStyle FloatingWindow::current_style() const {
    return {};
}

void FloatingWindow::drop_view_surface() {
    if (view_surface != nullptr) cairo_surface_destroy(view_surface);
    view_surface = nullptr;
    view_surface_source = nullptr;
}
