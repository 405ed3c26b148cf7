// The process-wide settings store, backed by one GLib key file.
#pragma once

#include <string>

class Settings {
public:
    static Settings* instance();

    // Fills the members from the key file, each number limited to its range.
    // No file: the defaults are written out. A file that does not parse is moved
    // aside to settings.ini.bad and replaced. A file that cannot be read is left
    // alone, and so is one that cannot be moved aside: every later save() then
    // refuses to replace it.
    void load();
    // Writes every member to the key file, replacing it atomically (through a
    // symbolic link, at the link's target). On failure logs a warning and, when
    // `error` is given, describes the failure there for the user.
    bool save(std::string* error = nullptr);

    int delay_ms = 120;
    std::string save_directory;
    std::string ocr_language = "eng+jpn+chi_sim+kor";
    std::string ui_language = "system";
    double line_width = 8.0;
    bool shadow_enabled = true;
    bool outline_enabled = true;
    double shadow_offset = 3.0;
    double shadow_color_r = 0.0;
    double shadow_color_g = 0.0;
    double shadow_color_b = 0.0;
    double shadow_color_a = 0.5;
    double outline_width = 2.0;
    double outline_color_r = 1.0;
    double outline_color_g = 1.0;
    double outline_color_b = 1.0;
    double outline_color_a = 1.0;
    int window_margin_top = 0;
    int window_margin_bottom = 0;
    int window_margin_left = 0;
    int window_margin_right = 0;
    double pen_color_r = 1.0;
    double pen_color_g = 0.0;
    double pen_color_b = 0.0;
    double pen_color_a = 1.0;
    std::string font_name = "Sans";
    double font_size = 24.0;
    int mosaic_block_size = 10;
    int blur_strength = 3;
    int blur_radius = 5;
    bool auto_save_on_close = false;
    bool auto_copy_on_close = false;
    bool confirm_unsaved_edits = false;
    bool toolbars_visible = true;
    std::string settings_file_path;

private:
    Settings();

    // Set by load() when the file on disk must survive this run unchanged.
    bool keep_file_ = false;
};
