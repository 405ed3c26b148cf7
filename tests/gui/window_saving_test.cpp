// Save and Save As on a real window: the file holds the shown image at full
// resolution whatever the zoom, automatic names and suffixes, the feedback
// pause, the error dialog, a save folder given with a trailing slash, and the
// file chooser answered as a user would.
// session-options: --screen 1920x1200x24
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "editor/floating_window.h"
#include "files/save_name.h"
#include "settings/settings.h"
#include "support/dialog_support.h"
#include "support/file_support.h"
#include "support/pixel_support.h"
#include "support/window_support.h"

namespace {

// Any stat failure counts as absent, and a directory counts as existing, which the vanished-folder
// check in SaveAsFailuresLeaveTheWindowAsItWas relies on.
bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

::testing::AssertionResult file_shows(const std::string& path, const GdkPixbuf* shown) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GdkPixbuf) saved = gdk_pixbuf_new_from_file(path.c_str(), &error);
    // gdk-pixbuf sets the error whenever it returns null, so the message can be read here without
    // a check of its own.
    if (saved == nullptr)
        return ::testing::AssertionFailure() << path << ": " << error->message;
    // The format is recognised from the file's content, not its name, so a picture.jpg that holds
    // PNG data passes. The format record belongs to gdk-pixbuf and is not freed; its name is a
    // copy and is.
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr);
    g_autofree char* name = format != nullptr ? gdk_pixbuf_format_get_name(format) : nullptr;
    if (name == nullptr || std::string(name) != "png")
        return ::testing::AssertionFailure() << path << " is not PNG data";
    return vxtest::same_pixels(saved, shown);
}

// An edit: a half-transparent red block.
GdkPixbuf* edited(const GdkPixbuf* image) {
    return vxtest::edited_copy(image, {30, 40, 50, 20}, 0xff000080);
}

// googletest builds a new fixture for each test, so the window and paths start fresh, while the
// Settings singleton carries over from test to test. The tests save through fw, by key or by
// direct call, and compare the file on disk with fw->shown_image().
class WindowSaving : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        // Set anew before every test, because some tests point the shared settings at other
        // folders and do not put them back.
        Settings::instance()->save_directory = folder;
        Settings::instance()->toolbars_visible = true;
        GdkPixbuf* image = vxtest::make_image(320, 200);
        fw = new FloatingWindow(nullptr, image, 100, 150);  // owned by its window
        g_object_unref(image);
        fw->show();
        // A fatal failure here makes googletest skip the test body but still run TearDown.
        ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    }
    void TearDown() override {
        // fw is still null if SetUp stopped before creating it. The window owns fw, so fw must not
        // be touched after the destroy call.
        if (fw != nullptr && fw->window != nullptr)
            gtk_widget_destroy(GTK_WIDGET(fw->window));
        vxtest::pump_for(20);
    }
    // Ctrl+S through XTest, then waits until the save has been handled.
    std::string save_by_key() {
        // The changed path is the sign that the key press was handled, which works because a new
        // save never reuses the previous name. On a timeout the expectation fails without
        // stopping, and the old path is returned.
        const std::string before = fw->current_file_path;
        saves_seen = 0;
        EXPECT_TRUE(vxtest::xtest_key("ctrl+s"));
        EXPECT_TRUE(vxtest::pump_until([&] { return fw->current_file_path != before; }));
        return fw->current_file_path;
    }
    std::string nav_text() const { return gtk_label_get_text(GTK_LABEL(fw->nav_label)); }

    // Members are initialised in the order they are declared: root needs scratch, and folder needs
    // root, so these three must keep their order.
    vxtest::ScratchFolder scratch{"vx-saving"};
    const std::string root = scratch.path();
    const std::string folder = root + "/Pictures/Vellumix";
    FloatingWindow* fw = nullptr;
    int saves_seen = 0;
};

TEST_F(WindowSaving, CtrlSWritesTheShownImageAtFullResolution) {
    fw->push_history(GObjectPtr<GdkPixbuf>(edited(fw->shown_image())));
    fw->handle_zoom_in();
    fw->handle_zoom_in();  // the view is scaled, the file must not be
    ASSERT_TRUE(fw->has_unsaved_changes);

    const std::string path = save_by_key();
    EXPECT_EQ(path.rfind(folder + "/Vellumix_", 0), 0u) << path;
    // Only the length of the sample name matters: 10 characters for "/Vellumix_", 19 for the stamp
    // and 4 for ".png". A suffix such as _1 would make the path longer and fail here.
    EXPECT_EQ(path.size(), folder.size() + std::string("/Vellumix_2024-05-01_14-03-07.png").size());
    EXPECT_TRUE(file_shows(path, fw->shown_image()));
    EXPECT_FALSE(fw->has_unsaved_changes);
    EXPECT_EQ(fw->image_files, std::vector<std::string>{path});
    EXPECT_EQ(fw->current_image_index, 0);
    EXPECT_EQ(nav_text(), "1/1");

    // The Save button pauses, the keys do not.
    EXPECT_FALSE(gtk_widget_get_sensitive(fw->save_button));
    const std::string second = save_by_key();
    EXPECT_NE(second, path);
    EXPECT_TRUE(file_shows(path, fw->shown_image())) << "the first file is left as it was";
    EXPECT_EQ(nav_text(), "2/2");
    EXPECT_TRUE(
        vxtest::pump_until([&] { return gtk_widget_get_sensitive(fw->save_button); }, 4000));
    // Zero means that no pause is pending, so the id must be cleared when the button comes back.
    EXPECT_EQ(fw->save_feedback_timeout_id, 0u);

    // An undo after the save leaves the flag alone until the next edit.
    fw->handle_undo();
    EXPECT_FALSE(fw->has_unsaved_changes);
    const std::string third = save_by_key();
    EXPECT_TRUE(file_shows(third, fw->shown_image()));
}

TEST_F(WindowSaving, SavesInOneSecondTakeSuffixesInOrder) {
    std::map<std::string, std::vector<std::string>> by_stamp;
    const std::string prefix = folder + "/Vellumix_";
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(fw->handle_save());
        const std::string path = fw->current_file_path;
        // The 19 characters after the prefix are the stamp, as in 2024-05-01_14-03-07. Cutting
        // there drops any suffix and ".png", so the saves of one second land in the same list.
        by_stamp[path.substr(prefix.size(), 19)].push_back(path);
    }
    // Whatever second each save fell into, the names of one second run
    // base, _1, _2, ... in the order of the saves.
    for (const auto& [stamp, paths] : by_stamp) {
        // Paths were added in saving order, so the index is the expected suffix number. If three
        // saves fall in one second and the fourth in the next, n runs 0, 1, 2 and then 0 again.
        for (size_t n = 0; n < paths.size(); ++n)
            EXPECT_EQ(paths[n], save_candidate_path(folder, stamp, n));
    }
    EXPECT_EQ(fw->image_files.size(), 4u);
    EXPECT_EQ(nav_text(), "4/4");
}

TEST_F(WindowSaving, FailuresShowTheErrorDialogAndChangeNothing) {
    ASSERT_EQ(g_mkdir_with_parents(root.c_str(), 0755), 0);
    ASSERT_TRUE(g_file_set_contents((root + "/plain").c_str(), "x", 1, nullptr));
    fw->push_history(GObjectPtr<GdkPixbuf>(edited(fw->shown_image())));
    // The first two paths run into a plain file where a folder is needed, which fails even for
    // root, whom permission bits would not stop. The third is no path at all.
    for (const std::string& bad : {root + "/plain", root + "/plain/below", std::string()}) {
        SCOPED_TRACE(bad);
        Settings::instance()->save_directory = bad;
        // It must exist before the save starts, since handle_save returns only after its error
        // dialog has been answered.
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_OK});
        EXPECT_FALSE(fw->handle_save());
        ASSERT_EQ(answerer.seen().size(), 1u);
        const vxtest::SeenDialog& dialog = answerer.seen()[0];
        EXPECT_EQ(dialog.message_type, GTK_MESSAGE_ERROR);
        EXPECT_EQ(dialog.text.rfind("Failed to save file:\n", 0), 0u) << dialog.text;
        // Longer than the fixed heading, so some reason follows it.
        EXPECT_GT(dialog.text.size(), std::string("Failed to save file:\n").size());
        EXPECT_EQ(dialog.buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(fw->has_unsaved_changes);
        EXPECT_TRUE(fw->current_file_path.empty());
        EXPECT_TRUE(gtk_widget_get_sensitive(fw->save_button));
    }
    EXPECT_NE(fw->window, nullptr);
}

TEST_F(WindowSaving, SaveFolderWithATrailingSlashStillFindsTheSavedFile) {
    Settings::instance()->save_directory = folder + "/";
    const std::string path = save_by_key();
    EXPECT_NE(path.find("Vellumix//Vellumix_"), std::string::npos) << "the name is kept as built";
    EXPECT_TRUE(file_shows(path, fw->shown_image()));
    // An index of -1, as for a file saved elsewhere, would mean that the double slash kept the
    // path from being matched with the folder's list.
    EXPECT_EQ(fw->current_image_index, 0);
    EXPECT_EQ(nav_text(), "1/1");
}

TEST_F(WindowSaving, SaveAsWritesPngWhereverTheUserChooses) {
    const std::string elsewhere = root + "/elsewhere";
    ASSERT_EQ(g_mkdir_with_parents(elsewhere.c_str(), 0755), 0);
    ASSERT_TRUE(fw->handle_save());  // one file in the save folder
    // Kept to tell later whether Save As started a pause of its own.
    const guint pause = fw->save_feedback_timeout_id;
    fw->push_history(GObjectPtr<GdkPixbuf>(edited(fw->shown_image())));
    fw->handle_zoom_out();
    const std::string chosen = elsewhere + "/picture.jpg";
    // Runs for whatever dialog comes up, so the overwrite question has to be passed over.
    auto choose = [&](GtkDialog* dialog) {
        if (GTK_IS_FILE_CHOOSER(dialog))
            vxtest::choose_file(GTK_FILE_CHOOSER(dialog), elsewhere, "picture.jpg");
    };
    {
        // The name is filled in before Cancel is answered, so this also shows that a chosen name
        // alone writes nothing.
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_CANCEL}, choose);
        fw->handle_save_as();
        ASSERT_EQ(answerer.seen().size(), 1u);
        EXPECT_TRUE(answerer.seen()[0].file_chooser);
        EXPECT_EQ(answerer.seen()[0].title, "Save As...");
        EXPECT_EQ(answerer.seen()[0].buttons, (std::vector<std::string>{"Cancel", "Save"}));
        EXPECT_FALSE(file_exists(chosen));
        EXPECT_TRUE(fw->has_unsaved_changes);
    }
    {
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_ACCEPT}, choose);
        fw->handle_save_as();
        EXPECT_EQ(answerer.seen().size(), 1u);
    }
    EXPECT_EQ(fw->current_file_path, chosen);
    EXPECT_TRUE(file_shows(chosen, fw->shown_image()));
    EXPECT_FALSE(fw->has_unsaved_changes);
    // The file lies outside the save folder, so it has no position there, while the count still
    // shows the one file saved earlier.
    EXPECT_EQ(fw->current_image_index, -1);
    EXPECT_EQ(nav_text(), "-/1");
    // The Ctrl+S pause may have run out while the choosers were open (a slow,
    // instrumented build); a new id would be a pause of Save As's own.
    EXPECT_TRUE(fw->save_feedback_timeout_id == pause || fw->save_feedback_timeout_id == 0)
        << "no feedback pause of its own";

    // Over an existing file: the chooser asks first; declining returns to it.
    fw->handle_rotate();
    {
        // The answers run in turn: accept the chooser, decline the overwrite question, accept the
        // chooser that returns, then agree to overwrite. That makes four dialogs, with the
        // questions at indexes 1 and 3.
        vxtest::DialogAnswerer answerer(
            {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT, GTK_RESPONSE_ACCEPT},
            choose);
        fw->handle_save_as();
        ASSERT_EQ(answerer.seen().size(), 4u);
        EXPECT_FALSE(answerer.seen()[1].file_chooser);
        EXPECT_EQ(answerer.seen()[1].message_type, GTK_MESSAGE_QUESTION);
    }
    // The rotation turned the 320x200 image into 200x320, so the file left by the earlier save
    // could not pass.
    EXPECT_TRUE(file_shows(chosen, fw->shown_image()));
}

TEST_F(WindowSaving, SaveAsFailuresLeaveTheWindowAsItWas) {
    // The chooser itself notices a folder that vanished while it was open.
    const std::string gone = root + "/gone";
    ASSERT_EQ(g_mkdir_with_parents(gone.c_str(), 0755), 0);
    {
        // Accepting brings up the chooser's own error, OK dismisses it, and Cancel leaves the
        // chooser that is still waiting.
        vxtest::DialogAnswerer answerer(
            {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}, [&](GtkDialog* dialog) {
                // True only on the first pass: the folder is removed right after being chosen, so
                // when the chooser returns nothing is filled in.
                if (GTK_IS_FILE_CHOOSER(dialog) && g_file_test(gone.c_str(), G_FILE_TEST_EXISTS)) {
                    vxtest::choose_file(GTK_FILE_CHOOSER(dialog), gone, "x.png");
                    g_rmdir(gone.c_str());
                }
            });
        fw->handle_save_as();
        ASSERT_EQ(answerer.seen().size(), 3u);
        EXPECT_EQ(answerer.seen()[1].message_type, GTK_MESSAGE_ERROR);
    }
    EXPECT_FALSE(file_exists(gone));

    // A folder the chooser accepts but that cannot be written: our dialog.
    const std::string read_only = root + "/ro";
    ASSERT_EQ(g_mkdir_with_parents(read_only.c_str(), 0755), 0);
    // A read-only mount refuses writes even from root, so the chooser can enter the folder while
    // the save fails with EROFS.
    ASSERT_EQ(mount("tmpfs", read_only.c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0)
        << "mounting needs root: " << g_strerror(errno);
    {
        vxtest::DialogAnswerer answerer(
            {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_OK}, [&](GtkDialog* dialog) {
                if (GTK_IS_FILE_CHOOSER(dialog))
                    vxtest::choose_file(GTK_FILE_CHOOSER(dialog), read_only, "x.png");
            });
        fw->handle_save_as();
        ASSERT_EQ(answerer.seen().size(), 2u);
        EXPECT_EQ(answerer.seen()[1].message_type, GTK_MESSAGE_ERROR);
        const std::string& text = answerer.seen()[1].text;
        EXPECT_EQ(text.rfind("Failed to save file:\n", 0), 0u) << text;
        // The system's own wording for EROFS shows that the write itself failed, not some earlier
        // step.
        EXPECT_NE(text.find(g_strerror(EROFS)), std::string::npos) << text;
    }
    // A lazy unmount detaches the folder even if something still holds it open.
    umount2(read_only.c_str(), MNT_DETACH);
    EXPECT_TRUE(fw->current_file_path.empty());
    EXPECT_NE(fw->window, nullptr);
}

}  // namespace
