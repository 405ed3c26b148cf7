// Record, construction, layout and placement of the annotation window.
#include "editor/floating_window.h"

FloatingWindow::FloatingWindow(GtkApplication* app_, GdkPixbuf*, int x, int y)
    : app(app_), initial_x(x), initial_y(y) {}

FloatingWindow::~FloatingWindow() {
    drop_view_surface();
    for (GdkPixbuf* image : history) g_object_unref(image);
}

void FloatingWindow::show() {
}

gboolean delayed_move(gpointer) {
    return G_SOURCE_REMOVE;
}

void destroy_move_data(gpointer) {
}

void FloatingWindow::create_window() {
}

void FloatingWindow::build_main_layout() {
}

void FloatingWindow::update_layout() {
}

int FloatingWindow::get_real_preferred_width(GtkWidget*) {
    return 0;
}

void FloatingWindow::on_window_size_allocate(GtkWidget*, GdkRectangle*, gpointer) {
}

void FloatingWindow::on_window_destroy(GtkWidget*, gpointer) {
}

gboolean FloatingWindow::on_window_delete_event(GtkWidget*, GdkEvent*, gpointer) {
    return FALSE;
}

void FloatingWindow::resize_to_image() {
}
