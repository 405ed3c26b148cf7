// Edit history: push, undo, redo and rotate.
#include "editor/floating_window.h"

void FloatingWindow::push_history(GdkPixbuf*) {
}

void FloatingWindow::handle_undo() {
}

void FloatingWindow::handle_redo() {
}

void FloatingWindow::handle_rotate() {
}

GdkPixbuf* FloatingWindow::shown_image() const {
    return nullptr;
}
