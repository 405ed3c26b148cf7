// The Settings command of the annotation window.
#include "editor/floating_window.h"

void FloatingWindow::handle_settings() {}
