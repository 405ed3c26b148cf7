// The theme of the first moments: the user's theme (its CSS takes a fifth of
// the start-up to read) is read after the selection overlay's first frame.
#include <gtk/gtk.h>

#include "app/application.h"
#include "capture/trace.h"

namespace {

// A theme in the program's own resources, whose style sheet holds nothing.
constexpr const char* kStartTheme = "VellumixStart";

// Until the user's theme is read: the settings object still holds the empty one.
bool g_start_theme = false;
// The environment still names it; cleared once GTK has read it.
bool g_start_theme_in_environment = false;

}  // namespace

void use_start_theme() {
    // A theme the user chose through the environment is theirs from the start.
    if (g_getenv("GTK_THEME") != nullptr)
        return;
    g_setenv("GTK_THEME", kStartTheme, TRUE);
    g_start_theme = true;
    g_start_theme_in_environment = true;
}

void forget_start_theme_variable() {
    if (!g_start_theme_in_environment)
        return;
    // GTK has read the variable when it made the settings object; programs
    // started from here on must not inherit it. No thread of ours runs yet,
    // and GLib's own do not read the environment.
    gtk_settings_get_default();
    g_unsetenv("GTK_THEME");
    g_start_theme_in_environment = false;
}

void load_user_theme() {
    if (!g_start_theme)
        return;
    g_start_theme = false;
    forget_start_theme_variable();
    // With the variable gone the settings object reads the theme the user set
    // (its name, dark variant and the rest) when told that the name changed.
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_notify(G_OBJECT(settings), "gtk-theme-name");
    timing_mark("theme: the user's read");
}
