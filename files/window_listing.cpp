// The save folder listing of the annotation window.
#include "editor/floating_window.h"

void FloatingWindow::scan_image_files() {}
