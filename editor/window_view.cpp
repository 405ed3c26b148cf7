// View controls: zoom, opacity, keep-above and toolbar visibility.
#include "editor/floating_window.h"

void FloatingWindow::handle_zoom_in() {
}

void FloatingWindow::handle_zoom_out() {
}

void FloatingWindow::handle_zoom_reset() {
}

void FloatingWindow::handle_opacity_change(bool) {
}

void FloatingWindow::handle_toolbar_toggle() {
}

void FloatingWindow::on_opacity_slider_changed(GtkRange*, gpointer) {
}

void FloatingWindow::on_keep_above_toggled(GtkToggleButton*, gpointer) {
}

void FloatingWindow::on_toolbar_toggle(GtkToggleButton*, gpointer) {
}
