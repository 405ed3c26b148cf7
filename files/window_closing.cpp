// The unsaved-changes decision and closing the window.
#include "editor/floating_window.h"

bool FloatingWindow::check_unsaved_changes() {
    return true;
}

void FloatingWindow::handle_close() {
    if (!check_unsaved_changes())
        return;
    if (window == nullptr)
        return;
    GtkWindow* top = window;
    window = nullptr;
    gtk_widget_destroy(GTK_WIDGET(top));  // the destroy handler deletes this object
}
