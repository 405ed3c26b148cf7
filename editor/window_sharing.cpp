// Sharing the shown image by clipboard and drag-and-drop; the About dialog.
#include "app/config.h"
#include "app/i18n.h"
#include "editor/floating_window.h"

namespace {

// Hands the shown image to other programs in two forms: copying puts the image itself on the
// clipboard, while a drag delivers the URI of its file, saving first when that file is stale. A
// copy also greys out its button for kFeedbackMs, and a one-shot timeout enables it again; the
// window holds the pending timeout's id, with 0 for none. The About dialog is independent of both
// and runs modally.
constexpr guint kFeedbackMs = 1500;

// Custom licence text of the About dialog.
constexpr const char* kLicence =
    "Vellumix is free software: you can redistribute it and/or modify it under the terms of "
    "the GNU General Public License as published by the Free Software Foundation, either "
    "version 3 of the License, or (at your option) any later version.\n\n"
    "Vellumix is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
    "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR "
    "PURPOSE. See the GNU General Public License for more details.";

}  // namespace

void FloatingWindow::handle_copy() {
    GdkPixbuf* image = shown_image();
    if (image == nullptr)
        return;
    // The clipboard keeps its own reference; history entries never change in place.
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
    if (copy_button != nullptr)
        gtk_widget_set_sensitive(copy_button, FALSE);
    // A repeated copy restarts the wait: with copies at 0 and 1000 ms the button comes back at
    // 2500 ms, not at 1500.
    if (copy_feedback_timeout_id != 0)
        g_source_remove(copy_feedback_timeout_id);
    copy_feedback_timeout_id = g_timeout_add(kFeedbackMs, on_copy_feedback_timeout, this);
}

gboolean FloatingWindow::on_copy_feedback_timeout(gpointer self) {
    auto* fw = static_cast<FloatingWindow*>(self);
    // Returning FALSE removes the source, so its id is cleared here; otherwise the next
    // handle_copy would pass a dead id to g_source_remove.
    fw->copy_feedback_timeout_id = 0;
    if (fw->copy_button != nullptr)
        gtk_widget_set_sensitive(fw->copy_button, TRUE);
    return FALSE;
}

// Works as on_copy_feedback_timeout does, for the save button and its own id.
gboolean FloatingWindow::on_save_feedback_timeout(gpointer self) {
    auto* fw = static_cast<FloatingWindow*>(self);
    fw->save_feedback_timeout_id = 0;
    if (fw->save_button != nullptr)
        gtk_widget_set_sensitive(fw->save_button, TRUE);
    return FALSE;
}

void FloatingWindow::on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection,
                                      guint, guint, gpointer self) {
    auto* fw = static_cast<FloatingWindow*>(self);
    if (fw->shown_image() == nullptr)
        return;
    // Pointers are compared, not pixels: showing another image than entry_on_disk makes the file
    // stale even when has_unsaved_changes is false.
    const bool file_out_of_date = fw->current_file_path.empty() || fw->has_unsaved_changes ||
                                  fw->shown_image() != fw->entry_on_disk;
    if (file_out_of_date) {
        // A failed save has shown its own error; the drop then gets nothing.
        if (!fw->handle_save() || fw->current_file_path.empty())
            return;
    }
    g_autofree char* uri = g_filename_to_uri(fw->current_file_path.c_str(), nullptr, nullptr);
    if (uri == nullptr)
        return;
    char* uris[] = {uri, nullptr};
    gtk_selection_data_set_uris(selection, uris);
}

// Not a command on the image: it opens in browse mode without images too.
void FloatingWindow::handle_about() {
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, "Vellumix");
    gtk_about_dialog_set_version(about, VELLUMIX_VERSION);
    gtk_about_dialog_set_comments(about,
                                  _("A simple screenshot capture and annotation tool for Linux."));
    gtk_about_dialog_set_website(about, VELLUMIX_WEBSITE);
    gtk_about_dialog_set_copyright(about, "Copyright \u00a9 2026 The Vellumix developers");
    gtk_about_dialog_set_license(about, kLicence);
    // Each paragraph of kLicence is one long line, so without wrapping the text would run far past
    // the dialog's width.
    gtk_about_dialog_set_wrap_license(about, TRUE);
    gtk_about_dialog_set_license_type(about, GTK_LICENSE_CUSTOM);
    const char* authors[] = {"The Vellumix developers", nullptr};
    gtk_about_dialog_set_authors(about, authors);
    GdkPixbuf* logo = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), VELLUMIX_APP_ID, 64,
                                               GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    if (logo != nullptr) {
        gtk_about_dialog_set_logo(about, logo);  // the dialog takes its own reference
        g_object_unref(logo);
    } else {
        // Otherwise GTK shows its "image-missing" picture in the logo's place.
        gtk_about_dialog_set_logo_icon_name(about, nullptr);
    }
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The window can be closed while this loop runs, so what follows it uses only the local dialog
    // pointer, not the widget members.
    enter_nested_loop();
    gtk_dialog_run(GTK_DIALOG(dialog));
    leave_nested_loop();
    gtk_widget_destroy(dialog);
}
