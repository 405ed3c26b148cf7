// Deleting the shown file.
#include <sys/stat.h>

#include <cerrno>

#include <glib/gstdio.h>

#include "app/i18n.h"
#include "editor/floating_window.h"
#include "files/file_dialogs.h"
#include "files/save_name.h"

namespace {

// Whether something is at `path`, links followed. An entry that cannot be
// examined counts as there: removing it will then say why it cannot be.
bool something_at(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Takes the first entry naming `path` out of the list, keeping the order.
void forget_listed(std::vector<std::string>* files, const std::string& path) {
    if (path.empty())
        return;
    for (auto it = files->begin(); it != files->end(); ++it) {
        if (same_path_text(*it, path)) {
            files->erase(it);
            return;
        }
    }
}

}  // namespace

void FloatingWindow::handle_delete() {
    if (history.empty())
        return;
    const int before = current_image_index;
    if (!current_file_path.empty() && something_at(current_file_path)) {
        // File names need not be UTF-8; the dialog shows them readably.
        g_autofree char* shown_path = g_filename_display_name(current_file_path.c_str());
        /* TRANSLATORS: %s is the path of the file, on a line of its own. */
        g_autofree char* question =
            g_strdup_printf(_("Are you sure you want to delete this file?\n%s"), shown_path);
        const bool yes = run_yes_no_dialog(this, question);
        if (!yes || window == nullptr)
            return;
        if (g_unlink(current_file_path.c_str()) != 0 && errno != ENOENT) {
            const int err = errno;
            /* TRANSLATORS: %s are the path of the file and the system's reason. */
            const char* format = _("Failed to delete file:\n%s\n%s");
            g_autofree char* text = g_strdup_printf(format, shown_path, g_strerror(err));
            run_error_dialog(this, text);
            return;  // the file is still there: the window keeps showing it
        }
        forget_listed(&image_files, current_file_path);
    } else {
        const bool yes = run_yes_no_dialog(this, _("Discard this screenshot?"));
        if (!yes || window == nullptr)
            return;
        // A shown file that another program removed is still in the list from
        // the last scan; left there it would be chosen as the next file to
        // show, fail to load, and keep the discarded image on the screen.
        forget_listed(&image_files, current_file_path);
    }

    if (image_files.empty()) {
        // No check for unsaved changes, no automatic save or copy: the user
        // has just asked for the image to go.
        GtkWindow* top = window;
        window = nullptr;
        gtk_widget_destroy(GTK_WIDGET(top));  // the destroy handler deletes this object
        return;
    }
    const int n = static_cast<int>(image_files.size());
    int next = before == -1 ? n - 1 : before - 1;
    if (next < 0)
        next = 0;
    if (next >= n)
        next = n - 1;
    has_unsaved_changes = false;
    load_image_file(image_files[static_cast<size_t>(next)]);
}
