// Listing, deleting and stepping through the saved images.
#include "editor/floating_window.h"

void FloatingWindow::scan_image_files() {}

void FloatingWindow::handle_delete() {}

bool FloatingWindow::load_image_file(const std::string&) {
    return false;
}

void FloatingWindow::handle_prev_image() {}

void FloatingWindow::handle_next_image() {}
