// The Settings dialog.
#include "settings/settings_dialog.h"

#include <algorithm>

#include "app/i18n.h"
#include "settings/ocr_languages.h"
#include "settings/settings.h"

// Builds a modal form from the current settings and, on Save, copies the form back into them and
// writes them to disk. The constructor puts a grid into a scrolled window, build_grid creates the
// widgets, and fill_language_combos then fills the two combos that build_grid leaves empty, so
// that order matters. After that, GTK signals take over: a response runs apply if it is Save, then
// destroys the dialog, and the destroy handler deletes the object. The shared Settings instance is
// read while building and written in apply, so Cancel leaves it as it was.
const char* const kMultilingualOcrLanguage = "eng+jpn+chi_sim+kor";

namespace {

// The id serves both as the combo entry's id and as the value stored in Settings::ui_language.
// Renaming one means that a configuration saved with the old id finds no entry to select.
struct UiLanguage {
    const char* id;
    const char* name;  // not translated: each names itself
};

const UiLanguage kUiLanguages[] = {
    {"system", "System Default"},        {"en", "English"},
    {"ja", "Japanese (日本語)"},         {"zh_CN", "Chinese (Simplified / 简体中文)"},
    {"ko", "Korean (한국어)"},           {"es", "Spanish (Español)"},
    {"fr", "French (Français)"},         {"de", "German (Deutsch)"},
    {"pt_BR", "Portuguese (Português)"}, {"it", "Italian (Italiano)"},
    {"ru", "Russian (Русский)"},
};

// GTK clamps the value to min..max, so a margin of 150 in a 0..100 spin shows as 100 and is stored
// that way on Save. The step also sets the decimals shown: one for 0.5, none for whole steps.
GtkWidget* spin(double min, double max, double step, double value) {
    GtkWidget* button = gtk_spin_button_new_with_range(min, max, step);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(button), value);
    return button;
}

GtkWidget* color_button(double r, double g, double b, double a) {
    const GdkRGBA color = {r, g, b, a};
    GtkWidget* button = gtk_color_button_new_with_rgba(&color);
    // Lets the user edit the opacity, which the settings keep as a fourth component; the default
    // shadow has an alpha of 0.5.
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(button), TRUE);
    return button;
}

// A label is centred in its cell by default. These span both grid columns, so they are moved to
// the start edge to read as headings.
GtkWidget* section_label(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    return label;
}

// A sub-grid of (label, widget) pairs, two pairs to a row.
GtkWidget* pair_grid(int row_spacing,
                     std::initializer_list<std::pair<const char*, GtkWidget*>> pairs,
                     std::initializer_list<int> cells) {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), row_spacing);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    // One cell number per pair, in the same order. The list must be at least as long as the pairs,
    // since the iterator moves on without an end check.
    auto cell = cells.begin();
    for (const auto& [text, widget] : pairs) {
        // Cells are numbered along the rows, four to a row, and a pair takes its cell and the next
        // one, so even numbers keep pairs from overlapping. With {0, 4, 6} the second pair lands
        // in row 1, column 0 and the third in row 1, column 2, which leaves the right half of row
        // 0 empty.
        const int column = *cell % 4;
        const int row = *cell / 4;
        ++cell;
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(text), column, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), widget, column + 1, row, 1, 1);
    }
    return grid;
}

// A number typed but not yet entered (Save reached by its key, so the spin
// button never lost the focus) is taken as the user sees it.
int spin_int(GtkWidget* button) {
    // Parses the text into the value, clamped to the range, before it is read: 20000 typed as the
    // delay is stored as 10000.
    gtk_spin_button_update(GTK_SPIN_BUTTON(button));
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(button));
}

// The text decides here too, so a value is stored with the decimals shown: 3.27 in a spin with one
// decimal comes back as 3.3.
double spin_double(GtkWidget* button) {
    gtk_spin_button_update(GTK_SPIN_BUTTON(button));
    return gtk_spin_button_get_value(GTK_SPIN_BUTTON(button));
}

bool checked(GtkWidget* button) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) != FALSE;
}

// GdkRGBA components run from 0.0 to 1.0, the same scale the settings use, so they are copied
// without conversion.
void read_color(GtkWidget* button, double& r, double& g, double& b, double& a) {
    GdkRGBA color;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &color);
    r = color.red;
    g = color.green;
    b = color.blue;
    a = color.alpha;
}

void show_save_failure(GtkWindow* parent, const std::string& problem) {
    GtkWidget* message = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
        /* TRANSLATORS: %s describes why the settings file could not be written. */
        _("Failed to save settings:\n%s"), problem.c_str());
    // The message is shown without waiting for an answer and destroys itself on any response, so
    // apply can return and the Settings dialog can close beneath it.
    g_signal_connect(message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(message);
}

// GTK's spin buttons and combo boxes take the mouse wheel even without the
// focus, so a wheel meant to scroll the grid changed the value under the
// pointer instead (and the folder button's combo opened its chooser). Unless
// the user is working in the widget, the wheel goes on to the scrolled window.
gboolean on_value_widget_scroll(GtkWidget* widget, GdkEvent*, gpointer) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    GtkWidget* focus =
        GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
    // The focus may sit on an inner child, such as the button inside a combo box, hence the
    // ancestor test.
    if (focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget)))
        return FALSE;
    // This handler runs before the widget's own one, which would change the value; stopping the
    // emission keeps that from running. Returning TRUE instead would also stop the wheel from
    // reaching the scrolled window.
    g_signal_stop_emission_by_name(widget, "scroll-event");
    return FALSE;  // not handled: the parents see it
}

// Also reaches the internal children, such as the folder button's combo box.
void pass_wheel_unless_focused(GtkWidget* widget, gpointer) {
    if (GTK_IS_SPIN_BUTTON(widget) || GTK_IS_COMBO_BOX(widget))
        g_signal_connect(widget, "scroll-event", G_CALLBACK(on_value_widget_scroll), nullptr);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), pass_wheel_unless_focused, nullptr);
}

// The grid is taller than a small or scaled screen (about 700 pixels): there
// it scrolls, so that the buttons below it stay on the screen.
GtkWidget* fit_to_screen(GtkWidget* grid, GtkWindow* parent) {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    // A scrolled window asks for little space by default. Passing on the grid's natural size lets
    // the dialog open as large as the grid, up to the maximum height set below.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    GdkDisplay* display =
        parent != nullptr ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default();
    // A parent that is not realized yet has no GdkWindow; the primary monitor is used then.
    GdkWindow* parent_window =
        parent != nullptr ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    GdkMonitor* monitor = parent_window != nullptr
                              ? gdk_display_get_monitor_at_window(display, parent_window)
                              : gdk_display_get_primary_monitor(display);
    // A display may have no primary monitor, so the first one is the last resort. If that is
    // missing too, the height stays unlimited.
    if (monitor == nullptr && display != nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        // Room for the title bar, the button row and the window frame.
        constexpr int kAroundTheGrid = 110;
        // A work area 1040 pixels high leaves 930 for the grid. At 300 the result of 190 is raised
        // to 200, so that some rows stay visible.
        gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled),
                                                   std::max(200, area.height - kAroundTheGrid));
    }
    gtk_container_add(GTK_CONTAINER(scrolled), grid);
    return scrolled;
}

}  // namespace

// Finds the entry again for a value made by ocr_language_for_entry: choosing jpn stores jpn+eng,
// and the second candidate, jpn, matches its entry. The full value has to come first, or
// eng+jpn+chi_sim+kor would select plain eng instead of the multilingual entry.
std::vector<std::string> ocr_language_selection_candidates(const std::string& setting) {
    std::vector<std::string> candidates = {setting};
    const size_t plus = setting.find('+');
    if (plus != std::string::npos)
        candidates.push_back(setting.substr(0, plus));
    return candidates;
}

// jpn becomes jpn+eng, while eng and ids that already contain a plus pass unchanged. The chosen
// code must stay in front, because the candidates above take the part before the first plus.
std::string ocr_language_for_entry(const std::string& id) {
    if (id == "eng" || id.find('+') != std::string::npos)
        return id;
    return id + "+eng";
}

SettingsDialog::SettingsDialog(GtkWindow* parent) {
    // Modal, but without GTK_DIALOG_DESTROY_WITH_PARENT: the dialog can outlive the annotation
    // window, so nothing here keeps the parent pointer.
    dialog = gtk_dialog_new_with_buttons(_("Settings"), parent, GTK_DIALOG_MODAL, _("_Cancel"),
                                         GTK_RESPONSE_CANCEL, _("_Save"), GTK_RESPONSE_OK, nullptr);

    GtkWidget* grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))),
                       fit_to_screen(grid, parent), TRUE, TRUE, 0);
    build_grid(grid);
    fill_language_combos();
    // Walks the widgets that exist now, so it has to follow the two calls above; a spin button or
    // combo added later would keep taking the wheel.
    pass_wheel_unless_focused(grid, nullptr);

    gtk_widget_show_all(dialog);
    // Both handlers hold a raw pointer to this object, and on_destroy deletes it, so it must be
    // created with new. The private destructor rules out a local variable.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), this);
}

// Rows are numbered by hand from 0 to 17, so a new section means renumbering those after it.
// Headings, separators and sub-grids span both columns.
void SettingsDialog::build_grid(GtkWidget* grid) {
    const Settings* s = Settings::instance();
    GtkGrid* g = GTK_GRID(grid);

    delay_spin = spin(0, 10000, 10, s->delay_ms);
    gtk_grid_attach(g, gtk_label_new(_("Screenshot Delay (ms):")), 0, 0, 1, 1);
    gtk_grid_attach(g, delay_spin, 1, 0, 1, 1);

    save_dir_button =
        gtk_file_chooser_button_new(_("Select a folder"), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(save_dir_button), s->save_directory.c_str());
    gtk_grid_attach(g, gtk_label_new(_("Save Directory:")), 0, 1, 1, 1);
    gtk_grid_attach(g, save_dir_button, 1, 1, 1, 1);

    ocr_lang_combo = gtk_combo_box_text_new();
    gtk_grid_attach(g, gtk_label_new(_("OCR Language:")), 0, 2, 1, 1);
    gtk_grid_attach(g, ocr_lang_combo, 1, 2, 1, 1);

    ui_lang_combo = gtk_combo_box_text_new();
    gtk_grid_attach(g, gtk_label_new(_("UI Language (requires restart):")), 0, 3, 1, 1);
    gtk_grid_attach(g, ui_lang_combo, 1, 3, 1, 1);

    gtk_grid_attach(g, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, 4, 2, 1);
    gtk_grid_attach(g, section_label(_("Window Capture Margin (px):")), 0, 5, 2, 1);
    margin_top_spin = spin(0, 100, 1, s->window_margin_top);
    margin_bottom_spin = spin(0, 100, 1, s->window_margin_bottom);
    margin_left_spin = spin(0, 100, 1, s->window_margin_left);
    margin_right_spin = spin(0, 100, 1, s->window_margin_right);
    gtk_grid_attach(g,
                    pair_grid(5,
                              {{_("Top:"), margin_top_spin},
                               {_("Bottom:"), margin_bottom_spin},
                               {_("Left:"), margin_left_spin},
                               {_("Right:"), margin_right_spin}},
                              {0, 2, 4, 6}),
                    0, 6, 2, 1);

    gtk_grid_attach(g, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, 7, 2, 1);
    gtk_grid_attach(g, section_label(_("Shadow Settings:")), 0, 8, 2, 1);
    shadow_offset_spin = spin(0, 20, 0.5, s->shadow_offset);
    shadow_color_button =
        color_button(s->shadow_color_r, s->shadow_color_g, s->shadow_color_b, s->shadow_color_a);
    gtk_grid_attach(
        g,
        pair_grid(0, {{_("Offset:"), shadow_offset_spin}, {_("Color:"), shadow_color_button}},
                  {0, 2}),
        0, 9, 2, 1);

    gtk_grid_attach(g, section_label(_("Outline Settings:")), 0, 10, 2, 1);
    // Unlike the shadow offset, the outline width starts at 0.5, so zero cannot be chosen.
    outline_width_spin = spin(0.5, 10, 0.5, s->outline_width);
    outline_color_button = color_button(s->outline_color_r, s->outline_color_g, s->outline_color_b,
                                        s->outline_color_a);
    gtk_grid_attach(
        g,
        pair_grid(0, {{_("Width:"), outline_width_spin}, {_("Color:"), outline_color_button}},
                  {0, 2}),
        0, 11, 2, 1);

    gtk_grid_attach(g, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, 12, 2, 1);
    gtk_grid_attach(g, section_label(_("Effects Settings:")), 0, 13, 2, 1);
    mosaic_size_spin = spin(2, 50, 1, s->mosaic_block_size);
    blur_strength_spin = spin(1, 10, 1, s->blur_strength);
    blur_radius_spin = spin(1, 20, 1, s->blur_radius);
    gtk_grid_attach(g,
                    pair_grid(5,
                              {{_("Mosaic Block Size:"), mosaic_size_spin},
                               {_("Blur Strength:"), blur_strength_spin},
                               {_("Blur Radius:"), blur_radius_spin}},
                              {0, 4, 6}),
                    0, 14, 2, 1);

    gtk_grid_attach(g, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, 15, 2, 1);
    gtk_grid_attach(g, section_label(_("On Close Behavior:")), 0, 16, 2, 1);
    auto_save_check = gtk_check_button_new_with_label(_("Auto Save"));
    confirm_unsaved_check = gtk_check_button_new_with_label(_("Confirm unsaved changes"));
    auto_copy_check = gtk_check_button_new_with_label(_("Auto Copy to Clipboard"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(auto_save_check), s->auto_save_on_close);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(confirm_unsaved_check),
                                 s->confirm_unsaved_edits);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(auto_copy_check), s->auto_copy_on_close);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 20);
    for (GtkWidget* check : {auto_save_check, confirm_unsaved_check, auto_copy_check})
        gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
    gtk_grid_attach(g, box, 0, 17, 2, 1);
}

void SettingsDialog::fill_language_combos() {
    const Settings* s = Settings::instance();
    GtkComboBoxText* ocr = GTK_COMBO_BOX_TEXT(ocr_lang_combo);
    // Added whether or not its languages are installed, so the default setting has an entry to
    // select.
    gtk_combo_box_text_append(ocr, kMultilingualOcrLanguage, _("Multilingual (Standard)"));
    for (const std::string& code : get_installed_ocr_languages())
        gtk_combo_box_text_append(ocr, code.c_str(), get_tesseract_display_name(code).c_str());
    // Selecting by id reports FALSE when no entry has it, and the next candidate is tried. If none
    // matches, the combo stays unselected and apply keeps the stored language.
    for (const std::string& id : ocr_language_selection_candidates(s->ocr_language)) {
        if (gtk_combo_box_set_active_id(GTK_COMBO_BOX(ocr), id.c_str()))
            break;
    }

    GtkComboBoxText* ui = GTK_COMBO_BOX_TEXT(ui_lang_combo);
    for (const UiLanguage& language : kUiLanguages)
        gtk_combo_box_text_append(ui, language.id, language.name);
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(ui), s->ui_language.c_str());
}

// The new values are in memory before the write, so they stay in effect for this run even if
// saving fails. Settings without a widget here, such as the pen colour, keep their values and are
// written along with the rest.
void SettingsDialog::apply() {
    Settings* s = Settings::instance();
    s->delay_ms = spin_int(delay_spin);
    // The returned string belongs to the caller, hence g_autofree. It is null when no folder is
    // selected, and the stored directory is then kept.
    g_autofree char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(save_dir_button));
    if (folder != nullptr)
        s->save_directory = folder;
    if (const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(ocr_lang_combo)))
        s->ocr_language = ocr_language_for_entry(id);
    if (const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(ui_lang_combo)))
        s->ui_language = id;
    s->window_margin_top = spin_int(margin_top_spin);
    s->window_margin_bottom = spin_int(margin_bottom_spin);
    s->window_margin_left = spin_int(margin_left_spin);
    s->window_margin_right = spin_int(margin_right_spin);
    s->shadow_offset = spin_double(shadow_offset_spin);
    read_color(shadow_color_button, s->shadow_color_r, s->shadow_color_g, s->shadow_color_b,
               s->shadow_color_a);
    s->outline_width = spin_double(outline_width_spin);
    read_color(outline_color_button, s->outline_color_r, s->outline_color_g, s->outline_color_b,
               s->outline_color_a);
    s->mosaic_block_size = spin_int(mosaic_size_spin);
    s->blur_strength = spin_int(blur_strength_spin);
    s->blur_radius = spin_int(blur_radius_spin);
    s->auto_save_on_close = checked(auto_save_check);
    s->confirm_unsaved_edits = checked(confirm_unsaved_check);
    s->auto_copy_on_close = checked(auto_copy_check);

    std::string problem;
    // The message hangs on the annotation window, not on this dialog, which is about to be
    // destroyed and would take it along. GTK clears the transient parent when that window goes, so
    // this is null rather than stale.
    if (!s->save(&problem))
        show_save_failure(gtk_window_get_transient_for(GTK_WINDOW(dialog)), problem);
}

// Anything but Save discards the edits: the Cancel button, Escape and the title bar's close button
// all go straight to the destroy.
void SettingsDialog::on_response(GtkDialog*, int response, gpointer self) {
    auto* d = static_cast<SettingsDialog*>(self);
    if (response == GTK_RESPONSE_OK)
        d->apply();
    // Must stay the last use of d, since the destroy signal is emitted during this call.
    gtk_widget_destroy(d->dialog);  // deletes d
}

// The object is freed here and not in on_response, so that a dialog destroyed without any response
// releases it too. The widgets are GTK's to free.
void SettingsDialog::on_destroy(GtkWidget*, gpointer self) {
    delete static_cast<SettingsDialog*>(self);
}
