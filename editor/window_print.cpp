// Printing the shown image.
#include <algorithm>

#include "app/i18n.h"
#include "app/owned.h"
#include "editor/floating_window.h"

namespace {

// The shown image at the top-left of the printable area, as large as fits
// with its proportions kept; small images are enlarged.
void on_draw_page(GtkPrintOperation*, GtkPrintContext* context, int, gpointer self) {
    GdkPixbuf* image = static_cast<FloatingWindow*>(self)->shown_image();
    if (image == nullptr)
        return;
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    const double scale =
        std::min(gtk_print_context_get_height(context) / gdk_pixbuf_get_height(image),
                 gtk_print_context_get_width(context) / gdk_pixbuf_get_width(image));
    cairo_scale(cr, scale, scale);
    gdk_cairo_set_source_pixbuf(cr, image, 0, 0);
    cairo_paint(cr);
}

}  // namespace

void FloatingWindow::handle_print() {
    if (shown_image() == nullptr)
        return;
    GObjectPtr<GtkPrintOperation> operation(gtk_print_operation_new());
    // Without a page count GTK prints no page at all and reports a cancel.
    gtk_print_operation_set_n_pages(operation.get(), 1);
    g_signal_connect(operation.get(), "draw-page", G_CALLBACK(on_draw_page), this);
    g_autoptr(GError) error = nullptr;
    enter_nested_loop();
    const GtkPrintOperationResult result = gtk_print_operation_run(
        operation.get(), GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, window, &error);
    leave_nested_loop();
    if (result != GTK_PRINT_OPERATION_RESULT_ERROR)
        return;
    GtkWidget* dialog =
        gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                               /* TRANSLATORS: %s is the reason the print system gave */
                               _("Failed to print:\n%s"), error != nullptr ? error->message : "");
    enter_nested_loop();
    gtk_dialog_run(GTK_DIALOG(dialog));
    leave_nested_loop();
    gtk_widget_destroy(dialog);
}
