// Header bar, toolbars, menus and the labels they carry.
#include "editor/floating_window.h"

void FloatingWindow::build_header_bar() {
}

void FloatingWindow::create_toolbar() {
}

void FloatingWindow::create_bottom_toolbar() {
}

GtkWidget* FloatingWindow::create_common_menu() {
    return nullptr;
}

void FloatingWindow::show_context_menu(GdkEventButton*) {
}

void FloatingWindow::update_action_sensitivity() {
}

void FloatingWindow::update_zoom_label() {
}

void FloatingWindow::update_nav_label() {
}
