// The key handler and the one-line adapters from widgets to commands.
#include "editor/floating_window.h"

gboolean FloatingWindow::on_key_press(GtkWidget*, GdkEventKey*, gpointer) {
    return FALSE;
}

void FloatingWindow::on_button_prev(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_next(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_ocr(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_copy(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_save(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_save_as(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_delete(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_undo(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_redo(GtkWidget*, gpointer) {
}

void FloatingWindow::on_button_rotate(GtkWidget*, gpointer) {
}

void FloatingWindow::on_zoom_out_clicked(GtkWidget*, gpointer) {
}

void FloatingWindow::on_zoom_in_clicked(GtkWidget*, gpointer) {
}

void FloatingWindow::on_zoom_reset_clicked(GtkWidget*, gpointer) {
}

void FloatingWindow::on_menu_copy(GtkWidget*, gpointer) {
}

void FloatingWindow::on_menu_save(GtkWidget*, gpointer) {
}

void FloatingWindow::on_menu_ocr(GtkWidget*, gpointer) {
}

void FloatingWindow::on_menu_print(GtkWidget*, gpointer) {
}

void FloatingWindow::on_menu_settings(GtkWidget*, gpointer) {
}

void FloatingWindow::on_menu_about(GtkWidget*, gpointer) {
}

void FloatingWindow::on_menu_close(GtkWidget*, gpointer) {
}
