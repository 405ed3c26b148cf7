// The Settings dialog: edits the settings the annotation window does not
// change itself, and saves them on Save.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The recognition-language id of the multilingual entry.
extern const char* const kMultilingualOcrLanguage;

// The ids to try, in order, when selecting the entry for the `OCR/language`
// value `setting`: the value itself, then its first code when it has several.
std::vector<std::string> ocr_language_selection_candidates(const std::string& setting);
// The `OCR/language` value stored for the chosen entry `id`: single codes but
// English are recognised together with English.
std::string ocr_language_for_entry(const std::string& id);

class SettingsDialog {
public:
    // Builds, fills and shows the dialog, modal for `parent`, and returns at
    // once. The object deletes itself when the dialog is destroyed.
    explicit SettingsDialog(GtkWindow* parent);
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // Copies every widget's value into the settings and saves them; a failed
    // save is shown in an error dialog.
    void apply();

    // Borrowed: the widgets belong to `dialog`.
    GtkWidget* dialog = nullptr;
    GtkWidget* delay_spin = nullptr;
    GtkWidget* save_dir_button = nullptr;
    GtkWidget* ocr_lang_combo = nullptr;
    GtkWidget* ui_lang_combo = nullptr;
    GtkWidget* margin_top_spin = nullptr;
    GtkWidget* margin_bottom_spin = nullptr;
    GtkWidget* margin_left_spin = nullptr;
    GtkWidget* margin_right_spin = nullptr;
    GtkWidget* shadow_offset_spin = nullptr;
    GtkWidget* shadow_color_button = nullptr;
    GtkWidget* outline_width_spin = nullptr;
    GtkWidget* outline_color_button = nullptr;
    GtkWidget* mosaic_size_spin = nullptr;
    GtkWidget* blur_strength_spin = nullptr;
    GtkWidget* blur_radius_spin = nullptr;
    GtkWidget* auto_save_check = nullptr;
    GtkWidget* confirm_unsaved_check = nullptr;
    GtkWidget* auto_copy_check = nullptr;

private:
    ~SettingsDialog() = default;

    void build_grid(GtkWidget* grid);
    void fill_language_combos();

    static void on_response(GtkDialog* dialog, int response, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
};
