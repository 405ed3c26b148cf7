// Turning a finished drag into a new history entry.
#include "editor/floating_window.h"

gboolean FloatingWindow::on_drawing_area_button_release(GtkWidget*, GdkEventButton*, void*) {
    return FALSE;
}
