// The text tool's entry dialog.
#include "editor/floating_window.h"

char* FloatingWindow::show_text_input_dialog(GtkWindow*, double*, char**) {
    return nullptr;
}
