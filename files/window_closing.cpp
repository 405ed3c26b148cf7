// The unsaved-changes decision and closing the window.
#include "editor/floating_window.h"

bool FloatingWindow::check_unsaved_changes() {
    return false;
}

void FloatingWindow::handle_close() {
}
