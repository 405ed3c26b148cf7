// Program entry: resources, settings, interface language, catalogue, run.
#include <clocale>
#include <string>

#include "app/application.h"
#include "app/config.h"
#include "app/i18n.h"
#include "capture/trace.h"
#include "editor/floating_window.h"
#include "settings/settings.h"

extern "C" GResource* vellumix_get_resource(void);

namespace {

// The first code of ours to run, once the dynamic loader is done.
const bool g_loaded_mark = (timing_mark("start: libraries loaded"), true);

}  // namespace

int main(int argc, char** argv) {
    timing_mark("start: main");
    // GDK probes the OpenGL driver when it opens the display; with Mesa's
    // software driver that maps some 50 MiB of LLVM into the process, about
    // half of its memory with a full-screen capture open. Nothing here draws
    // through OpenGL. An explicit setting in the environment is kept.
    g_setenv("GDK_GL", "disable", FALSE);
    use_start_theme();
    // Already registered by the generated constructor; registering again is harmless.
    g_resources_register(vellumix_get_resource());
    Settings::instance()->load();
    timing_mark("start: settings loaded");
    const std::string ui_language = Settings::instance()->ui_language;
    apply_ui_language(ui_language);

    setlocale(LC_ALL, "");
    bindtextdomain(GETTEXT_DOMAIN, VELLUMIX_LOCALEDIR);
    // The catalogues are UTF-8, and so is everything GTK shows, whatever the
    // locale's own character set.
    bind_textdomain_codeset(GETTEXT_DOMAIN, "UTF-8");
#ifdef VELLUMIX_BUILD_FOLDER
    // A catalogue built beside the working folder wins over the installed
    // one, but only for the binary in its build folder: an installed copy
    // must not change language because of a stray build/ folder.
    g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
    g_autofree char* cwd = g_get_current_dir();
    if (runs_from_folder(exe, VELLUMIX_BUILD_FOLDER) && cwd != nullptr) {
        const std::string dir = choose_catalogue_dir(cwd);
        if (!dir.empty())
            bindtextdomain(GETTEXT_DOMAIN, dir.c_str());
    }
#endif
    textdomain(GETTEXT_DOMAIN);
    timing_mark("start: catalogue bound");

    // No flags: the application is unique on the session bus, and a second
    // start activates the running process instead.
    GtkApplication* app = gtk_application_new(VELLUMIX_APP_ID, G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "startup", G_CALLBACK(on_app_startup), nullptr);
    g_signal_connect(app, "activate", G_CALLBACK(on_app_activate), nullptr);
    if (timing_enabled()) {
        g_signal_connect(gdk_display_manager_get(), "display-opened",
                         G_CALLBACK(+[](GdkDisplayManager*, GdkDisplay*, gpointer) {
                             timing_mark("start: display opened");
                         }),
                         nullptr);
    }
    take_screen_picture_on_display_open();
    timing_mark("start: application run");
    const int status = g_application_run(G_APPLICATION(app), argc, argv);

    // Emptied before the backend's destructor runs, so nothing can reach a
    // half-destroyed backend through the global.
    std::unique_ptr<IScreenCapture> backend = std::move(g_capture_backend);
    backend.reset();
    FloatingWindow::discard_spare();  // an Esc may have left one
    g_object_unref(app);
    return status;
}
