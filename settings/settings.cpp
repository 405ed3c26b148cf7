// The settings store and its key file.
#include "settings/settings.h"

#include <glib.h>

Settings* Settings::instance() {
    static Settings settings;
    return &settings;
}

Settings::Settings() {
    const std::string home = g_get_home_dir();
    settings_file_path = home + "/.config/vellumix/settings.ini";
    save_directory = home + "/Pictures/Vellumix";
}

void Settings::load() {}

void Settings::save() {}
