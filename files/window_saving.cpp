// Save path generation, save and save as.
#include "editor/floating_window.h"

std::string FloatingWindow::generate_save_path() {
    return {};
}

void FloatingWindow::handle_save() {}

void FloatingWindow::handle_save_as() {}
