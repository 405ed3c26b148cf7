// Dragging the image out of the window by its handle onto a drop target of
// our own (vx_drop_target), with XTest pointer input under openbox: the
// target receives one file URI, and that file holds the shown image.
// session-options: --screen 1920x1200x24
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/dialog_support.h"
#include "support/file_support.h"
#include "support/pixel_support.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

// Runs xdotool with the given arguments while this process keeps handling
// its events, as a drag source must.
bool xdotool(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"xdotool"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    gdk_display_flush(gdk_display_get_default());
    g_autoptr(GSubprocess) process =
        g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, nullptr);
    if (process == nullptr)
        return false;
    bool done = false;
    g_subprocess_wait_async(
        process, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
    return vxtest::pump_until([&] { return done; }, 10000) && g_subprocess_get_successful(process);
}

// The drop target program and the lines it has printed so far.
class DropTarget {
public:
    bool start(int x, int y) {
        const std::string program = VX_PROGRAM_DIR "/vx_drop_target";
        const std::string sx = std::to_string(x);
        const std::string sy = std::to_string(y);
        const char* argv[] = {program.c_str(), "--x", sx.c_str(), "--y", sy.c_str(), nullptr};
        process_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
        if (process_ == nullptr)
            return false;
        input_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
        read_next();
        const bool ready = wait_for("ready ");
        return ready && sscanf(line("ready ").c_str(), "ready %d %d %d %d", &x_, &y_, &width_,
                               &height_) == 4;
    }
    ~DropTarget() {
        if (process_ != nullptr) {
            g_subprocess_force_exit(process_);
            g_subprocess_wait(process_, nullptr, nullptr);
        }
        if (input_ != nullptr) {
            g_cancellable_cancel(cancel_);
            vxtest::pump_until([&] { return !reading_; }, 2000);
            g_object_unref(input_);
        }
        if (process_ != nullptr)
            g_object_unref(process_);
        g_object_unref(cancel_);
    }
    bool wait_for(const std::string& prefix, int timeout_ms = 10000) {
        return vxtest::pump_until([&] { return !line(prefix).empty(); }, timeout_ms);
    }
    std::string line(const std::string& prefix) const {
        for (const std::string& l : lines_) {
            if (l.rfind(prefix, 0) == 0)
                return l;
        }
        return {};
    }
    std::vector<std::string> uris() const {
        std::vector<std::string> found;
        for (const std::string& l : lines_) {
            if (l.rfind("uri ", 0) == 0)
                found.push_back(l.substr(4));
        }
        return found;
    }
    int centre_x() const { return x_ + width_ / 2; }
    int centre_y() const { return y_ + height_ / 2; }

private:
    void read_next() {
        reading_ = true;
        g_data_input_stream_read_line_async(
            input_, G_PRIORITY_DEFAULT, cancel_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<DropTarget*>(data);
                g_autofree char* text = g_data_input_stream_read_line_finish(
                    G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
                self->reading_ = false;
                if (text == nullptr)
                    return;
                self->lines_.push_back(text);
                self->read_next();
            },
            this);
    }

    GSubprocess* process_ = nullptr;
    GDataInputStream* input_ = nullptr;
    GCancellable* cancel_ = g_cancellable_new();
    bool reading_ = false;
    std::vector<std::string> lines_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

class WindowDrag : public vxtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_EQ(g_mkdir(save_folder.c_str(), 0700), 0);
        Settings::instance()->save_directory = save_folder;
        ASSERT_TRUE(target.start(1400, 200));
    }
    // A fresh capture, or with `browse` a window that loads the newest file
    // of the save folder.
    void open(bool browse = false) {
        open_window(browse ? nullptr : vxtest::make_image(240, 160), 100, 300);
    }

    void drag_onto_target() { drag_onto(target); }
    // Presses on the handle, moves until GTK has begun the drag, then over
    // the target until it sees the drag, and releases there.
    void drag_onto(DropTarget& onto) {
        int hx = 0, hy = 0;
        ASSERT_TRUE(vxtest::root_origin(fw->drag_handle, &hx, &hy));
        hx += gtk_widget_get_allocated_width(fw->drag_handle) / 2;
        hy += gtk_widget_get_allocated_height(fw->drag_handle) / 2;
        bool begun = false;
        const gulong id =
            g_signal_connect(fw->drag_handle, "drag-begin",
                             G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer data) {
                                 *static_cast<bool*>(data) = true;
                             }),
                             &begun);
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(hx), std::to_string(hy)}));
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        for (int step = 1; step <= 10 && !begun; ++step) {
            ASSERT_TRUE(xdotool(
                {"mousemove", std::to_string(hx + 6 * step), std::to_string(hy + 4 * step)}));
            vxtest::pump_until([&] { return begun; }, 1000);
        }
        g_signal_handler_disconnect(fw->drag_handle, id);
        ASSERT_TRUE(begun);
        for (int step = 0; step < 10 && onto.line("over").empty(); ++step) {
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(onto.centre_x() + 3 * step),
                                 std::to_string(onto.centre_y())}));
            onto.wait_for("over", 1000);
        }
        ASSERT_FALSE(onto.line("over").empty());
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(onto.wait_for("dropped "));
    }

    vxtest::ScratchFolder scratch{"vx-drag"};
    const std::string folder = scratch.path();
    const std::string save_folder = folder + "/saved";
    DropTarget target;
};

// An image just loaded from the save folder is offered as its file: nothing
// is written, the file keeps its bytes. The space in the name must reach the
// target escaped and come back as the same path.
TEST_F(WindowDrag, LoadedImageIsOfferedAsItsFile) {
    const std::string path = save_folder + "/loaded image.png";
    g_autoptr(GdkPixbuf) saved = vxtest::make_image(200, 120);
    ASSERT_TRUE(gdk_pixbuf_save(saved, path.c_str(), "png", nullptr, nullptr));
    const std::string bytes = vxtest::read_file(path);
    open(true);
    ASSERT_EQ(fw->current_file_path, path);
    ASSERT_FALSE(fw->has_unsaved_changes);

    drag_onto_target();
    ASSERT_EQ(target.line("dropped "), "dropped 1");
    const std::vector<std::string> uris = target.uris();
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_NE(uris[0].find("loaded%20image.png"), std::string::npos) << uris[0];
    g_autofree char* received = g_filename_from_uri(uris[0].c_str(), nullptr, nullptr);
    ASSERT_NE(received, nullptr) << uris[0];
    EXPECT_EQ(std::string(received), path);
    EXPECT_EQ(vxtest::read_file(path), bytes);
    EXPECT_EQ(vxtest::list_folder(save_folder).size(), 1u);
    g_autoptr(GdkPixbuf) dropped = gdk_pixbuf_new_from_file(received, nullptr);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(vxtest::same_pixels(dropped, fw->shown_image()));
}

std::string received_path(const DropTarget& target) {
    const std::vector<std::string> uris = target.uris();
    if (uris.size() != 1)
        return {};
    g_autofree char* path = g_filename_from_uri(uris[0].c_str(), nullptr, nullptr);
    return path != nullptr ? path : "";
}

// A capture that was never saved is saved at the drop, and the new file in
// the save folder is what the target receives.
TEST_F(WindowDrag, FreshCaptureIsSavedAtTheDrop) {
    open();
    drag_onto_target();
    ASSERT_EQ(target.line("dropped "), "dropped 1");
    const std::string path = received_path(target);
    ASSERT_FALSE(path.empty()) << target.uris()[0];
    g_autofree char* dir = g_path_get_dirname(path.c_str());
    EXPECT_EQ(std::string(dir), save_folder);
    EXPECT_EQ(vxtest::list_folder(save_folder).size(), 1u);
    EXPECT_EQ(fw->current_file_path, path);
    EXPECT_FALSE(fw->has_unsaved_changes);
    EXPECT_EQ(fw->image_files.size(), 1u);
    g_autoptr(GdkPixbuf) dropped = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(vxtest::same_pixels(dropped, fw->shown_image()));
}

// An edited image loaded from the save folder: a new file holds the edits,
// the loaded file keeps its bytes.
TEST_F(WindowDrag, EditedLoadedImageIsSavedAsANewFile) {
    const std::string loaded = save_folder + "/Vellumix_20260101_120000.png";
    g_autoptr(GdkPixbuf) saved = vxtest::make_image(200, 120);
    ASSERT_TRUE(gdk_pixbuf_save(saved, loaded.c_str(), "png", nullptr, nullptr));
    const std::string bytes = vxtest::read_file(loaded);
    open(true);
    ASSERT_EQ(fw->current_file_path, loaded);
    fw->handle_rotate();
    ASSERT_TRUE(fw->has_unsaved_changes);

    drag_onto_target();
    ASSERT_EQ(target.line("dropped "), "dropped 1");
    const std::string path = received_path(target);
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path, loaded);
    EXPECT_EQ(vxtest::read_file(loaded), bytes);
    EXPECT_EQ(vxtest::list_folder(save_folder).size(), 2u);
    g_autoptr(GdkPixbuf) dropped = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(vxtest::same_pixels(dropped, fw->shown_image()));
    EXPECT_EQ(gdk_pixbuf_get_width(dropped), 120);  // rotated
}

// After an edit, a save and an undo the saved file no longer holds what
// the window shows although nothing is unsaved: the drop gets a new file of
// the shown image. Without the undo the saved file is offered as it is.
TEST_F(WindowDrag, SavedFileIsOfferedOnlyWhileItHoldsTheShownImage) {
    open();
    fw->handle_rotate();
    ASSERT_TRUE(fw->handle_save());
    const std::string saved = fw->current_file_path;
    const std::string bytes = vxtest::read_file(saved);

    drag_onto_target();
    ASSERT_EQ(target.line("dropped "), "dropped 1");
    EXPECT_EQ(received_path(target), saved);
    EXPECT_EQ(vxtest::list_folder(save_folder).size(), 1u);

    fw->handle_undo();
    ASSERT_FALSE(fw->has_unsaved_changes);
    DropTarget second;
    ASSERT_TRUE(second.start(1400, 650));
    drag_onto(second);
    ASSERT_EQ(second.line("dropped "), "dropped 1");
    const std::string path = received_path(second);
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path, saved);
    EXPECT_EQ(vxtest::read_file(saved), bytes);
    EXPECT_EQ(vxtest::list_folder(save_folder).size(), 2u);
    g_autoptr(GdkPixbuf) dropped = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(vxtest::same_pixels(dropped, fw->shown_image()));
    EXPECT_EQ(gdk_pixbuf_get_width(dropped), 240);  // not rotated
}

// A save that fails at the drop shows its error while the drag completes,
// and the target receives nothing: not the loaded file, which lacks the
// edits.
TEST_F(WindowDrag, FailedSaveAtTheDropGivesTheTargetNothing) {
    const std::string blocker = folder + "/a file";
    ASSERT_TRUE(g_file_set_contents(blocker.c_str(), "x", 1, nullptr));
    Settings::instance()->save_directory = blocker + "/saved";
    open();
    const std::string loaded = folder + "/loaded.png";
    ASSERT_TRUE(gdk_pixbuf_save(fw->shown_image(), loaded.c_str(), "png", nullptr, nullptr));
    fw->current_file_path = loaded;
    fw->push_history(GObjectPtr<GdkPixbuf>(vxtest::make_image(90, 70)));  // stands in for an edit
    fw->has_unsaved_changes = true;

    vxtest::DialogAnswerer answer({GTK_RESPONSE_OK});
    drag_onto_target();
    EXPECT_EQ(target.line("dropped "), "dropped 0");
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].message_type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(answer.seen()[0].text.rfind("Failed to save file:\n", 0), 0u)
        << answer.seen()[0].text;
    EXPECT_EQ(fw->current_file_path, loaded);
    EXPECT_TRUE(fw->has_unsaved_changes);
}

}  // namespace
