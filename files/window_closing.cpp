// The unsaved-changes decision and closing the window.
#include "app/i18n.h"
#include "editor/floating_window.h"
#include "settings/settings.h"

namespace {

// The three-way question; the answer is one of the dialog's responses, or
// GTK_RESPONSE_DELETE_EVENT when the window manager closed it.
gint ask_about_unsaved_changes(FloatingWindow* fw) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        _("Unsaved Changes"), fw->window, GTK_DIALOG_MODAL, _("_Cancel"), GTK_RESPONSE_CANCEL,
        _("_Discard"), GTK_RESPONSE_NO, _("_Save"), GTK_RESPONSE_YES, nullptr);
    GtkWidget* label = gtk_label_new(_("You have unsaved changes. Do you want to save them?"));
    g_object_set(label, "margin", 12, nullptr);  // the content area has no border of its own
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label);
    gtk_widget_show_all(dialog);
    fw->enter_nested_loop();
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    fw->leave_nested_loop();
    gtk_widget_destroy(dialog);
    return response;
}

}  // namespace

bool FloatingWindow::check_unsaved_changes() {
    // Without an image there is nothing to lose; otherwise an automatic save
    // with nothing to save would keep such a window open for good.
    if (history.empty())
        return true;
    const Settings* settings = Settings::instance();
    if (settings->auto_save_on_close) {
        if (has_unsaved_changes || current_file_path.empty())
            return handle_save();
        return true;
    }
    if (!has_unsaved_changes || !settings->confirm_unsaved_edits)
        return true;
    const gint response = ask_about_unsaved_changes(this);
    if (window == nullptr)
        return false;  // closed while the question was open: nothing more to do here
    switch (response) {
        case GTK_RESPONSE_YES:
            return handle_save();
        case GTK_RESPONSE_NO:
            return true;
        default:
            return false;
    }
}

void FloatingWindow::handle_close() {
    if (!check_unsaved_changes())
        return;
    if (window == nullptr)
        return;
    GtkWindow* top = window;
    if (Settings::instance()->auto_copy_on_close && !history.empty()) {
        GtkClipboard* clipboard = gtk_clipboard_get_for_display(
            gtk_widget_get_display(GTK_WIDGET(top)), GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_image(clipboard, shown_image());  // the clipboard keeps a reference
        window = nullptr;
        gtk_widget_destroy(GTK_WIDGET(top));  // the destroy handler deletes this object
        // Hands the image to the clipboard manager, if there is one, so that it
        // outlives the process.
        gtk_clipboard_store(clipboard);
        return;
    }
    window = nullptr;
    gtk_widget_destroy(GTK_WIDGET(top));  // the destroy handler deletes this object
}
