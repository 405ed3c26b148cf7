// Loading saved images and stepping through the save folder.
#include "editor/floating_window.h"

bool FloatingWindow::load_image_file(const std::string&) {
    return false;
}

void FloatingWindow::handle_prev_image() {}

void FloatingWindow::handle_next_image() {}
