// Text recognition and its result dialog.
#include "editor/floating_window.h"

void FloatingWindow::handle_ocr() {}

void FloatingWindow::show_ocr_result_dialog(GtkWindow*, const char*) {}
