// Closing a window under every combination of the three closing settings:
// what is saved, what is asked, what reaches the clipboard, and whether the
// window goes, through the close key, the window manager and the menu item.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "editor/floating_window.h"
#include "files/image_folder.h"
#include "settings/settings.h"
#include "support/dialog_support.h"
#include "support/file_support.h"
#include "support/pixel_support.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace {

// Opens real windows in a chosen state, closes each one by key, window manager or menu, and checks
// which files, dialogs and clipboard contents result. The fixture shares one window pointer and
// one `closed` flag, which the window's destroy signal sets, so a window has to be gone before the
// next is opened. A table drives the settings, one window per row, while a second test makes the
// automatic save fail and then lets it succeed. Input is only sent by the helpers; the tests pump
// events until the outcome shows.
enum class Start { Fresh, Edited, LoadedUnedited, NoImage };
enum class CloseBy { Key, WindowManager, MenuItem };

const char* close_name(CloseBy by) {
    switch (by) {
        case CloseBy::Key:
            return "Esc";
        case CloseBy::WindowManager:
            return "window manager";
        case CloseBy::MenuItem:
            return "menu item";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new way of closing is not named.
    return "";
}

// The caller owns the returned copy; `open()` hands it straight to the history.
GdkPixbuf* edited(const GdkPixbuf* image) {
    return vxtest::edited_copy(image, {10, 10, 40, 30}, 0x00ff00ff);
}

class WindowClosing : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        // From the defaults: nothing is saved, asked or copied on close.
        vxtest::reset_settings()->save_directory = folder;
        // The clipboard belongs to the display, not to the fixture, so an image from an earlier
        // test could otherwise pass for a copy made here.
        gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    }
    void TearDown() override {
        // `closed` is tested first because `fw` is owned by its window and must not be read once
        // that is gone. Destroying the widget sends no delete-event, so no closing question can
        // hold up the teardown.
        if (!closed && fw != nullptr && fw->window != nullptr)
            gtk_widget_destroy(GTK_WIDGET(fw->window));
        vxtest::pump_for(20);
    }

    // The assertions in here return from this function only, so a caller has to check
    // `HasFatalFailure()` before using the window.
    void open(Start start) {
        closed = false;
        if (start == Start::NoImage) {
            fw = new FloatingWindow(nullptr, nullptr, 0, 0);  // browse mode, empty folder
        } else {
            GdkPixbuf* image = vxtest::make_image(240, 160);
            fw = new FloatingWindow(nullptr, image, 200, 200);  // owned by its window
            g_object_unref(image);
        }
        // The unary plus turns the lambda into a plain function pointer, which `G_CALLBACK` can
        // cast. The handler writes into the fixture, so the window must not outlive it.
        g_signal_connect(fw->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                             *static_cast<bool*>(flag) = true;
                         }),
                         &closed);
        fw->show();
        ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
        // The file is written here, before the caller counts, so it belongs to the starting state
        // and not to what the close writes.
        if (start == Start::LoadedUnedited) {
            ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
            GdkPixbuf* image = vxtest::make_image(100, 80);
            ASSERT_TRUE(
                gdk_pixbuf_save(image, (folder + "/loaded.png").c_str(), "png", nullptr, nullptr));
            g_object_unref(image);
            ASSERT_TRUE(fw->load_image_file(folder + "/loaded.png"));
        }
        if (start == Start::Edited)
            fw->push_history(GObjectPtr<GdkPixbuf>(edited(fw->shown_image())));
    }

    // Closes through `by`; returns once the window is gone or the close was
    // handled and refused.
    void close(CloseBy by) {
        // The branches only issue the request. What follows it, a destroyed window or an answered
        // dialog, is awaited by the caller.
        switch (by) {
            case CloseBy::Key:
                // A synthetic key goes to whichever window has the focus, so the window must be
                // active before Escape is sent.
                gtk_window_present(fw->window);
                ASSERT_TRUE(vxtest::pump_until([&] { return gtk_window_is_active(fw->window); }));
                ASSERT_TRUE(vxtest::xtest_key("Escape"));
                break;
            case CloseBy::WindowManager:
                gtk_window_present(fw->window);
                ASSERT_TRUE(vxtest::pump_until([&] { return gtk_window_is_active(fw->window); }));
                ASSERT_TRUE(vxtest::xtest_key("alt+F4"));  // openbox's Close
                break;
            case CloseBy::MenuItem: {
                GtkWidget* menu =
                    GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(fw->menu_button)));
                GtkWidget* item = vxtest::menu_item_labelled(menu, "Close (Esc)");
                ASSERT_NE(item, nullptr);
                gtk_menu_item_activate(GTK_MENU_ITEM(item));
                break;
            }
        }
    }

    // The error text is dropped: the folder need not exist before the first save, and the tests
    // count on an empty list then.
    std::vector<std::string> listed_files() {
        ImageFolderScanner scanner;
        std::vector<std::string> files;
        std::string error;
        scanner.scan(folder, &files, &error);
        return files;
    }
    size_t saved_files() { return listed_files().size(); }

    // Members are initialised in the order they are declared, and each path is built from the one
    // above it, so these three must stay in this order.
    vxtest::ScratchFolder scratch{"vx-closing"};
    const std::string root = scratch.path();
    // Not created by the fixture: a row that saves also proves that saving creates a missing
    // folder.
    const std::string folder = root + "/saved";
    FloatingWindow* fw = nullptr;
    bool closed = false;
};

TEST_F(WindowClosing, EverySettingCombination) {
    // The number of answers is also the number of dialogs expected, so an empty list means that no
    // question may appear.
    struct Case {
        const char* what;
        bool auto_save, confirm, auto_copy;
        Start start;
        std::vector<int> answers;  // to the Unsaved Changes question, in turn
        bool closes;
        size_t files;  // written by the close
        bool copied;
    };
    const std::vector<Case> kCases = {
        {"all off: edits dropped", false, false, false, Start::Edited, {}, true, 0, false},
        {"auto save: a fresh capture is saved",
         true,
         false,
         false,
         Start::Fresh,
         {},
         true,
         1,
         false},
        {"auto save: a loaded file is not saved again",
         true,
         false,
         false,
         Start::LoadedUnedited,
         {},
         true,
         0,
         false},
        {"auto save wins over the question", true, true, false, Start::Edited, {}, true, 1, false},
        {"question only for edits", false, true, false, Start::Fresh, {}, true, 0, false},
        {"question: Cancel keeps the window",
         false,
         true,
         false,
         Start::Edited,
         {GTK_RESPONSE_CANCEL},
         false,
         0,
         false},
        {"question: closing it keeps the window",
         false,
         true,
         false,
         Start::Edited,
         {GTK_RESPONSE_DELETE_EVENT},
         false,
         0,
         false},
        {"question: Discard", false, true, false, Start::Edited, {GTK_RESPONSE_NO}, true, 0, false},
        {"question: Save", false, true, false, Start::Edited, {GTK_RESPONSE_YES}, true, 1, false},
        {"Discard, then the copy",
         false,
         true,
         true,
         Start::Edited,
         {GTK_RESPONSE_NO},
         true,
         0,
         true},
        {"save first, copy second", true, false, true, Start::Edited, {}, true, 1, true},
        {"no image: closes whatever auto save says",
         true,
         true,
         true,
         Start::NoImage,
         {},
         true,
         0,
         false},
    };
    const CloseBy kBy[] = {CloseBy::Key, CloseBy::WindowManager, CloseBy::MenuItem};
    for (size_t i = 0; i < kCases.size(); ++i) {
        const Case& c = kCases[i];
        // Each row is closed in one way only, taken in turn: row 0 by Esc, row 1 by the window
        // manager, row 2 by the menu, row 3 by Esc again. Inserting a row shifts the way used for
        // all rows after it.
        const CloseBy by = kBy[i % 3];
        SCOPED_TRACE(std::string(c.what) + ", closed by " + close_name(by));
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        Settings* settings = Settings::instance();
        settings->auto_save_on_close = c.auto_save;
        settings->confirm_unsaved_edits = c.confirm;
        settings->auto_copy_on_close = c.auto_copy;
        gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        open(c.start);
        if (HasFatalFailure())
            return;
        // Counted after `open()`: a LoadedUnedited row starts at 1 and must end at 1, giving 0
        // files written; the other rows start at 0.
        const size_t before = saved_files();
        // A reference of our own keeps the image alive for the comparisons below, which run after
        // the window and its history may be gone.
        g_autoptr(GdkPixbuf) shown = nullptr;
        if (fw->shown_image() != nullptr)
            shown = GDK_PIXBUF(g_object_ref(fw->shown_image()));
        {
            // Must exist before the close is requested, so that it is there to answer the
            // question.
            vxtest::DialogAnswerer answerer(c.answers);
            close(by);
            // A refused close is proven handled by the answered question.
            if (c.closes) {
                ASSERT_TRUE(vxtest::pump_until([&] { return closed; }));
            } else {
                ASSERT_TRUE(
                    vxtest::pump_until([&] { return answerer.seen().size() == c.answers.size(); }));
                // Gives a window that goes in spite of the refusal time to do so before `closed`
                // is checked.
                vxtest::pump_for(200);
            }
            EXPECT_EQ(answerer.seen().size(), c.answers.size());
            if (!answerer.seen().empty()) {
                const vxtest::SeenDialog& dialog = answerer.seen()[0];
                EXPECT_EQ(dialog.title, "Unsaved Changes");
                EXPECT_EQ(dialog.message_type, GTK_MESSAGE_OTHER) << "a plain dialog, no icon";
                EXPECT_EQ(dialog.text, "You have unsaved changes. Do you want to save them?");
                EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Cancel", "Discard", "Save"}));
            }
        }
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(saved_files() - before, c.files);
        // With nothing there before, the only file listed is the one the close wrote.
        if (c.files == 1 && before == 0) {
            const std::string saved = listed_files().at(0);
            g_autoptr(GdkPixbuf) on_disk = gdk_pixbuf_new_from_file(saved.c_str(), nullptr);
            EXPECT_TRUE(vxtest::same_pixels(on_disk, shown)) << saved;
        }
        // Read after the window has gone in the rows that copy, so the copied image has to outlive
        // its window.
        g_autoptr(GdkPixbuf) clip =
            gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        EXPECT_EQ(clip != nullptr, c.copied);
        if (c.copied) {
            EXPECT_TRUE(vxtest::same_pixels(clip, shown));
        }
        // The refused rows leave their window open, with its edits still marked unsaved. It is
        // destroyed directly, since another close request would only ask again.
        if (!closed) {
            EXPECT_TRUE(fw->has_unsaved_changes);
            gtk_widget_destroy(GTK_WIDGET(fw->window));
        }
        vxtest::pump_until([&] { return closed; });
    }
}

TEST_F(WindowClosing, FailingAutoSaveKeepsTheWindowUntilASaveSucceeds) {
    ASSERT_EQ(g_mkdir_with_parents(root.c_str(), 0755), 0);
    // A plain file where the save folder should be makes every save fail, whatever rights the user
    // running the test has.
    ASSERT_TRUE(g_file_set_contents(folder.c_str(), "a plain file", -1, nullptr));
    Settings::instance()->auto_save_on_close = true;
    open(Start::Edited);
    // Both attempts act on the same window, so the second also shows that a failed save leaves it
    // able to be closed again. Each round has its own answerer, which keeps the expected count at
    // 1.
    for (CloseBy by : {CloseBy::Key, CloseBy::MenuItem}) {
        SCOPED_TRACE(close_name(by));
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_OK});
        close(by);
        ASSERT_TRUE(vxtest::pump_until([&] { return answerer.seen().size() == 1; }));
        EXPECT_EQ(answerer.seen()[0].message_type, GTK_MESSAGE_ERROR);
        // `rfind` from position 0 is a prefix test; the rest of the message is left open.
        EXPECT_EQ(answerer.seen()[0].text.rfind("Failed to save file:\n", 0), 0u);
        vxtest::pump_for(100);
        EXPECT_FALSE(closed);
    }
    // The folder becomes usable: the next close saves and goes.
    g_unlink(folder.c_str());
    // No answerer is active now, so a dialog that needed an answer would keep the window open and
    // fail the wait below.
    close(CloseBy::Key);
    ASSERT_TRUE(vxtest::pump_until([&] { return closed; }));
    EXPECT_EQ(saved_files(), 1u);
}

}  // namespace
