// Menus that cannot open because another client holds the pointer when the
// program handles the click (the window manager does, around a click it
// handles; under load the program handles a click late enough to meet it):
// a dialog opened from the window's menu keeps taking Escape and the window
// manager's close after a click on one of its combo boxes, and a right-click
// menu that did not open is not kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/floating_window.h"
#include "support/capture_support.h"
#include "support/settings_support.h"
#include "support/window_support.h"

// After the program's headers, whose names Xlib's macros (None) would replace.
#include <X11/Xlib.h>

namespace {

bool centre_on_screen(GtkWidget* widget, int* x, int* y) {
    if (!vxtest::root_origin(widget, x, y))
        return false;
    *x += gtk_widget_get_allocated_width(widget) / 2;
    *y += gtk_widget_get_allocated_height(widget) / 2;
    return true;
}

GtkWidget* mapped_menu_of(GtkWidget* attach_widget) {
    GtkWidget* found = nullptr;
    for (GList* l = gtk_menu_get_for_attach_widget(attach_widget); l != nullptr; l = l->next) {
        if (gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    }
    return found;
}

GtkWidget* mapped_dialog_titled(const char* title) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = tops; l != nullptr && found == nullptr; l = l->next) {
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0)
            found = GTK_WIDGET(l->data);
    }
    g_list_free(tops);
    return found;
}

void collect_combos(GtkWidget* widget, gpointer out) {
    if (GTK_IS_COMBO_BOX(widget) && gtk_widget_is_sensitive(widget) &&
        gtk_widget_get_mapped(widget))
        static_cast<std::vector<GtkWidget*>*>(out)->push_back(widget);
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collect_combos, out);
}

// Runs xdotool while this process handles nothing: what it does waits in the
// event queue.
bool xdotool_unhandled(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>("xdotool")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gdk_display_flush(gdk_display_get_default());
    gint status = 0;
    return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                        nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

enum class CloseBy { Escape, WindowManager };

class DialogGrab : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        vxtest::reset_settings();
        GdkPixbuf* image = vxtest::make_image(320, 200);
        fw = new FloatingWindow(nullptr, image, 300, 300);  // owned by its window
        g_object_unref(image);
        fw->show();
        ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    }
    void TearDown() override {
        if (GtkWidget* dialog = mapped_dialog_titled("Settings"))
            gtk_widget_destroy(dialog);
        if (fw->window != nullptr)
            gtk_widget_destroy(GTK_WIDGET(fw->window));
        vxtest::pump_for(20);
    }

    // Settings, picked with the pointer from the image's right-click menu.
    GtkWidget* open_settings_from_menu() {
        int x = 0;
        int y = 0;
        EXPECT_TRUE(centre_on_screen(fw->drawing_area, &x, &y));
        EXPECT_TRUE(vxtest::xdotool(
            {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05", "click", "3"}));
        GtkWidget* menu = nullptr;
        EXPECT_TRUE(vxtest::pump_until([&] { return (menu = mapped_menu_of(fw->drawing_area)); }))
            << "no menu";
        GtkWidget* item =
            menu != nullptr ? vxtest::menu_item_labelled(menu, "Settings (Ctrl+,)") : nullptr;
        if (item == nullptr || !vxtest::pump_until([&] { return centre_on_screen(item, &x, &y); }))
            return nullptr;
        EXPECT_TRUE(vxtest::xdotool(
            {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"}));
        GtkWidget* dialog = nullptr;
        EXPECT_TRUE(vxtest::pump_until([&] {
            dialog = mapped_dialog_titled("Settings");
            return dialog != nullptr && gtk_window_is_active(GTK_WINDOW(dialog));
        })) << "the Settings dialog did not open and take the focus";
        return dialog;
    }

    // A click of `button` on `widget` that this process handles only once
    // another client holds the pointer, and only until `handled` holds.
    void click_while_the_pointer_is_held(GtkWidget* widget, const char* button,
                                         const std::function<bool()>& handled) {
        int x = 0;
        int y = 0;
        ASSERT_TRUE(centre_on_screen(widget, &x, &y));
        ASSERT_TRUE(xdotool_unhandled(
            {"mousemove", std::to_string(x), std::to_string(y), "click", button}));
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(XGrabPointer(other, DefaultRootWindow(other), False,
                               ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                               None, None, CurrentTime),
                  GrabSuccess);
        XSync(other, False);
        EXPECT_TRUE(vxtest::pump_until(handled)) << "the click was not handled";
        XUngrabPointer(other, CurrentTime);
        XCloseDisplay(other);
    }

    void click_combo_while_the_pointer_is_held(GtkWidget* dialog, GtkWidget* combo) {
        // The press has been handled once it has moved the focus to the
        // combo, which the combo does right before it asks for its menu.
        click_while_the_pointer_is_held(combo, "1", [&] {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
            return focus != nullptr && (focus == combo || gtk_widget_is_ancestor(focus, combo));
        });
        gboolean shown = TRUE;
        g_object_get(combo, "popup-shown", &shown, nullptr);
        EXPECT_FALSE(shown) << "the combo's menu opened although the pointer was held";
    }

    FloatingWindow* fw = nullptr;
};

TEST_F(DialogGrab, AComboThatCouldNotOpenLeavesTheDialogClosable) {
    struct Case {
        const char* what;
        CloseBy by;
        const char* keys;
    };
    const std::vector<Case> kCases = {
        {"Escape", CloseBy::Escape, "Escape"},
        {"the window manager's close", CloseBy::WindowManager, "alt+F4"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        GtkWidget* dialog = open_settings_from_menu();
        ASSERT_NE(dialog, nullptr);
        std::vector<GtkWidget*> combos;
        collect_combos(dialog, &combos);
        ASSERT_FALSE(combos.empty());
        GtkWidget* combo = combos.front();
        click_combo_while_the_pointer_is_held(dialog, combo);

        if (c.by == CloseBy::Escape) {
            // The combo works again: a second click opens its menu, and
            // Escape closes the menu before it closes the dialog.
            int x = 0;
            int y = 0;
            ASSERT_TRUE(centre_on_screen(combo, &x, &y));
            ASSERT_TRUE(vxtest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep",
                                         "0.05", "click", "1"}));
            const auto shown = [&] {
                gboolean value = FALSE;
                g_object_get(combo, "popup-shown", &value, nullptr);
                return value != FALSE;
            };
            EXPECT_TRUE(vxtest::pump_until(shown)) << "the combo's menu does not open";
            ASSERT_TRUE(vxtest::xtest_key("Escape"));
            EXPECT_TRUE(vxtest::pump_until([&] { return !shown(); }));
        }
        ASSERT_TRUE(vxtest::pump_until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }));
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
        ASSERT_TRUE(vxtest::xtest_key(c.keys));
        EXPECT_TRUE(vxtest::pump_until([&] { return dialog == nullptr; }))
            << c.what << " does not close the dialog";
        if (dialog != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
            gtk_widget_destroy(dialog);
        }
        vxtest::pump_for(50);
    }
}

// Counts the button releases this process has handled.
long g_releases = 0;

void count_releases(GdkEvent* event, gpointer) {
    const bool release = event->type == GDK_BUTTON_RELEASE;
    gtk_main_do_event(event);
    if (release)
        ++g_releases;
}

TEST_F(DialogGrab, ARightClickMenuThatCouldNotOpenIsNotKept) {
    gdk_event_handler_set(count_releases, nullptr, nullptr);
    const long before = g_releases;
    click_while_the_pointer_is_held(fw->drawing_area, "3", [&] { return g_releases > before; });
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    EXPECT_EQ(gtk_menu_get_for_attach_widget(fw->drawing_area), nullptr);
}

}  // namespace
