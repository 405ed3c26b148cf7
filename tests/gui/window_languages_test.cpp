// Every interface language the settings offer: started with that
// `UI/language`, the window, its menu and its dialogs show the catalogue's
// texts, and the bars give every translated widget its natural width.
// session-options: --screen 1920x1080x24
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/i18n.h"
#include "editor/floating_window.h"
#include "settings/settings.h"
#include "settings/settings_dialog.h"
#include "support/dialog_support.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace {

std::vector<GtkWidget*> children(GtkWidget* widget) {
    std::vector<GtkWidget*> out;
    if (!GTK_IS_CONTAINER(widget))
        return out;
    // gtk_container_forall also reaches internal children such as the
    // header bar's title label.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer list) {
            static_cast<std::vector<GtkWidget*>*>(list)->push_back(child);
        },
        &out);
    return out;
}

std::string shown_text(GtkWidget* widget) {
    if (widget == nullptr)
        return "";
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) != nullptr)
        return gtk_button_get_label(GTK_BUTTON(widget));
    g_autofree gchar* tip = gtk_widget_get_tooltip_text(widget);
    return tip != nullptr ? tip : "";
}

// Every widget under `root` that is on screen but narrower than it asks to
// be, or a toolbar item pushed into the overflow menu, as "Type 'text' got
// W of N" lines.
void collect_cut_widgets(GtkWidget* root, std::vector<std::string>* cut) {
    if (!gtk_widget_get_visible(root))
        return;
    if (GTK_IS_TOOL_ITEM(root) && !gtk_widget_get_child_visible(root)) {
        cut->push_back(std::string(G_OBJECT_TYPE_NAME(root)) + " in the overflow menu: '" +
                       shown_text(gtk_bin_get_child(GTK_BIN(root))) + "'");
        return;
    }
    if (!gtk_widget_get_mapped(root))
        return;
    // What a user reads or recognises; containers may legitimately get less
    // than they ask for when their children still get all of theirs.
    const bool shows_something = GTK_IS_LABEL(root) || GTK_IS_IMAGE(root) || GTK_IS_ENTRY(root);
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(root, &minimum, &natural);
    GtkAllocation allocation;
    gtk_widget_get_allocation(root, &allocation);
    if (shows_something && allocation.width < natural) {
        cut->push_back(std::string(G_OBJECT_TYPE_NAME(root)) + " '" + shown_text(root) + "' got " +
                       std::to_string(allocation.width) + " of " + std::to_string(natural));
    }
    for (GtkWidget* child : children(root))
        collect_cut_widgets(child, cut);
}

void collect_texts(GtkWidget* root, std::vector<std::string>* texts) {
    if (GTK_IS_LABEL(root))
        texts->push_back(gtk_label_get_text(GTK_LABEL(root)));
    for (GtkWidget* child : children(root))
        collect_texts(child, texts);
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t == text)
            return true;
    return false;
}

std::string without_mnemonic(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
    return text;
}

// A tool item keeps its tooltip on the button inside it.
std::string tooltip(GtkWidget* widget) {
    if (GTK_IS_TOOL_BUTTON(widget))
        widget = gtk_bin_get_child(GTK_BIN(widget));
    g_autofree gchar* text = gtk_widget_get_tooltip_text(widget);
    return text != nullptr ? text : "";
}

class WindowLanguages : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        locale_ = setlocale(LC_MESSAGES, nullptr);
        // As the program starts: the setting decides LANGUAGE, which gettext
        // honours only outside the plain C locale; the catalogues are the
        // ones compiled into the build folder.
        Settings* s = vxtest::reset_settings();
        s->ui_language = GetParam();
        apply_ui_language(s->ui_language);
        ASSERT_NE(setlocale(LC_MESSAGES, "C.UTF-8"), nullptr);
        bindtextdomain(GETTEXT_DOMAIN, VELLUMIX_BINARY_DIR);
        bind_textdomain_codeset(GETTEXT_DOMAIN, "UTF-8");
        // Also drops the translations gettext cached for the language before.
        textdomain(GETTEXT_DOMAIN);
        s->confirm_unsaved_edits = true;
        english_ = std::string(GetParam()) == "en";
    }
    void TearDown() override {
        if (fw_ != nullptr && fw_->window != nullptr) {
            fw_->has_unsaved_changes = false;
            fw_->handle_close();
        }
        vxtest::pump_for(20);
        g_unsetenv("LANGUAGE");
        setlocale(LC_MESSAGES, locale_.c_str());
        textdomain(GETTEXT_DOMAIN);
        Settings::instance()->ui_language = "system";
    }

    // A small capture, so that the bars rather than the image decide the
    // window's width.
    void open_window() {
        GdkPixbuf* image = vxtest::make_image(160, 90);
        fw_ = new FloatingWindow(nullptr, image, 200, 200);  // owned by its window
        g_object_unref(image);
        fw_->show();
        GtkWidget* window = GTK_WIDGET(fw_->window);
        ASSERT_TRUE(vxtest::pump_until([&] {
            GtkAllocation a;
            gtk_widget_get_allocation(fw_->bottom_toolbar, &a);
            return gtk_widget_get_mapped(window) && gtk_widget_get_mapped(fw_->bottom_toolbar) &&
                   gtk_widget_get_allocated_width(window) >= fw_->bar_width() && a.width > 1;
        }));
    }

    // What the catalogue says for `msgid` in this language: a translation
    // that differs from the English text, except in English itself.
    std::string catalogue(const char* msgid) {
        const std::string text = gettext(msgid);
        if (english_)
            EXPECT_EQ(text, msgid);
        else
            EXPECT_NE(text, msgid) << "no translation of \"" << msgid << "\"";
        return text;
    }

    // Each runs on the window open_window() opened; the last one closes it.
    void check_window_and_menu_texts();
    void check_bars_fit();
    void check_settings_dialog();
    void check_unsaved_changes_question();

    std::string locale_;
    bool english_ = false;
    FloatingWindow* fw_ = nullptr;
};

void WindowLanguages::check_window_and_menu_texts() {
    EXPECT_EQ(tooltip(fw_->keep_above_button), catalogue("Keep Above"));
    EXPECT_EQ(tooltip(fw_->copy_button), catalogue("Copy (Ctrl+C)"));
    EXPECT_EQ(tooltip(fw_->save_as_button), catalogue("Save As... (Ctrl+Shift+S)"));
    EXPECT_EQ(tooltip(fw_->tool_buttons.at(FloatingWindow::Tool::Trim)), catalogue("Trim (C)"));
    EXPECT_EQ(tooltip(fw_->tool_buttons.at(FloatingWindow::Tool::Marker)), catalogue("Marker (M)"));
    EXPECT_EQ(tooltip(fw_->drag_handle), catalogue("Drag Me to share the image"));
    EXPECT_EQ(shown_text(fw_->shadow_check), catalogue("Shadow"));
    EXPECT_EQ(shown_text(fw_->outline_check), catalogue("Outline"));

    GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(fw_->create_common_menu()));
    std::vector<std::string> headings;
    for (GtkWidget* item : children(menu))
        if (GTK_IS_MENU_ITEM(item) && gtk_menu_item_get_label(GTK_MENU_ITEM(item)) != nullptr)
            headings.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
    g_object_unref(menu);
    for (const char* heading : {"Tools", "View & Nav"})
        EXPECT_TRUE(contains(headings, catalogue(heading))) << heading;
}

void WindowLanguages::check_bars_fit() {
    std::vector<std::string> cut;
    // The bars settle over a few allocation rounds after the window maps.
    vxtest::pump_until(
        [&] {
            cut.clear();
            for (GtkWidget* bar : {fw_->header_bar, fw_->toolbar, fw_->bottom_toolbar})
                collect_cut_widgets(bar, &cut);
            return cut.empty();
        },
        2000);
    std::string list;
    for (const std::string& c : cut)
        list += "\n  " + c;
    EXPECT_TRUE(cut.empty()) << "window " << gtk_widget_get_allocated_width(GTK_WIDGET(fw_->window))
                             << " px wide, cut:" << list;
    // The window still fits a small screen.
    EXPECT_LE(fw_->bar_width(), 1280);
    RecordProperty("bar_width", fw_->bar_width());
}

void WindowLanguages::check_settings_dialog() {
    auto* settings = new SettingsDialog(fw_->window);  // deletes itself with its dialog
    GtkWidget* dialog = settings->dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed), &dialog);
    ASSERT_TRUE(vxtest::pump_until([&] { return gtk_widget_get_mapped(dialog); }));
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), catalogue("Settings"));
    std::vector<std::string> texts;
    collect_texts(dialog, &texts);
    for (const char* msgid : {"Screenshot Delay (ms):", "UI Language (requires restart):",
                              "Mosaic Block Size:", "Confirm unsaved changes"})
        EXPECT_TRUE(contains(texts, catalogue(msgid))) << msgid;
    EXPECT_EQ(vxtest::button_text(
                  gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)),
              without_mnemonic(catalogue("_Cancel")));
    std::vector<std::string> cut;
    collect_cut_widgets(gtk_dialog_get_content_area(GTK_DIALOG(dialog)), &cut);
    std::string list;
    for (const std::string& c : cut)
        list += "\n  " + c;
    EXPECT_TRUE(cut.empty()) << "cut:" << list;
    gtk_widget_destroy(dialog);
    EXPECT_TRUE(vxtest::pump_until([&] { return dialog == nullptr; }));
}

void WindowLanguages::check_unsaved_changes_question() {
    fw_->handle_rotate();
    ASSERT_TRUE(fw_->has_unsaved_changes);
    GtkWidget* window = GTK_WIDGET(fw_->window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_widget_destroyed), &window);
    vxtest::DialogAnswerer answerer({GTK_RESPONSE_NO});
    fw_->handle_close();
    // Discarded: the window and with it the object are gone or going.
    fw_ = nullptr;
    ASSERT_EQ(answerer.seen().size(), 1u);
    const vxtest::SeenDialog& seen = answerer.seen()[0];
    EXPECT_EQ(seen.title, catalogue("Unsaved Changes"));
    EXPECT_NE(seen.text.find(catalogue("You have unsaved changes. Do you want to save them?")),
              std::string::npos)
        << seen.text;
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{without_mnemonic(catalogue("_Cancel")),
                                                      without_mnemonic(catalogue("_Discard")),
                                                      without_mnemonic(catalogue("_Save"))}));
    EXPECT_TRUE(vxtest::pump_until([&] { return window == nullptr; }));
}

// One window per language: the window, its menu, the settings dialog, and
// the question on closing with unsaved changes, which ends the window.
TEST_P(WindowLanguages, WindowMenuAndDialogsAreTranslatedAndFit) {
    open_window();
    ASSERT_FALSE(HasFatalFailure());
    {
        SCOPED_TRACE("window and menu texts");
        check_window_and_menu_texts();
    }
    {
        SCOPED_TRACE("bars");
        check_bars_fit();
    }
    {
        SCOPED_TRACE("settings dialog");
        check_settings_dialog();
    }
    SCOPED_TRACE("unsaved changes");
    check_unsaved_changes_question();
}

std::string language_name(const ::testing::TestParamInfo<const char*>& language) {
    return language.param;
}

// The languages of the settings dialog, English first as the baseline of the
// width checks.
INSTANTIATE_TEST_SUITE_P(Each, WindowLanguages,
                         ::testing::Values("en", "ja", "zh_CN", "ko", "es", "fr", "de", "pt_BR",
                                           "it", "ru"),
                         language_name);

}  // namespace
