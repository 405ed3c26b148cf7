// Deleting the shown file.
#include "editor/floating_window.h"

void FloatingWindow::handle_delete() {}
