// Save path generation, save and save as.
#include <ctime>

#include "app/i18n.h"
#include "editor/floating_window.h"
#include "files/file_dialogs.h"
#include "files/save_file.h"
#include "files/save_name.h"
#include "settings/settings.h"

std::string FloatingWindow::generate_save_path(std::string* error) {
    std::string path;
    std::string reason;
    if (!first_free_save_path(Settings::instance()->save_directory, save_time_stamp(time(nullptr)),
                              &path, &reason)) {
        if (error != nullptr)
            *error = reason;
        return {};
    }
    return path;
}

bool FloatingWindow::handle_save() {
    GdkPixbuf* image = shown_image();
    if (image == nullptr)
        return false;
    const std::string folder = Settings::instance()->save_directory;
    const std::string stamp = save_time_stamp(time(nullptr));
    std::string data;
    std::string path;
    std::string error;
    // The name is chosen only when the complete file is put in place, so a
    // save racing another process in the same second takes the next suffix
    // instead of replacing its picture.
    if (!encode_png(image, &data, &error) ||
        !write_new_save_file(folder, stamp, data, &path, &error)) {
        run_save_error_dialog(this, error);
        return false;
    }
    current_file_path = path;
    has_unsaved_changes = false;
    entry_on_disk = image;
    scan_image_files();
    if (save_button != nullptr)
        gtk_widget_set_sensitive(save_button, FALSE);
    if (save_feedback_timeout_id != 0)
        g_source_remove(save_feedback_timeout_id);
    save_feedback_timeout_id = g_timeout_add(1500, on_save_feedback_timeout, this);
    return true;
}

void FloatingWindow::handle_save_as() {
    if (shown_image() == nullptr || window == nullptr)
        return;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        _("Save As..."), window, GTK_FILE_CHOOSER_ACTION_SAVE, _("_Cancel"), GTK_RESPONSE_CANCEL,
        _("_Save"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!current_file_path.empty()) {
        gtk_file_chooser_set_filename(chooser, current_file_path.c_str());
    } else {
        const std::string name = "Vellumix_" + save_time_stamp(time(nullptr)) + ".png";
        gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
    enter_nested_loop();
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    leave_nested_loop();
    g_autofree char* filename =
        response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser) : nullptr;
    gtk_widget_destroy(dialog);
    // The history may have changed, or the window gone, while the chooser ran.
    GdkPixbuf* image = shown_image();
    if (filename == nullptr || window == nullptr || image == nullptr)
        return;

    std::string data;
    std::string error;
    // Written beside the target and renamed over it, so a failed write leaves
    // the file the user chose to replace as it was.
    if (!encode_png(image, &data, &error) || !replace_file_contents(filename, data, &error)) {
        run_save_error_dialog(this, error);
        return;
    }
    current_file_path = filename;
    has_unsaved_changes = false;
    entry_on_disk = image;
    scan_image_files();
}
