// Activation, the capture backend's owner and the completion callback.
#include "app/application.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "app/config.h"
#include "app/i18n.h"
#include "capture/screen_picture.h"
#include "capture/selection_overlay.h"
#include "capture/trace.h"
#include "capture/x11_grab.h"
#include "editor/floating_window.h"

std::unique_ptr<IScreenCapture> g_capture_backend;

namespace {

// What every window but the X11 overlay needs and the overlay does not show:
// the user's theme and the compiled-in icons.
void prepare_for_windows() {
    load_user_theme();
    static bool icons_added = false;
    if (!icons_added) {
        icons_added = true;
        if (GtkIconTheme* theme = gtk_icon_theme_get_default())
            add_icon_resource_paths(theme);
    }
}

void open_window(GdkPixbuf* image, int x, int y) {
    prepare_for_windows();
    // The window owns itself and is deleted by its top-level's "destroy" handler.
    GtkApplication* app = GTK_APPLICATION(g_application_get_default());
    FloatingWindow* window = image != nullptr ? FloatingWindow::open_capture(app, image, x, y)
                                              : new FloatingWindow(app, nullptr, 0, 0);
    window->show();
}

void on_capture_done(CaptureResult result) {
    if (result.success)  // else the backend has already said why
        open_window(result.pixbuf.get(), result.x, result.y);  // the window keeps its own reference
    FloatingWindow::discard_spare();
}

// While the user selects: the first window's one-off costs, then the window
// of this capture, so that the release has only the grab to wait for.
void prepare_while_selecting() {
    prepare_for_windows();
    FloatingWindow::warm_up_caches();
    FloatingWindow::prepare_spare();
    prepare_root_grab(gdk_get_default_root_window());
}

// Shift as the pointer reports it, else as the keymap does: some seats report
// pointer state without keyboard modifiers.
bool shift_held(GdkDisplay* display) {
    GdkModifierType mask = static_cast<GdkModifierType>(0);
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        GdkDevice* pointer = gdk_seat_get_pointer(seat);
        GdkWindow* root = gdk_get_default_root_window();
        if (pointer != nullptr && root != nullptr)
            gdk_window_get_device_position(root, pointer, nullptr, nullptr, &mask);
    }
    if (mask & GDK_SHIFT_MASK)
        return true;
    if (GdkKeymap* keymap = gdk_keymap_get_for_display(display))
        mask = static_cast<GdkModifierType>(mask | gdk_keymap_get_modifier_state(keymap));
    return (mask & GDK_SHIFT_MASK) != 0;
}

// A modal dialog of ours that is on screen, or null. Found among the
// top-levels rather than registered by each dialog, so that every dialog
// counts, whoever wrote it.
GtkWindow* visible_modal_window() {
    GList* toplevels = gtk_window_list_toplevels();  // the list is ours, the windows are not
    GtkWindow* found = nullptr;
    for (GList* l = toplevels; l != nullptr && found == nullptr; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        if (gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            found = window;
    }
    g_list_free(toplevels);
    return found;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string application_resource_path() {
    std::string path = std::string("/") + VELLUMIX_APP_ID;
    for (char& c : path)
        if (c == '.')
            c = '/';
    return path;
}

void apply_ui_language(const std::string& ui_language) {
    if (ui_language.empty() || ui_language == "system")
        return;
    g_setenv("LANGUAGE", ui_language.c_str(), TRUE);
}

std::string choose_catalogue_dir(const char* cwd) {
    if (cwd == nullptr)
        return {};
    const std::string base = cwd;
    for (const std::string& dir : {base + "/build-release", base + "/build", base}) {
        if (path_exists(dir + "/ja/LC_MESSAGES/" GETTEXT_DOMAIN ".mo"))
            return dir;
    }
    return {};
}

bool runs_from_folder(const char* exe, const char* folder) {
    if (exe == nullptr || folder == nullptr)
        return false;
    g_autofree char* exe_folder = g_path_get_dirname(exe);
    g_autofree char* real_exe_folder = realpath(exe_folder, nullptr);
    g_autofree char* real_folder = realpath(folder, nullptr);
    return real_exe_folder != nullptr && real_folder != nullptr &&
           strcmp(real_exe_folder, real_folder) == 0;
}

void add_icon_resource_paths(GtkIconTheme* theme) {
    const std::string resource_path = application_resource_path();
    gtk_icon_theme_add_resource_path(theme, resource_path.c_str());
    gtk_icon_theme_add_resource_path(theme, (resource_path + "/icons").c_str());
}

void on_app_activate(GtkApplication* app, gpointer) {
    timing_mark("start: activate");
    // An overlay built here has taken the picture; otherwise it is not needed.
    struct DiscardPictureAhead {
        ~DiscardPictureAhead() { discard_screen_picture_ahead(); }
    } discard_picture_ahead;

    // A capture or a new window would sit under the dialog's grab, and the
    // first Esc would cancel the dialog and lose what was typed into it.
    if (GtkWindow* dialog = visible_modal_window()) {
        g_print("[INFO] A dialog is open; presenting it instead of starting a capture\n");
        gtk_window_present(dialog);
        return;
    }

    if (GdkDisplay* display = gdk_display_get_default()) {
        if (shift_held(display)) {
            open_window(nullptr, 0, 0);
            return;
        }
    }

    if (!g_capture_backend)
        g_capture_backend = ScreenCaptureFactory::create();
    if (!g_capture_backend) {
        prepare_for_windows();
        g_printerr("Vellumix: Failed to create capture backend\n");
        return;
    }
    if (!g_capture_backend->selection_paints_itself())
        prepare_for_windows();
    timing_mark("start: capture backend");
    // A spare left by a capture that was cancelled copied settings that
    // may have changed since.
    FloatingWindow::discard_spare();
    SelectionOverlay::set_after_first_paint(&prepare_while_selecting);
    FloatingWindow::set_after_first_frame(&release_spent_grab);
    g_capture_backend->start_interactive_capture(app, on_capture_done);
}
