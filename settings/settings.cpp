// The settings store and its key file.
#include "settings/settings.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <type_traits>
#include <variant>

#include "app/i18n.h"

namespace {

using Member =
    std::variant<int Settings::*, double Settings::*, bool Settings::*, std::string Settings::*>;

struct Key {
    const char* group;
    const char* name;
    Member member;
    // The range a number read from the file is limited to; none when equal.
    double min = 0;
    double max = 0;
};

// The order save() writes the keys in; it also fixes the order of the groups, so
// UI/toolbars_visible, set last, joins the UI group opened third. The ranges are
// those the settings dialog and the width control offer; the colours are 0 to 1
// and the font size is bounded only so that a hand edit cannot stall drawing.
const Key kKeys[] = {
    {"General", "delay_ms", &Settings::delay_ms, 0, 10000},
    {"General", "save_directory", &Settings::save_directory},
    {"OCR", "language", &Settings::ocr_language},
    {"UI", "language", &Settings::ui_language},
    {"Drawing", "line_width", &Settings::line_width, 1, 50},
    {"Drawing", "shadow_enabled", &Settings::shadow_enabled},
    {"Drawing", "outline_enabled", &Settings::outline_enabled},
    {"Drawing", "shadow_offset", &Settings::shadow_offset, 0, 20},
    {"Drawing", "shadow_color_r", &Settings::shadow_color_r, 0, 1},
    {"Drawing", "shadow_color_g", &Settings::shadow_color_g, 0, 1},
    {"Drawing", "shadow_color_b", &Settings::shadow_color_b, 0, 1},
    {"Drawing", "shadow_color_a", &Settings::shadow_color_a, 0, 1},
    {"Drawing", "outline_width", &Settings::outline_width, 0.5, 10},
    {"Drawing", "outline_color_r", &Settings::outline_color_r, 0, 1},
    {"Drawing", "outline_color_g", &Settings::outline_color_g, 0, 1},
    {"Drawing", "outline_color_b", &Settings::outline_color_b, 0, 1},
    {"Drawing", "outline_color_a", &Settings::outline_color_a, 0, 1},
    {"Drawing", "pen_color_r", &Settings::pen_color_r, 0, 1},
    {"Drawing", "pen_color_g", &Settings::pen_color_g, 0, 1},
    {"Drawing", "pen_color_b", &Settings::pen_color_b, 0, 1},
    {"Drawing", "pen_color_a", &Settings::pen_color_a, 0, 1},
    {"Capture", "window_margin_top", &Settings::window_margin_top, 0, 100},
    {"Capture", "window_margin_bottom", &Settings::window_margin_bottom, 0, 100},
    {"Capture", "window_margin_left", &Settings::window_margin_left, 0, 100},
    {"Capture", "window_margin_right", &Settings::window_margin_right, 0, 100},
    {"Text", "font_name", &Settings::font_name},
    {"Text", "font_size", &Settings::font_size, 1, 1000},
    {"Effects", "mosaic_block_size", &Settings::mosaic_block_size, 2, 50},
    {"Effects", "blur_strength", &Settings::blur_strength, 1, 10},
    {"Effects", "blur_radius", &Settings::blur_radius, 1, 20},
    {"Behavior", "auto_save_on_close", &Settings::auto_save_on_close},
    {"Behavior", "auto_copy_on_close", &Settings::auto_copy_on_close},
    {"Behavior", "confirm_unsaved_edits", &Settings::confirm_unsaved_edits},
    {"UI", "toolbars_visible", &Settings::toolbars_visible},
};

// delay_ms is the one key that does not keep its current value on a failed read.
constexpr int kDelayFallback = 120;

void warn_out_of_range(GKeyFile* file, const Key& key, const std::string& used) {
    g_autofree char* raw = g_key_file_get_value(file, key.group, key.name, nullptr);
    g_log(nullptr, G_LOG_LEVEL_WARNING, "Setting %s/%s=%s is outside %g to %g; using %s", key.group,
          key.name, raw != nullptr ? raw : "", key.min, key.max, used.c_str());
}

bool limited(const Key& key) {
    return key.min < key.max;
}

// Each reader stores the value only when the getter succeeded, limited to the
// key's range.
bool read_value(GKeyFile* file, const Key& key, int& out) {
    g_autoptr(GError) error = nullptr;
    int value = g_key_file_get_integer(file, key.group, key.name, &error);
    if (error != nullptr)
        return false;
    if (limited(key) && (value < key.min || value > key.max)) {
        value = value < key.min ? int(key.min) : int(key.max);
        warn_out_of_range(file, key, std::to_string(value));
    }
    out = value;
    return true;
}

bool read_value(GKeyFile* file, const Key& key, double& out) {
    g_autoptr(GError) error = nullptr;
    double value = g_key_file_get_double(file, key.group, key.name, &error);
    if (error != nullptr)
        return false;
    if (limited(key) && std::isnan(value)) {
        char kept[G_ASCII_DTOSTR_BUF_SIZE];
        warn_out_of_range(file, key, g_ascii_dtostr(kept, sizeof kept, out));
        return true;
    }
    if (limited(key) && (value < key.min || value > key.max)) {
        value = value < key.min ? key.min : key.max;
        char used[G_ASCII_DTOSTR_BUF_SIZE];
        warn_out_of_range(file, key, g_ascii_dtostr(used, sizeof used, value));
    }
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

// The escapes g_key_file_set_string() writes, undone as g_key_file_get_string()
// does: another escape stays as it is, a backslash at the end goes.
std::string unescape_string(const char* raw) {
    std::string text;
    for (const char* p = raw; *p != '\0'; ++p) {
        if (*p != '\\') {
            text += *p;
            continue;
        }
        if (p[1] == '\0')
            break;
        switch (*++p) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                text += '\\';
                text += *p;
                break;
        }
    }
    return text;
}

bool read_value(GKeyFile* file, const Key& key, std::string& out) {
    g_autoptr(GError) error = nullptr;
    g_autofree char* value = g_key_file_get_string(file, key.group, key.name, &error);
    if (value != nullptr) {
        out = value;
        return true;
    }
    // A folder name is bytes, and the folder chooser gives names that are not
    // UTF-8 as they are; the string getter refuses those, so without this a
    // chosen folder would fall back to the default at the next start.
    if (key.member == Member(&Settings::save_directory) &&
        g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_UNKNOWN_ENCODING)) {
        g_autofree char* raw = g_key_file_get_value(file, key.group, key.name, nullptr);
        if (raw == nullptr)
            return false;
        out = unescape_string(raw);
        return true;
    }
    return false;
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

enum class FileRead { Done, Missing, Failed };

// Reads the whole file only when it is a regular one: opening a FIFO or a
// device without O_NONBLOCK could wait forever for a writer.
FileRead read_regular_file(const std::string& path, std::string& contents,
                           std::string& description) {
    const int fd = g_open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        const int saved_errno = errno;
        if (saved_errno == ENOENT || saved_errno == ENOTDIR)
            return FileRead::Missing;
        description = g_strerror(saved_errno);
        return FileRead::Failed;
    }
    FileRead result = FileRead::Done;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        description = g_strerror(errno);
        result = FileRead::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        description = "not a regular file";
        result = FileRead::Failed;
    }
    char buffer[64 * 1024];
    while (result == FileRead::Done) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            contents.append(buffer, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            description = g_strerror(errno);
            result = FileRead::Failed;
        }
    }
    close(fd);
    return result;
}

// The path a symbolic link finally points to, whether that exists or not, so
// that a save replaces the target and leaves the link in place. A path that is
// no link, and a chain too long to be anything but a loop, come back as given.
std::string resolve_links(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        g_autofree char* target = g_file_read_link(current.c_str(), nullptr);
        if (target == nullptr)
            return current;
        if (g_path_is_absolute(target)) {
            current = target;
        } else {
            g_autofree char* folder = g_path_get_dirname(current.c_str());
            g_autofree char* joined = g_build_filename(folder, target, nullptr);
            current = joined;
        }
    }
    return path;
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
    keep_file_ = false;
    const std::string path = resolve_links(settings_file_path);
    std::string contents;
    std::string description;
    switch (read_regular_file(path, contents, description)) {
        case FileRead::Missing:
            save();
            return;
        case FileRead::Failed:
            g_log(nullptr, G_LOG_LEVEL_WARNING,
                  "Cannot read the settings file %s: %s; using the defaults and leaving the file "
                  "as it is",
                  path.c_str(), description.c_str());
            keep_file_ = true;
            return;
        case FileRead::Done:
            break;
    }

    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) parse_error = nullptr;
    if (!g_key_file_load_from_data(file, contents.data(), contents.size(), G_KEY_FILE_NONE,
                                   &parse_error)) {
        // The file is replaced by the values in memory, but a hand edit with one
        // typo should not lose every other value: keep the old text beside it.
        const std::string aside = path + ".bad";
        if (g_rename(path.c_str(), aside.c_str()) != 0) {
            const int saved_errno = errno;
            g_log(nullptr, G_LOG_LEVEL_WARNING,
                  "The settings file %s does not parse (%s) and cannot be moved aside to %s: "
                  "%s; using the defaults and leaving the file as it is",
                  path.c_str(), parse_error->message, aside.c_str(), g_strerror(saved_errno));
            keep_file_ = true;
            return;
        }
        g_log(nullptr, G_LOG_LEVEL_WARNING,
              "The settings file %s does not parse (%s); moved it aside to %s", path.c_str(),
              parse_error->message, aside.c_str());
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

bool Settings::save(std::string* error_text) {
    const std::string path = resolve_links(settings_file_path);
    if (keep_file_) {
        g_log(nullptr, G_LOG_LEVEL_WARNING,
              "Failed to save settings: %s was not read at start and is left as it is",
              path.c_str());
        if (error_text != nullptr) {
            /* TRANSLATORS: %s is the path of the settings file. */
            g_autofree char* text = g_strdup_printf(
                _("%s could not be read at start, so it is left as it is. Fix or remove it, "
                  "then start the program again."),
                path.c_str());
            *error_text = text;
        }
        return false;
    }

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
        if (error_text != nullptr)
            *error_text = description;
        return false;
    }

    // Written at the link's target, so the temporary file GLib renames into
    // place lies in the target's folder and the link survives.
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents(path.c_str(), text, static_cast<gssize>(length), &error)) {
        const char* message = error != nullptr ? error->message : "unknown error";
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to save settings: %s", message);
        if (error_text != nullptr)
            *error_text = message;
        return false;
    }
    return true;
}
