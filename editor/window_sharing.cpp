// Sharing the shown image: clipboard, drag-and-drop, print, about.
#include "editor/floating_window.h"

void FloatingWindow::handle_copy() {}

void FloatingWindow::handle_print() {}

void FloatingWindow::handle_about() {}

gboolean FloatingWindow::on_copy_feedback_timeout(gpointer) {
    return FALSE;
}

gboolean FloatingWindow::on_save_feedback_timeout(gpointer) {
    return FALSE;
}

void FloatingWindow::on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint, guint,
                                      gpointer) {}
