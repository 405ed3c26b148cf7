// The key table through real key presses: XTest events from xdotool reach
// the focused annotation window under openbox, and each case checks what the
// command did. Commands that open dialogs are covered by the table test of
// the key map alone.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/dialog_support.h"
#include "support/window_support.h"

namespace {

using Tool = FloatingWindow::Tool;

class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        Settings::instance()->toolbars_visible = true;
        open();
    }
    void TearDown() override {
        if (fw != nullptr) {
            if (fw->window != nullptr)
                fw->handle_close();
        }
        vxtest::pump_for(20);
        Settings::instance()->toolbars_visible = true;
    }

    void open() {
        GdkPixbuf* image = vxtest::make_image(300, 200);
        fw = new FloatingWindow(nullptr, image, 200, 300);  // owned by its window
        g_object_unref(image);
        fw->show();
        ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
        gtk_window_present(fw->window);
        ASSERT_TRUE(vxtest::pump_until([&] { return gtk_window_is_active(fw->window); }));
    }

    // Presses the keys and waits until the window has handled them.
    void press(const std::string& keys) { ASSERT_TRUE(vxtest::press_keys(keys)) << keys; }

    FloatingWindow* fw = nullptr;
};

TEST_F(WindowKeys, ViewAndHistoryKeys) {
    struct Case {
        const char* keys;
        double zoom;
    };
    const Case kZoom[] = {
        {"ctrl+plus", 1.25},
        {"ctrl+equal", 1.5625},
        {"ctrl+KP_Add", 1.953125},
        {"ctrl+minus", 1.5625},
        {"ctrl+KP_Subtract", 1.25},
        {"ctrl+0", 1.0},
        {"ctrl+equal", 1.25},
        {"ctrl+KP_0", 1.0},
        {"plus", 1.0},
        {"0", 1.0},
    };
    for (const Case& c : kZoom) {
        press(c.keys);
        EXPECT_DOUBLE_EQ(fw->zoom_level, c.zoom) << c.keys;
    }

    press("Page_Down");
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(fw->opacity_scale)), 0.95, 1e-9);
    press("Page_Up");
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(fw->opacity_scale)), 1.0, 1e-9);

    press("F11");
    EXPECT_FALSE(fw->toolbars_visible);
    press("ctrl+t");
    EXPECT_TRUE(fw->toolbars_visible);

    fw->handle_rotate();
    fw->handle_rotate();
    ASSERT_EQ(fw->history_index, 2);
    press("ctrl+z");
    EXPECT_EQ(fw->history_index, 1);
    press("ctrl+z");
    EXPECT_EQ(fw->history_index, 0);
    press("ctrl+shift+z");
    EXPECT_EQ(fw->history_index, 1);
    press("ctrl+y");
    EXPECT_EQ(fw->history_index, 2);
    press("ctrl+alt+z");  // Alt does not matter with Control
    EXPECT_EQ(fw->history_index, 1);
}

TEST_F(WindowKeys, ToolKeysAndModifiers) {
    struct Case {
        const char* keys;
        Tool tool;
    };
    const Case kCases[] = {
        {"r", Tool::Rectangle}, {"shift+r", Tool::FilledRect},
        {"m", Tool::Marker},    {"alt+p", Tool::Pen},
        {"l", Tool::Line},      {"a", Tool::Arrow},
        {"c", Tool::Trim},      {"o", Tool::Mosaic},
        {"b", Tool::Blur},      {"t", Tool::Text},
        {"shift+p", Tool::Pen},
    };
    for (const Case& c : kCases) {
        press(c.keys);
        EXPECT_EQ(fw->current_tool, c.tool) << c.keys;
    }
    // With Caps Lock on, R without Shift is still the plain rectangle.
    press("Caps_Lock");
    press("r");
    EXPECT_EQ(fw->current_tool, Tool::Rectangle);
    press("shift+r");
    EXPECT_EQ(fw->current_tool, Tool::FilledRect);
    press("Caps_Lock");

    // Control turns the letters into commands: no tool change.
    press("ctrl+t");
    EXPECT_EQ(fw->current_tool, Tool::FilledRect);
    EXPECT_FALSE(fw->toolbars_visible);
    press("ctrl+t");
}

TEST_F(WindowKeys, DigitsReachTheFocusedWidgetBracketsDoNot) {
    gtk_widget_grab_focus(fw->width_spin);
    GtkEditable* entry = GTK_EDITABLE(fw->width_spin);
    gtk_editable_select_region(entry, 0, -1);
    press("1");
    press("2");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(fw->width_spin)), "12");
    gtk_spin_button_update(GTK_SPIN_BUTTON(fw->width_spin));
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(fw->width_spin)), 12.0);
    // "]" is the window's even while the spin button has the focus.
    press("bracketright");
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(fw->width_spin)), 13.0);
    press("bracketleft");
    press("bracketleft");
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(fw->width_spin)), 11.0);
    EXPECT_EQ(fw->current_tool, Tool::Pen);
}

TEST_F(WindowKeys, CloseKeys) {
    // Ctrl+Alt+F4 is left to the key map's table: the X keyboard map turns
    // it into a console switch key before it reaches any window.
    const char* kClose[] = {"Escape", "ctrl+w", "ctrl+shift+w", "alt+F4", "shift+Escape"};
    for (const char* keys : kClose) {
        SCOPED_TRACE(keys);
        // F4 alone is not a close key.
        press("F4");
        ASSERT_NE(fw->window, nullptr);
        GtkWindow* top = fw->window;
        g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
        // The releases go to whatever has the focus once the window is gone.
        ASSERT_TRUE(vxtest::xtest_key(keys));
        EXPECT_TRUE(vxtest::pump_until([&] { return top == nullptr; }, 3000));
        if (top != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
            fw->handle_close();
        }
        fw = nullptr;
        open();
    }
}

// While one window's About dialog is open, keys typed into another window
// are that window's: they run its commands and leave the dialog alone.
TEST_F(WindowKeys, AnotherWindowsDialogDoesNotTakeTheKeys) {
    GdkPixbuf* image = vxtest::make_image(200, 120);
    auto* other = new FloatingWindow(nullptr, image, 1100, 300);  // owned by its window
    g_object_unref(image);
    other->show();
    ASSERT_TRUE(vxtest::wait_until_placed(other->window));

    struct Seen {
        FloatingWindow* fw = nullptr;
        bool answered = false;
        bool toggled = false;
        bool dialog_stayed = false;
    } seen{fw};
    const guint source = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            GtkWidget* about = vxtest::find_mapped_toplevel("GtkAboutDialog");
            if (about == nullptr)
                return G_SOURCE_CONTINUE;
            s->answered = true;
            gtk_window_present(s->fw->window);
            if (vxtest::pump_until([&] { return gtk_window_is_active(s->fw->window); }) &&
                vxtest::press_keys("ctrl+t")) {
                s->toggled = vxtest::pump_until([&] { return !s->fw->toolbars_visible; }, 2000);
                s->dialog_stayed = gtk_widget_get_mapped(about);
            }
            gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_DELETE_EVENT);
            return G_SOURCE_REMOVE;
        },
        &seen);
    other->handle_about();
    if (!seen.answered)
        g_source_remove(source);
    other->handle_close();
    ASSERT_TRUE(seen.answered);
    EXPECT_TRUE(seen.toggled);
    EXPECT_TRUE(seen.dialog_stayed);
}

bool run(const std::string& command) {
    gint status = 0;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

bool keymap_has(guint keyval) {
    g_autofree GdkKeymapKey* keys = nullptr;
    gint n_keys = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    return gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n_keys) && n_keys > 0;
}

// Layouts "us,ru" with the Caps Lock key switching between them, as a
// Russian user has it; the group is switched by a real key press and each
// case presses the key that carries the Cyrillic letter.
class RussianLayout : public WindowKeys {
protected:
    void SetUp() override {
        ASSERT_TRUE(run("setxkbmap -layout us,ru -option -option grp:caps_toggle"));
        ASSERT_TRUE(vxtest::pump_until([] { return keymap_has(GDK_KEY_Cyrillic_ya); }));
        WindowKeys::SetUp();
        ASSERT_TRUE(vxtest::press_keys("ISO_Next_Group"));
    }
    void TearDown() override {
        WindowKeys::TearDown();
        EXPECT_TRUE(run("setxkbmap -layout us -option"));
        EXPECT_TRUE(vxtest::pump_until([] { return !keymap_has(GDK_KEY_Cyrillic_ya); }));
    }
};

TEST_F(RussianLayout, ControlShortcutsAndToolLettersWork) {
    fw->handle_rotate();
    fw->handle_rotate();
    ASSERT_EQ(fw->history_index, 2);
    const double width = fw->style.line_width;
    struct Case {
        const char* keys;
        guint cyrillic;  // what GTK must report, so that the layout is proven active
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"ctrl+Cyrillic_ya", GDK_KEY_Cyrillic_ya, [&] { return fw->history_index == 1; }},
        {"ctrl+shift+Cyrillic_ya", GDK_KEY_Cyrillic_YA, [&] { return fw->history_index == 2; }},
        {"ctrl+Cyrillic_es", GDK_KEY_Cyrillic_es,
         [&] { return fw->copy_feedback_timeout_id != 0; }},
        {"Cyrillic_ka", GDK_KEY_Cyrillic_ka, [&] { return fw->current_tool == Tool::Rectangle; }},
        {"shift+Cyrillic_ka", GDK_KEY_Cyrillic_KA,
         [&] { return fw->current_tool == Tool::FilledRect; }},
        {"Cyrillic_ef", GDK_KEY_Cyrillic_ef, [&] { return fw->current_tool == Tool::Arrow; }},
        {"Cyrillic_ie", GDK_KEY_Cyrillic_ie, [&] { return fw->current_tool == Tool::Text; }},
        {"Cyrillic_hardsign", GDK_KEY_Cyrillic_hardsign,
         [&] { return fw->style.line_width == width + 1; }},
        {"ctrl+Cyrillic_ie", GDK_KEY_Cyrillic_ie, [&] { return !fw->toolbars_visible; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<guint> pressed;
        ASSERT_TRUE(vxtest::press_keys(c.keys, &pressed));
        EXPECT_NE(std::find(pressed.begin(), pressed.end(), c.cyrillic), pressed.end())
            << "the Russian layout was not active";
        EXPECT_TRUE(c.done());
    }
}

}  // namespace
