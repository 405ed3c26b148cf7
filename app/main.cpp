// Program entry: resources, settings, interface language, catalogue, run.
#include <clocale>

#include "app/application.h"
#include "app/config.h"
#include "app/i18n.h"
#include "settings/settings.h"

extern "C" GResource* vellumix_get_resource(void);

int main(int argc, char** argv) {
    g_resources_register(vellumix_get_resource());
    Settings::instance()->load();
    apply_ui_language(Settings::instance()->ui_language);

    setlocale(LC_ALL, "");
    bindtextdomain(GETTEXT_DOMAIN, VELLUMIX_LOCALEDIR);
    if (char* cwd = g_get_current_dir()) {
        const std::string dir = choose_catalogue_dir(cwd, VELLUMIX_LOCALEDIR);
        if (dir != VELLUMIX_LOCALEDIR) bindtextdomain(GETTEXT_DOMAIN, dir.c_str());
        g_free(cwd);
    }
    textdomain(GETTEXT_DOMAIN);

    GtkApplication* app = gtk_application_new(VELLUMIX_APP_ID, G_APPLICATION_DEFAULT_FLAGS);  // no flags: unique on the session bus
    g_signal_connect(app, "activate", G_CALLBACK(on_app_activate), nullptr);
    const int status = g_application_run(G_APPLICATION(app), argc, argv);

    std::unique_ptr<IScreenCapture> backend = std::move(g_capture_backend);
    backend.reset();
    g_object_unref(app);
    return status;
}
