// The modal message dialogs of the file commands.
#include "files/file_dialogs.h"

#include "app/i18n.h"
#include "editor/floating_window.h"

namespace {

// The text goes in through "%s", so a percent sign in a file name is shown and not read as a
// format. `owner` is used again after the dialog's loop ends, so the object must outlive it even
// if its window is closed meanwhile.
gint run_message(FloatingWindow* owner, GtkMessageType type, GtkButtonsType buttons,
                 const std::string& text) {
    GtkWidget* dialog =
        gtk_message_dialog_new(owner->window, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
    owner->enter_nested_loop();
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    owner->leave_nested_loop();
    gtk_widget_destroy(dialog);
    return response;
}

}  // namespace

void run_error_dialog(FloatingWindow* owner, const std::string& text) {
    run_message(owner, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text);
}

bool run_yes_no_dialog(FloatingWindow* owner, const std::string& text) {
    // Closing the dialog without pressing a button gives another response, so it counts as No.
    return run_message(owner, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, text) == GTK_RESPONSE_YES;
}

void run_save_error_dialog(FloatingWindow* owner, const std::string& reason) {
    /* TRANSLATORS: %s is the reason, from the system or the image library. */
    g_autofree char* text = g_strdup_printf(_("Failed to save file:\n%s"), reason.c_str());
    run_error_dialog(owner, text);
}
