// The Settings dialog driven as a user would: widgets set, Save, Cancel or the
// window manager's close pressed, and the key file read back. The language
// catalogue reads a data folder the test builds from the installed data.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "settings/settings_dialog.h"
#include "support/file_support.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace {

// Puts values in the shared Settings object, opens the dialog over a plain parent window, works
// its widgets and compares both the object and the written key file with what was set. The fixture
// resets the settings and points TESSDATA_PREFIX at a folder of its own before a test opens a
// dialog, because the language list depends on that folder. It also tracks the open dialog through
// a pointer that GTK clears on destruction, which is how the tests know that it has closed. The
// last test reaches the dialog through a FloatingWindow instead, to compare a window's own style
// with the stored settings.
const char* const kInstalledData = "/usr/share/tesseract-ocr/5/tessdata";

// Returns the raw text of one key. The two bracketed results keep a file that does not parse apart
// from a key that is not there, so a failed comparison shows which it was.
std::string key_value(const std::string& text, const char* group, const char* key) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return "<unparsable>";
    g_autofree char* value = g_key_file_get_value(file, group, key, nullptr);
    return value != nullptr ? value : "<missing>";
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Walks the combo's model row by row and pairs each id with its shown text, in display order. A
// null cell becomes an empty string.
Entries combo_entries(GtkWidget* combo) {
    Entries entries;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    const int id_column = gtk_combo_box_get_id_column(GTK_COMBO_BOX(combo));
    const int text_column = gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
        g_autofree char* id = nullptr;
        g_autofree char* text = nullptr;
        // Hands out newly allocated copies of the strings, which is why both pointers belong to a
        // single pass of the loop and are freed at its end. The -1 closes the column list.
        gtk_tree_model_get(model, &iter, id_column, &id, text_column, &text, -1);
        entries.emplace_back(id != nullptr ? id : "", text != nullptr ? text : "");
    }
    return entries;
}

std::string active_id(GtkWidget* combo) {
    const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
    return id != nullptr ? id : "<none>";
}

// Looks only at visible toplevels and returns the last match, or null when there is none. The
// caller gets no reference, so the pointer is good only while the window lives.
GtkWindow* find_toplevel(const std::function<bool(GtkWindow*)>& match) {
    GtkWindow* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        if (gtk_widget_get_visible(GTK_WIDGET(w)) && match(w))
            found = w;
    }
    g_list_free(tops);
    return found;
}

// Walks the widget tree depth first and adds a parent before its children, so `out` follows the
// order in which the containers list them. It appends and does not clear `out`.
void collect(GtkWidget* widget, GType type, std::vector<GtkWidget*>& out) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        out.push_back(widget);
    // Combo boxes and file choosers are containers too. They can be collected themselves, but
    // their inner labels and buttons are not, as those belong to GTK and not to the dialog's own
    // layout.
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_COMBO_BOX(widget) && !GTK_IS_FILE_CHOOSER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l != nullptr; l = l->next)
            collect(GTK_WIDGET(l->data), type, out);
        g_list_free(children);
    }
}

// Reads the labels' plain text, without markup or mnemonic underscores, so the expected strings
// can be written as they appear on the screen.
std::vector<std::string> label_texts(GtkWidget* dialog) {
    std::vector<GtkWidget*> labels;
    collect(gtk_dialog_get_content_area(GTK_DIALOG(dialog)), GTK_TYPE_LABEL, labels);
    std::vector<std::string> texts;
    for (GtkWidget* label : labels)
        texts.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
    return texts;
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        // The catalogue finds deu_latf, eng, jpn, kor and osd.
        for (const char* name : {"eng", "jpn", "kor", "osd"}) {
            const std::string file = std::string(name) + ".traineddata";
            // Links to the installed files instead of copying them. symlink does not check its
            // target, so success here says only that the link was made.
            ASSERT_EQ(symlink((std::string(kInstalledData) + "/" + file).c_str(),
                              (data_ + "/" + file).c_str()),
                      0);
        }
        // A code without a native name, shown as it is.
        ASSERT_TRUE(g_file_set_contents((data_ + "/deu_latf.traineddata").c_str(), "", 0, nullptr));
        // Has to be set before a dialog is built, and replaces any value from the environment;
        // TearDown removes it again.
        g_setenv("TESSDATA_PREFIX", data_.c_str(), TRUE);

        // The reset comes first, as the assignments below replace some of the values it leaves.
        Settings* s = vxtest::reset_settings();
        path_ = s->settings_file_path;
        folder_ = std::string(g_get_home_dir()) + "/chosen folder";
        g_mkdir_with_parents(folder_.c_str(), 0755);
        g_mkdir_with_parents((std::string(g_get_home_dir()) + "/Pictures").c_str(), 0755);
        s->save_directory = std::string(g_get_home_dir()) + "/Pictures";
        // Four different margins, so that two fields swapped in the dialog would show up.
        s->window_margin_top = 1;
        s->window_margin_bottom = 2;
        s->window_margin_left = 3;
        s->window_margin_right = 4;
        s->confirm_unsaved_edits = true;
        parent_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_widget_show(GTK_WIDGET(parent_));
    }
    void TearDown() override {
        // Null when the test has already closed its dialog. Otherwise the dialog goes before the
        // parent it was opened over.
        if (dialog_ != nullptr)
            gtk_widget_destroy(dialog_);
        gtk_widget_destroy(GTK_WIDGET(parent_));
        // Gives events and callbacks still queued by the destroyed windows time to run while the
        // data folder is still set.
        vxtest::pump_for(20);
        g_unsetenv("TESSDATA_PREFIX");
    }

    // Opens a dialog; `dialog_` goes back to null when it is destroyed.
    SettingsDialog* open() {
        // No test deletes this object. Once the dialog has been closed, the tests go on with
        // Settings and no longer touch the returned pointer.
        auto* d = new SettingsDialog(parent_);
        dialog_ = d->dialog;
        // gtk_widget_destroyed writes null through the address it is given. The waits for a
        // closing dialog, and the check in TearDown, depend on this.
        g_signal_connect(dialog_, "destroy", G_CALLBACK(gtk_widget_destroyed), &dialog_);
        EXPECT_TRUE(vxtest::pump_until([&] { return gtk_widget_get_mapped(dialog_); }));
        return d;
    }

    // Presses a button of the open dialog as a user would and waits for it to go.
    void press(int response) {
        ASSERT_NE(dialog_, nullptr);
        // Goes through the button's clicked signal, so the dialog's own response handling runs
        // just as it does for a real click.
        gtk_button_clicked(
            GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog_), response)));
        EXPECT_TRUE(vxtest::pump_until([&] { return dialog_ == nullptr; }));
    }

    // Must stay above data_: members are initialised in the order they are declared, and data_
    // asks this one for its path.
    vxtest::ScratchFolder data_folder_{"vx-tessdata"};
    const std::string data_ = data_folder_.path();
    std::string path_;
    std::string folder_;
    GtkWindow* parent_ = nullptr;
    GtkWidget* dialog_ = nullptr;
};

TEST_F(SettingsDialogTest, ShowsEverySettingWithItsRangeAndStep) {
    Settings* s = Settings::instance();
    s->delay_ms = 50000;  // shown clamped
    s->window_margin_right = 250;
    s->shadow_offset = 2.5;
    s->outline_width = 0.1;
    s->mosaic_block_size = 1;
    s->blur_strength = 7;
    s->blur_radius = 99;
    s->shadow_color_r = 0.25;
    s->shadow_color_a = 0.75;
    s->auto_save_on_close = true;
    // Opened only after the values are set, since the widgets are compared with what the store
    // held at that moment.
    SettingsDialog* d = open();

    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d->dialog)), "Settings");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d->dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(d->dialog)), parent_);
    auto label = [&](int response) {
        return std::string(gtk_button_get_label(
            GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(d->dialog), response))));
    };
    EXPECT_EQ(label(GTK_RESPONSE_CANCEL), "_Cancel");
    EXPECT_EQ(label(GTK_RESPONSE_OK), "_Save");

    // One expected row: the spin button's limits, its arrow step and the value it should show on
    // opening.
    struct Spin {
        const char* what;
        GtkWidget* widget;
        double min, max, step, value;
    };
    // Stored values outside a range appear at its nearest end: a delay of 50000 shows as 10000, a
    // right margin of 250 as 100, an outline width of 0.1 as 0.5, a mosaic block of 1 as 2 and a
    // blur radius of 99 as 20. The others appear unchanged.
    const Spin spins[] = {
        {"delay", d->delay_spin, 0, 10000, 10, 10000},
        {"top", d->margin_top_spin, 0, 100, 1, 1},
        {"bottom", d->margin_bottom_spin, 0, 100, 1, 2},
        {"left", d->margin_left_spin, 0, 100, 1, 3},
        {"right", d->margin_right_spin, 0, 100, 1, 100},
        {"shadow offset", d->shadow_offset_spin, 0, 20, 0.5, 2.5},
        {"outline width", d->outline_width_spin, 0.5, 10, 0.5, 0.5},
        {"mosaic", d->mosaic_size_spin, 2, 50, 1, 2},
        {"blur strength", d->blur_strength_spin, 1, 10, 1, 7},
        {"blur radius", d->blur_radius_spin, 1, 20, 1, 20},
    };
    for (const Spin& spin : spins) {
        SCOPED_TRACE(spin.what);
        ASSERT_TRUE(GTK_IS_SPIN_BUTTON(spin.widget));
        double min = 0, max = 0, step = 0, page = 0;
        gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin.widget), &min, &max);
        gtk_spin_button_get_increments(GTK_SPIN_BUTTON(spin.widget), &step, &page);
        EXPECT_DOUBLE_EQ(min, spin.min);
        EXPECT_DOUBLE_EQ(max, spin.max);
        EXPECT_DOUBLE_EQ(step, spin.step);
        EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin.widget)), spin.value);
    }

    GdkRGBA shadow, outline;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d->shadow_color_button), &shadow);
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d->outline_color_button), &outline);
    EXPECT_DOUBLE_EQ(shadow.red, 0.25);
    EXPECT_DOUBLE_EQ(shadow.alpha, 0.75);
    // This test does not set the outline colour, so the value comes from the reset settings.
    EXPECT_DOUBLE_EQ(outline.green, 1.0);
    EXPECT_TRUE(gtk_color_chooser_get_use_alpha(GTK_COLOR_CHOOSER(d->shadow_color_button)));
    EXPECT_TRUE(gtk_color_chooser_get_use_alpha(GTK_COLOR_CHOOSER(d->outline_color_button)));

    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->auto_save_check)));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->confirm_unsaved_check)));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->auto_copy_check)));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(d->auto_save_check)), "Auto Save");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(d->confirm_unsaved_check)),
                 "Confirm unsaved changes");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(d->auto_copy_check)), "Auto Copy to Clipboard");

    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d->save_dir_button)),
              GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_STREQ(gtk_file_chooser_button_get_title(GTK_FILE_CHOOSER_BUTTON(d->save_dir_button)),
                 "Select a folder");
    g_autofree char* shown_folder =
        gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d->save_dir_button));
    EXPECT_STREQ(shown_folder, s->save_directory.c_str());

    const std::vector<std::string> labels = label_texts(d->dialog);
    for (const char* text :
         {"Screenshot Delay (ms):", "Save Directory:", "OCR Language:",
          "UI Language (requires restart):", "Window Capture Margin (px):", "Top:", "Bottom:",
          "Left:", "Right:", "Shadow Settings:", "Offset:", "Color:", "Outline Settings:", "Width:",
          "Effects Settings:", "Mosaic Block Size:", "Blur Strength:", "Blur Radius:",
          "On Close Behavior:"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    }

    // On this screen the whole grid shows, without scrolling.
    GtkWidget* scrolled = gtk_widget_get_ancestor(d->delay_spin, GTK_TYPE_SCROLLED_WINDOW);
    ASSERT_NE(scrolled, nullptr);
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_page_size(vertical), gtk_adjustment_get_upper(vertical));

    // The multilingual entry comes first although chi_sim is not in the data folder. osd is in the
    // folder and yet must not be offered, and a code without a native name serves as its own text.
    EXPECT_EQ(combo_entries(d->ocr_lang_combo),
              (Entries{{"eng+jpn+chi_sim+kor", "Multilingual (Standard)"},
                       {"deu_latf", "deu_latf"},
                       {"eng", "English"},
                       {"jpn", "日本語"},
                       {"kor", "한국어"}}));
    const Entries ui = combo_entries(d->ui_lang_combo);
    // Fatal on a mismatch, because the checks below index into the list.
    ASSERT_EQ(ui.size(), 11u);
    EXPECT_EQ(ui.front(), (std::pair<std::string, std::string>{"system", "System Default"}));
    EXPECT_EQ(ui[2], (std::pair<std::string, std::string>{"ja", "Japanese (日本語)"}));
    EXPECT_EQ(ui.back(), (std::pair<std::string, std::string>{"ru", "Russian (Русский)"}));
}

TEST_F(SettingsDialogTest, SaveStoresEveryWidgetAndWritesWhatTheStoreWrites) {
    SettingsDialog* d = open();
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->delay_spin), 2500);
    ASSERT_TRUE(
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d->save_dir_button), folder_.c_str()));
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(d->ocr_lang_combo), "kor");
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(d->ui_lang_combo), "ja");
    // Typed and not entered: Save reached without leaving the field.
    gtk_entry_set_text(GTK_ENTRY(d->margin_top_spin), "11");
    // Setting the entry's text does not change the spin button's value until the button is
    // updated. The 7.5 expected after Save therefore shows that pending text is taken up.
    gtk_entry_set_text(GTK_ENTRY(d->shadow_offset_spin), "7.5");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->margin_bottom_spin), 12);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->margin_left_spin), 13);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->margin_right_spin), 14);
    // The channels differ from one another, so a mix-up would show, and they are binary fractions,
    // so they can be compared exactly and are written in short form, such as 0.5.
    const GdkRGBA shadow = {0.25, 0.5, 0.75, 0.125};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d->shadow_color_button), &shadow);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->outline_width_spin), 4.5);
    const GdkRGBA outline = {0.5, 0.25, 0.0, 0.625};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d->outline_color_button), &outline);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->mosaic_size_spin), 33);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->blur_strength_spin), 9);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->blur_radius_spin), 17);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->auto_save_check), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->confirm_unsaved_check), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->auto_copy_check), TRUE);
    press(GTK_RESPONSE_OK);

    const Settings* s = Settings::instance();
    EXPECT_EQ(s->delay_ms, 2500);
    EXPECT_EQ(s->save_directory, folder_);
    // Choosing "kor" stores "kor+eng": English is added to a single language on saving.
    EXPECT_EQ(s->ocr_language, "kor+eng");
    EXPECT_EQ(s->ui_language, "ja");
    EXPECT_EQ(s->window_margin_top, 11);
    EXPECT_EQ(s->window_margin_bottom, 12);
    EXPECT_EQ(s->window_margin_left, 13);
    EXPECT_EQ(s->window_margin_right, 14);
    EXPECT_DOUBLE_EQ(s->shadow_offset, 7.5);
    EXPECT_DOUBLE_EQ(s->shadow_color_b, 0.75);
    EXPECT_DOUBLE_EQ(s->shadow_color_a, 0.125);
    EXPECT_DOUBLE_EQ(s->outline_width, 4.5);
    EXPECT_DOUBLE_EQ(s->outline_color_r, 0.5);
    EXPECT_DOUBLE_EQ(s->outline_color_a, 0.625);
    EXPECT_EQ(s->mosaic_block_size, 33);
    EXPECT_EQ(s->blur_strength, 9);
    EXPECT_EQ(s->blur_radius, 17);
    EXPECT_TRUE(s->auto_save_on_close);
    EXPECT_FALSE(s->confirm_unsaved_edits);
    EXPECT_TRUE(s->auto_copy_on_close);

    // Read before the second save below, which overwrites the same file.
    const std::string written = vxtest::read_file(path_);
    EXPECT_EQ(key_value(written, "General", "delay_ms"), "2500");
    EXPECT_EQ(key_value(written, "General", "save_directory"), folder_);
    EXPECT_EQ(key_value(written, "OCR", "language"), "kor+eng");
    EXPECT_EQ(key_value(written, "UI", "language"), "ja");
    EXPECT_EQ(key_value(written, "Capture", "window_margin_right"), "14");
    EXPECT_EQ(key_value(written, "Drawing", "shadow_color_g"), "0.5");
    EXPECT_EQ(key_value(written, "Drawing", "outline_width"), "4.5");
    EXPECT_EQ(key_value(written, "Effects", "blur_radius"), "17");
    EXPECT_EQ(key_value(written, "Behavior", "confirm_unsaved_edits"), "false");
    // Exactly what the store writes for these values, nothing else.
    ASSERT_TRUE(Settings::instance()->save());
    EXPECT_EQ(vxtest::read_file(path_), written);
}

TEST_F(SettingsDialogTest, CancelAndTheWindowManagersCloseChangeNothing) {
    // With the file gone beforehand, its mere existence later would prove that closing the dialog
    // wrote something.
    g_unlink(path_.c_str());
    // The second round starts from whatever the first left in the store, so each way of closing
    // must leave it untouched.
    for (const char* how : {"cancel", "close"}) {
        SCOPED_TRACE(how);
        SettingsDialog* d = open();
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(d->delay_spin), 3000);
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(d->ocr_lang_combo), "jpn");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->auto_copy_check), TRUE);
        if (std::string(how) == "cancel") {
            press(GTK_RESPONSE_CANCEL);
        } else {
            gtk_window_close(GTK_WINDOW(dialog_));  // what the manager's close sends
            // gtk_window_close only asks for the close and returns; the dialog goes when the main
            // loop handles the request.
            EXPECT_TRUE(vxtest::pump_until([&] { return dialog_ == nullptr; }));
        }
        // Neither the setup nor this test puts 120 or the four-language string in the store, so
        // these are the values the reset left.
        EXPECT_EQ(Settings::instance()->delay_ms, 120);
        EXPECT_EQ(Settings::instance()->ocr_language, "eng+jpn+chi_sim+kor");
        EXPECT_FALSE(Settings::instance()->auto_copy_on_close);
        EXPECT_FALSE(g_file_test(path_.c_str(), G_FILE_TEST_EXISTS));
    }
}

TEST_F(SettingsDialogTest, LanguageEntriesFollowTheSelectionRules) {
    // One round: what is stored before opening, what the combos then show, and what must be stored
    // after Save. The OCR and interface columns are independent and share a row only to save
    // rounds.
    struct Case {
        const char* ocr_setting;
        const char* ocr_selected;  // the entry shown on opening
        const char* ocr_choice;    // what the user picks; null: nothing
        const char* ocr_stored;
        const char* ui_setting;
        const char* ui_selected;
        const char* ui_stored;
    };
    // A stored "jpn+eng" selects the entry "jpn" and is saved as "jpn+eng" again. Picking "kor"
    // gives "kor+eng", but picking "eng" gives plain "eng", and the multilingual entry is stored
    // as it stands. Ids must match exactly, so "System" selects nothing where "system" would. When
    // nothing is selected, Save leaves the stored text alone, even when it is empty.
    const Case cases[] = {
        {"jpn+eng", "jpn", nullptr, "jpn+eng", "system", "system", "system"},
        {"eng+jpn+chi_sim+kor", "eng+jpn+chi_sim+kor", nullptr, "eng+jpn+chi_sim+kor", "ja", "ja",
         "ja"},
        {"jpn+eng", "jpn", "eng", "eng", "", "<none>", ""},
        {"eng", "eng", "kor", "kor+eng", "pt_BR", "pt_BR", "pt_BR"},
        {"deu_latf+eng", "deu_latf", nullptr, "deu_latf+eng", "de", "de", "de"},
        {"kor+eng", "kor", "eng+jpn+chi_sim+kor", "eng+jpn+chi_sim+kor", "xx", "<none>", "xx"},
        // Data no longer installed: nothing selected, the setting kept.
        {"chi_sim+eng", "<none>", nullptr, "chi_sim+eng", "System", "<none>", "System"},
        {"chi_sim", "<none>", nullptr, "chi_sim", "en", "en", "en"},
        {"", "<none>", nullptr, "", "ko", "ko", "ko"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ocr_setting) + " / " + c.ui_setting);
        // Written straight to the store, then a new dialog is opened, as each round tests the
        // selection made on opening.
        Settings::instance()->ocr_language = c.ocr_setting;
        Settings::instance()->ui_language = c.ui_setting;
        SettingsDialog* d = open();
        EXPECT_EQ(active_id(d->ocr_lang_combo), c.ocr_selected);
        EXPECT_EQ(active_id(d->ui_lang_combo), c.ui_selected);
        if (c.ocr_choice != nullptr)
            gtk_combo_box_set_active_id(GTK_COMBO_BOX(d->ocr_lang_combo), c.ocr_choice);
        press(GTK_RESPONSE_OK);
        EXPECT_EQ(Settings::instance()->ocr_language, c.ocr_stored);
        EXPECT_EQ(Settings::instance()->ui_language, c.ui_stored);
        const std::string written = vxtest::read_file(path_);
        EXPECT_EQ(key_value(written, "OCR", "language"), c.ocr_stored);
        EXPECT_EQ(key_value(written, "UI", "language"), c.ui_stored);
        // Saved at once, the folder chooser still gives the folder it was set to.
        EXPECT_EQ(Settings::instance()->save_directory,
                  std::string(g_get_home_dir()) + "/Pictures");
    }
}

TEST_F(SettingsDialogTest, FailedSaveIsShownInAnErrorDialog) {
    const std::string config = std::string(g_get_home_dir()) + "/.config/vellumix";
    // The quotes keep the path one shell argument even if the home folder's name contains spaces.
    g_autofree char* command = g_strdup_printf("rm -rf '%s'", config.c_str());
    ASSERT_EQ(system(command), 0);
    // An ordinary file now stands where the settings folder should be, so the folder cannot be
    // created and no key file can be written inside it.
    ASSERT_TRUE(g_file_set_contents(config.c_str(), "a file, not a folder", -1, nullptr));
    open();
    // Also waits for the Settings dialog to go: it closes even though saving fails, and the error
    // appears in a window of its own.
    press(GTK_RESPONSE_OK);
    GtkWindow* message = nullptr;
    EXPECT_TRUE(vxtest::pump_until([&] {
        message = find_toplevel([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
        return message != nullptr;
    }));
    // Removed before the assertion that can end the test, so the blocking file does not stay
    // behind when no message appears.
    g_unlink(config.c_str());
    ASSERT_NE(message, nullptr);
    g_autofree char* text = nullptr;
    g_object_get(message, "text", &text, nullptr);
    EXPECT_TRUE(g_str_has_prefix(text, "Failed to save settings:\n")) << text;
    EXPECT_NE(std::string(text).find(config), std::string::npos) << text;
    // The message belongs to the parent window, as the Settings dialog has already been destroyed.
    EXPECT_EQ(gtk_window_get_transient_for(message), parent_);
    gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_CLOSE);
    EXPECT_TRUE(vxtest::pump_until([&] {
        return find_toplevel([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); }) == nullptr;
    }));
}

TEST_F(SettingsDialogTest, WindowsAlreadyOpenKeepTheirStyle) {
    auto* fw = new FloatingWindow(nullptr, nullptr, 0, 0);
    fw->show();
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    fw->handle_settings();
    GtkWindow* found = nullptr;
    // handle_settings is not used for a result here, so the dialog is recognised by its type, its
    // parent and its title. Waiting until it is mapped means that it is really on the screen
    // before it is used.
    ASSERT_TRUE(vxtest::pump_until([&] {
        found = find_toplevel([&](GtkWindow* w) {
            return GTK_IS_DIALOG(w) && gtk_window_get_transient_for(w) == fw->window &&
                   g_strcmp0(gtk_window_get_title(w), "Settings") == 0;
        });
        return found != nullptr && gtk_widget_get_mapped(GTK_WIDGET(found));
    }));
    EXPECT_TRUE(gtk_window_get_modal(found));
    // The shadow offset is the spin button ranging to 20, the outline colour
    // the second colour button.
    std::vector<GtkWidget*> spins, colours;
    collect(GTK_WIDGET(found), GTK_TYPE_SPIN_BUTTON, spins);
    collect(GTK_WIDGET(found), GTK_TYPE_COLOR_BUTTON, colours);
    for (GtkWidget* spin : spins) {
        double min = 0, max = 0;
        gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin), &min, &max);
        // The blur radius also ends at 20 but starts at 1, so the check on the minimum leaves it
        // alone.
        if (max == 20 && min == 0)
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 12.5);
    }
    const GdkRGBA green = {0, 1, 0, 1};
    // Both colour buttons turn opaque green, the shadow's as well as the outline's, so the old
    // window's shadow alpha of 0.5 below is a real difference from what was saved.
    for (GtkWidget* colour : colours)
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(colour), &green);
    gtk_button_clicked(
        GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(found), GTK_RESPONSE_OK)));
    // Waits until no dialog at all is visible, so an error message after a failed save would fail
    // here too.
    EXPECT_TRUE(vxtest::pump_until(
        [&] { return find_toplevel([](GtkWindow* w) { return GTK_IS_DIALOG(w); }) == nullptr; }));

    EXPECT_DOUBLE_EQ(Settings::instance()->shadow_offset, 12.5);
    EXPECT_DOUBLE_EQ(Settings::instance()->outline_color_r, 0.0);
    // The store has 12.5 by now while the open window still has 3.0: its style is a copy of its
    // own, not a view of the settings.
    EXPECT_DOUBLE_EQ(fw->style.shadow_offset, 3.0);
    EXPECT_DOUBLE_EQ(fw->style.outline_color.red, 1.0);
    EXPECT_DOUBLE_EQ(fw->style.shadow_color.alpha, 0.5);
    // Its own controls store what they change and leave the rest as the
    // dialog saved it.
    const bool shadow = fw->style.shadow_enabled;
    // Starts with the opposite state because setting a toggle button to the state it already has
    // emits no signal and would store nothing. The second pass puts the original state back.
    for (bool state : {!shadow, shadow}) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw->shadow_check), state);
        EXPECT_EQ(Settings::instance()->shadow_enabled, state);
    }
    // The window still holds the old offset of 3.0 and a red outline. Had the toggle stored the
    // window's whole style, these saved values would have been overwritten.
    EXPECT_DOUBLE_EQ(Settings::instance()->shadow_offset, 12.5);
    EXPECT_DOUBLE_EQ(Settings::instance()->outline_color_r, 0.0);
    gtk_widget_destroy(GTK_WIDGET(fw->window));  // deletes fw

    // A window opened afterwards takes the new values.
    auto* later = new FloatingWindow(nullptr, nullptr, 0, 0);
    // The window is never shown: the style is already filled in when the constructor returns.
    EXPECT_DOUBLE_EQ(later->style.shadow_offset, 12.5);
    EXPECT_DOUBLE_EQ(later->style.outline_color.green, 1.0);
    gtk_widget_destroy(GTK_WIDGET(later->window));
}

}  // namespace
