// The settings store and its key file.
#include "settings/settings.h"

#include <glib.h>

#include <cerrno>
#include <type_traits>
#include <variant>

namespace {

using Member =
    std::variant<int Settings::*, double Settings::*, bool Settings::*, std::string Settings::*>;

struct Key {
    const char* group;
    const char* name;
    Member member;
};

// The order save() writes the keys in; it also fixes the order of the groups, so
// UI/toolbars_visible, set last, joins the UI group opened third.
const Key kKeys[] = {
    {"General", "delay_ms", &Settings::delay_ms},
    {"General", "save_directory", &Settings::save_directory},
    {"OCR", "language", &Settings::ocr_language},
    {"UI", "language", &Settings::ui_language},
    {"Drawing", "line_width", &Settings::line_width},
    {"Drawing", "shadow_enabled", &Settings::shadow_enabled},
    {"Drawing", "outline_enabled", &Settings::outline_enabled},
    {"Drawing", "shadow_offset", &Settings::shadow_offset},
    {"Drawing", "shadow_color_r", &Settings::shadow_color_r},
    {"Drawing", "shadow_color_g", &Settings::shadow_color_g},
    {"Drawing", "shadow_color_b", &Settings::shadow_color_b},
    {"Drawing", "shadow_color_a", &Settings::shadow_color_a},
    {"Drawing", "outline_width", &Settings::outline_width},
    {"Drawing", "outline_color_r", &Settings::outline_color_r},
    {"Drawing", "outline_color_g", &Settings::outline_color_g},
    {"Drawing", "outline_color_b", &Settings::outline_color_b},
    {"Drawing", "outline_color_a", &Settings::outline_color_a},
    {"Drawing", "pen_color_r", &Settings::pen_color_r},
    {"Drawing", "pen_color_g", &Settings::pen_color_g},
    {"Drawing", "pen_color_b", &Settings::pen_color_b},
    {"Drawing", "pen_color_a", &Settings::pen_color_a},
    {"Capture", "window_margin_top", &Settings::window_margin_top},
    {"Capture", "window_margin_bottom", &Settings::window_margin_bottom},
    {"Capture", "window_margin_left", &Settings::window_margin_left},
    {"Capture", "window_margin_right", &Settings::window_margin_right},
    {"Text", "font_name", &Settings::font_name},
    {"Text", "font_size", &Settings::font_size},
    {"Effects", "mosaic_block_size", &Settings::mosaic_block_size},
    {"Effects", "blur_strength", &Settings::blur_strength},
    {"Effects", "blur_radius", &Settings::blur_radius},
    {"Behavior", "auto_save_on_close", &Settings::auto_save_on_close},
    {"Behavior", "auto_copy_on_close", &Settings::auto_copy_on_close},
    {"Behavior", "confirm_unsaved_edits", &Settings::confirm_unsaved_edits},
    {"UI", "toolbars_visible", &Settings::toolbars_visible},
};

// delay_ms is the one key that does not keep its current value on a failed read.
constexpr int kDelayFallback = 120;

// Each reader stores the value only when the getter succeeded.
bool read_value(GKeyFile* file, const Key& key, int& out) {
    g_autoptr(GError) error = nullptr;
    const int value = g_key_file_get_integer(file, key.group, key.name, &error);
    if (error != nullptr)
        return false;
    out = value;
    return true;
}

bool read_value(GKeyFile* file, const Key& key, double& out) {
    g_autoptr(GError) error = nullptr;
    const double value = g_key_file_get_double(file, key.group, key.name, &error);
    if (error != nullptr)
        return false;
    out = value;
    return true;
}

bool read_value(GKeyFile* file, const Key& key, bool& out) {
    g_autoptr(GError) error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, key.group, key.name, &error);
    if (error != nullptr)
        return false;
    out = value != FALSE;
    return true;
}

bool read_value(GKeyFile* file, const Key& key, std::string& out) {
    g_autoptr(GError) error = nullptr;
    g_autofree char* value = g_key_file_get_string(file, key.group, key.name, &error);
    if (value == nullptr)
        return false;
    out = value;
    return true;
}

void write_value(GKeyFile* file, const Key& key, int value) {
    g_key_file_set_integer(file, key.group, key.name, value);
}

void write_value(GKeyFile* file, const Key& key, double value) {
    g_key_file_set_double(file, key.group, key.name, value);
}

void write_value(GKeyFile* file, const Key& key, bool value) {
    g_key_file_set_boolean(file, key.group, key.name, value);
}

void write_value(GKeyFile* file, const Key& key, const std::string& value) {
    g_key_file_set_string(file, key.group, key.name, value.c_str());
}

// Creates the folder and its missing parents; on failure returns false and
// describes the problem in `description`.
bool make_folder(const std::string& path, std::string& description) {
    if (g_mkdir_with_parents(path.c_str(), 0777) == 0)
        return true;
    const int saved_errno = errno;
    description = path + ": " + g_strerror(saved_errno);
    return false;
}

}  // namespace

Settings* Settings::instance() {
    static Settings settings;
    return &settings;
}

Settings::Settings() {
    const std::string home = g_get_home_dir();
    settings_file_path = home + "/.config/vellumix/settings.ini";
    save_directory = home + "/Pictures/Vellumix";

    std::string description;
    if (!make_folder(save_directory, description)) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to create the default save directory: %s",
              description.c_str());
    }
}

void Settings::load() {
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_file(file, settings_file_path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        save();
        return;
    }

    for (const Key& key : kKeys) {
        std::visit(
            [&](auto member) {
                auto& field = this->*member;
                const bool read = read_value(file, key, field);
                if constexpr (std::is_same_v<decltype(member), int Settings::*>) {
                    if (!read && member == &Settings::delay_ms)
                        field = kDelayFallback;
                }
            },
            key.member);
    }
}

void Settings::save() {
    g_autoptr(GKeyFile) file = g_key_file_new();
    for (const Key& key : kKeys) {
        std::visit([&](auto member) { write_value(file, key, this->*member); }, key.member);
    }

    gsize length = 0;
    g_autofree char* text = g_key_file_to_data(file, &length, nullptr);

    std::string description;
    if (!make_folder(std::string(g_get_home_dir()) + "/.config/vellumix", description)) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to create the settings directory: %s",
              description.c_str());
        return;
    }

    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents(settings_file_path.c_str(), text, static_cast<gssize>(length),
                             &error)) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to save settings: %s",
              error != nullptr ? error->message : "unknown error");
    }
}
