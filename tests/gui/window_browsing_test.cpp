// Browsing the save folder on a real window: browse mode opens on the newest
// file, previous and next step and wrap, loading replaces the history, broken
// files stop a step, unsaved edits are asked about, and Delete removes the
// file and shows its neighbour, or closes the window when none is left.
// session-options: --screen 1920x1200x24
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <zlib.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/dialog_support.h"
#include "support/file_support.h"
#include "support/placement_support.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace {

// Image i of the folder: its own size and colour, so a wrong file shows.
GdkPixbuf* numbered_image(int i) {
    // Image 5 is 120 + 50 by 90 + 25, so 170 x 115. The caller owns the returned reference.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 120 + 10 * i, 90 + 5 * i);
    // The number is added to the red byte of an RGBA value: image 3 gives 0x132030ff. The low byte
    // is alpha, which has no effect on an image without an alpha channel.
    gdk_pixbuf_fill(image, 0x10203000u + (uint32_t(i) << 24) + 0xff);
    return image;
}

// Compares the size and the first pixel. One pixel is enough because a numbered image is one solid
// colour. With no image shown the answer is false.
bool shows_image(FloatingWindow* fw, int i) {
    g_autoptr(GdkPixbuf) expected = numbered_image(i);
    const GdkPixbuf* shown = fw->shown_image();
    if (shown == nullptr || gdk_pixbuf_get_width(shown) != gdk_pixbuf_get_width(expected) ||
        gdk_pixbuf_get_height(shown) != gdk_pixbuf_get_height(expected))
        return false;
    const guint8* a = gdk_pixbuf_read_pixels(shown);
    const guint8* b = gdk_pixbuf_read_pixels(expected);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Filled by record_warning and emptied in SetUp. Tests clear it before a step whose warnings they
// want to see alone.
std::vector<std::string> g_warnings;

// A GLib log handler is a plain function pointer, so the messages go to a global and not to the
// fixture.
void record_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    g_warnings.push_back(message);
}

class WindowBrowsing : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        // The folder must exist before the settings name it and before fill_folder saves into it.
        ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
        // From the defaults: nothing is saved, asked or copied on close.
        vxtest::reset_settings()->save_directory = folder;
        g_warnings.clear();
        // The null domain takes messages logged without a domain, so warnings GTK logs under its
        // own name are not recorded here.
        handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, record_warning, nullptr);
    }
    void TearDown() override {
        // `closed` is tested first because fw goes away with its window: once the destroy handler
        // has run, fw must not be read.
        if (!closed && fw != nullptr && fw->window != nullptr)
            gtk_widget_destroy(GTK_WIDGET(fw->window));
        // Events left over from the destroyed window run while the log handler is still installed.
        vxtest::pump_for(20);
        g_log_remove_handler(nullptr, handler);
        // The fixture's members outlive TearDown, so the mounts are detached before the scratch
        // folder object goes.
        for (const std::string& point : mounts)
            umount2(point.c_str(), MNT_DETACH);
    }
    // Files 1..count named by time stamp, oldest first.
    void fill_folder(int count) {
        for (int i = 1; i <= count; ++i) {
            g_autoptr(GdkPixbuf) image = numbered_image(i);
            ASSERT_TRUE(gdk_pixbuf_save(image, path_of(i).c_str(), "png", nullptr, nullptr));
        }
    }
    // Keep i to one digit. File 10 would end in "-010", which sorts before "-02", and name order
    // would no longer match the numbers.
    std::string path_of(int i) const {
        return folder + "/Vellumix_2024-05-01_14-03-0" + std::to_string(i) + ".png";
    }
    // A null capture opens the window in browse mode; an image opens it as a fresh capture. May be
    // called again in one test once the previous window is closed. A failed ASSERT here leaves
    // this helper, not the test that called it.
    void open(GdkPixbuf* capture) {
        fw = new FloatingWindow(nullptr, capture, 200, 200);  // owned by its window
        closed = false;
        // Connected before the window is shown, so an early close is seen as well. The flag lives
        // in the fixture, which outlasts the window. The unary plus turns the lambda into the
        // function pointer that G_CALLBACK needs.
        g_signal_connect(fw->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                             *static_cast<bool*>(flag) = true;
                         }),
                         &closed);
        fw->show();
        ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
        gtk_window_present(fw->window);
        // XTest keys go to whichever window has the focus, so a key sent before this one is active
        // could be lost.
        ASSERT_TRUE(vxtest::pump_until([&] { return gtk_window_is_active(fw->window); }));
    }
    void open_capture() {
        g_autoptr(GdkPixbuf) capture = vxtest::make_image(200, 150);
        open(capture);
    }
    // A key through XTest, then waits until `handled` holds.
    void key(const char* keys, const std::function<bool()>& handled) {
        // The key is only queued here. Its effect is seen when the main loop runs in the next
        // line, so `handled` must describe the state after the step and not one that already
        // holds.
        ASSERT_TRUE(vxtest::xtest_key(keys));
        ASSERT_TRUE(vxtest::pump_until(handled)) << keys;
    }
    // Position and count such as "3/5"; "-/5" when the image is not one of the files, "-/-" when
    // there are no files.
    std::string nav_text() const { return gtk_label_get_text(GTK_LABEL(fw->nav_label)); }

    // Members are initialised in this order: root needs scratch, and folder needs root.
    vxtest::ScratchFolder scratch{"vx-browsing"};
    const std::string root = scratch.path();
    const std::string folder = root + "/saved";
    // Mount points for TearDown to detach. A test adds one as soon as its mount succeeds.
    std::vector<std::string> mounts;
    FloatingWindow* fw = nullptr;
    bool closed = false;
    guint handler = 0;
};

TEST_F(WindowBrowsing, BrowseModeOpensOnTheNewestAndStepsWithWrap) {
    fill_folder(5);
    open(nullptr);
    EXPECT_TRUE(shows_image(fw, 5));
    EXPECT_EQ(fw->current_file_path, path_of(5));
    EXPECT_EQ(nav_text(), "5/5");
    EXPECT_TRUE(gtk_widget_get_sensitive(fw->prev_button));

    // Zooming first makes the size checks in the loop meaningful, since they would also pass at
    // 100% if a load reset the zoom.
    fw->handle_zoom_in();
    const double zoom = fw->zoom_level;
    // Left steps back and wraps from the first to the last.
    for (int expected : {4, 3, 2, 1, 5}) {
        SCOPED_TRACE(expected);
        // The window starts on 5, so the first press gives 4 and the fifth goes from 1 back to 5.
        key("Left", [&] { return fw->current_file_path == path_of(expected); });
        EXPECT_TRUE(shows_image(fw, expected));
        EXPECT_EQ(nav_text(), std::to_string(expected) + "/5");
        int w = 0;
        int h = 0;
        // The size request must follow the new image on each load: its pixels times the kept zoom,
        // cut to whole numbers.
        gtk_widget_get_size_request(fw->drawing_area, &w, &h);
        EXPECT_EQ(w, int(gdk_pixbuf_get_width(fw->shown_image()) * zoom));
        EXPECT_EQ(h, int(gdk_pixbuf_get_height(fw->shown_image()) * zoom));
    }
    // The Next button steps forward and wraps from the last to the first.
    g_signal_emit_by_name(fw->next_button, "clicked");
    // No pumping is needed before this check, as emitting the signal runs the button's handler
    // before it returns.
    EXPECT_TRUE(shows_image(fw, 1));
    key("Right", [&] { return fw->current_file_path == path_of(2); });
    EXPECT_DOUBLE_EQ(fw->zoom_level, zoom);

    // A load replaces the history: edits and their undo are gone.
    fw->handle_rotate();
    // Makes sure there is an edit to lose. With the default settings the next step drops it
    // without a question.
    EXPECT_TRUE(fw->has_unsaved_changes);
    key("Right", [&] { return fw->current_file_path == path_of(3); });
    // One entry is the loaded image itself, which leaves nothing to undo.
    EXPECT_EQ(fw->history.size(), 1u);
    EXPECT_FALSE(fw->has_unsaved_changes);
    EXPECT_FALSE(gtk_widget_get_sensitive(fw->undo_button));
    EXPECT_TRUE(g_warnings.empty());
}

// A solid image of `rgb` saved at `path`.
void save_solid(const std::string& path, int width, int height, guint32 rgb) {
    g_autoptr(GdkPixbuf) image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // Moves the colour up to make room for alpha: 0x30c050 becomes 0x30c050ff.
    gdk_pixbuf_fill(image, (rgb << 8) | 0xff);
    ASSERT_TRUE(gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr));
}

// Reads the root window at screen coordinates, so it tests what is really visible there, not what
// the window believes it has drawn. A failed grab counts as no match, which lets callers poll.
bool screen_pixel_is(int x, int y, guint32 rgb) {
    g_autoptr(GdkPixbuf) shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (shot == nullptr)
        return false;
    const guint8* p = gdk_pixbuf_read_pixels(shot);
    return p[0] == (rgb >> 16 & 0xff) && p[1] == (rgb >> 8 & 0xff) && p[2] == (rgb & 0xff);
}

// Saved full-screen captures of a larger screen are the usual case: a file
// larger than this screen must not push the window's bars off it, and no
// earlier window state may hide or displace the loaded image.
TEST_F(WindowBrowsing, ALoadedImageFitsTheMonitorOfTheWindow) {
    constexpr guint32 kBig = 0x30c050;
    constexpr guint32 kSmall = 0xe0a020;
    constexpr guint32 kNewest = 0x4080f0;
    // Indexed by file number. Files count from 1, so entry 0 is a filler.
    const guint32 colour_of[] = {0, kBig, kSmall, kNewest};
    GdkRectangle work;
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &work);
    // File 1 is 2400 pixels wide and must be wider than the work area, or the cases that expect a
    // lowered zoom would prove nothing.
    ASSERT_LT(work.width, 2400);
    save_solid(path_of(1), 2400, 1500, kBig);
    save_solid(path_of(2), 300, 200, kSmall);
    save_solid(path_of(3), 260, 180, kNewest);

    // The zoom after the load: as it was, lowered below 100% for the
    // screen, or back at the one the user chose (100% here).
    enum class Zoom { Kept, Lowered, Chosen };
    // `before` opens the window and puts it in the state to start from. The loop then presses Left
    // once and checks the window that results.
    struct Case {
        const char* what;
        std::function<void()> before;
        int loaded;  // the file Left shows
        Zoom zoom;
        bool stays_put;  // the window keeps its place
    };
    const Case kCases[] = {
        {"a big image on a small screen",
         [&] {
             // Browse mode opens on 3, so file 2 is loaded to make Left go to the big file 1.
             open(nullptr);
             fw->load_image_file(path_of(2));
         },
         1, Zoom::Lowered, false},
        {"a small image after a big one left of the screen",
         [&] {
             // The big file lowers the zoom by itself. Left then wraps from 1 to the small file 3,
             // where the zoom must return to 100%.
             open(nullptr);
             fw->load_image_file(path_of(1));
             gtk_window_move(fw->window, -358, 40);
             ASSERT_TRUE(vxtest::pump_until([&] {
                 int x = 0;
                 int y = 0;
                 gtk_window_get_position(fw->window, &x, &y);
                 // The window manager may adjust the requested place, so any position left of the
                 // screen will do.
                 return x < 0;
             }));
             ASSERT_LT(fw->zoom_level, 1.0);
         },
         3, Zoom::Chosen, false},
        {"after a capture at the right edge",
         [&] {
             g_autoptr(GdkPixbuf) capture = vxtest::make_image(200, 150);
             // The 200 pixel wide image ends exactly at the right edge of the work area. open()
             // can't be used because it places the capture at 200, 200.
             fw = new FloatingWindow(nullptr, capture, work.x + work.width - 200, 300);
             closed = false;
             g_signal_connect(fw->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                                  *static_cast<bool*>(flag) = true;
                              }),
                              &closed);
             fw->show();
             ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
             // The case needs an image drawn away from the window's left edge. Without this offset
             // the later check for 0 would hold from the start.
             ASSERT_GT(fw->image_offset_x, 0) << "the window ends at the screen's edge";
             gtk_window_present(fw->window);
             ASSERT_TRUE(vxtest::pump_until([&] { return gtk_window_is_active(fw->window); }));
         },
         3, Zoom::Kept, false},
        {"a small image that fits, zoomed in",
         [&] {
             open(nullptr);
             for (int i = 0; i < 3; ++i)
                 fw->handle_zoom_in();
         },
         2, Zoom::Kept, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
        // Zoom and frame are taken after the window has settled and before the key, as the values
        // to compare with.
        const double zoom = fw->zoom_level;
        const GdkRectangle frame = placement_checks::frame_of(fw);
        key("Left", [&] { return fw->current_file_path == path_of(c.loaded); });

        const guint32 colour = colour_of[c.loaded];
        int image_x = 0;
        int image_y = 0;
        // Polled, because the path changes before the window has finished its layout. The image
        // origin is written to the outer variables for the failure message; it stays 0,0 if the
        // frame never fits the work area.
        const auto shown_whole = [&] {
            const GdkRectangle now = placement_checks::frame_of(fw);
            if (now.x < work.x || now.y < work.y || now.x + now.width > work.x + work.width ||
                now.y + now.height > work.y + work.height ||
                !vxtest::root_origin(fw->drawing_area, &image_x, &image_y))
                return false;
            // At the drawing area's left edge: it lies over no region.
            const int right = image_x + fw->view_width() - 2;
            // Both test points lie one pixel inside the image. At 300 x 200 and 100% they are 1,1
            // and 298,198 from its origin, so a clipped or covered corner fails the check.
            const int bottom = image_y + fw->view_height() - 2;
            return screen_pixel_is(image_x + 1, image_y + 1, colour) &&
                   screen_pixel_is(right, bottom, colour) &&
                   gtk_widget_get_allocated_height(fw->drawing_area) == fw->view_height();
        };
        EXPECT_TRUE(vxtest::pump_until(shown_whole))
            << "window " << placement_checks::frame_of(fw).x << ","
            << placement_checks::frame_of(fw).y << " " << placement_checks::frame_of(fw).width
            << "x" << placement_checks::frame_of(fw).height << ", image at " << image_x << ","
            << image_y << " offset " << fw->image_offset_x << ", zoom " << fw->zoom_level;
        // The offset left by a capture at the screen's edge must not carry over to a loaded file.
        EXPECT_EQ(fw->image_offset_x, 0);
        switch (c.zoom) {
            case Zoom::Kept:
                EXPECT_DOUBLE_EQ(fw->zoom_level, zoom);
                break;
            case Zoom::Lowered:
                EXPECT_LT(fw->zoom_level, 1.0);
                break;
            case Zoom::Chosen:
                EXPECT_DOUBLE_EQ(fw->zoom_level, 1.0);
                break;
        }
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)),
                  std::to_string(zoom_percent(fw->zoom_level)) + "%");
        if (c.stays_put) {
            const GdkRectangle now = placement_checks::frame_of(fw);
            EXPECT_EQ(now.x, frame.x);
            EXPECT_EQ(now.y, frame.y);
        }
        // The next case makes its own window and resets `closed`, so this one has to be gone
        // first.
        gtk_widget_destroy(GTK_WIDGET(fw->window));
        ASSERT_TRUE(vxtest::pump_until([&] { return closed; }));
    }
}

TEST_F(WindowBrowsing, KeysPressedDuringALoadStepOnFromTheLoadedFile) {
    fill_folder(5);
    open(nullptr);
    // Both presses are queued before the first is handled, so the second
    // arrives while the first load is still laying out the window.
    ASSERT_TRUE(vxtest::xtest_key("Left"));
    // Sends the second Left and waits for 5, 4, 3. If a press were lost, the window would stay on
    // 4 and the wait would fail.
    key("Left", [&] { return fw->current_file_path == path_of(3); });
    EXPECT_EQ(nav_text(), "3/5");
    // Two presses are queued here and key() adds the third: 3, 4, 5, then the wrap to 1.
    ASSERT_TRUE(vxtest::xtest_key("Right"));
    ASSERT_TRUE(vxtest::xtest_key("Right"));
    key("Right", [&] { return fw->current_file_path == path_of(1); });
    EXPECT_EQ(nav_text(), "1/5");
    EXPECT_TRUE(shows_image(fw, 1));
}

TEST_F(WindowBrowsing, FreshCaptureBetweenTheSavedFiles) {
    fill_folder(5);
    open_capture();
    // A fresh capture has no place among the files, so previous leads to the newest and next to
    // the oldest.
    EXPECT_EQ(nav_text(), "-/5");
    key("Left", [&] { return fw->current_file_path == path_of(5); });
    gtk_widget_destroy(GTK_WIDGET(fw->window));
    ASSERT_TRUE(vxtest::pump_until([&] { return closed; }));

    open_capture();
    key("Right", [&] { return fw->current_file_path == path_of(1); });
    gtk_widget_destroy(GTK_WIDGET(fw->window));
    ASSERT_TRUE(vxtest::pump_until([&] { return closed; }));

    // Saved on the way, the capture is the newest file: previous shows the
    // one before it.
    Settings::instance()->auto_save_on_close = true;
    open_capture();
    key("Left", [&] { return fw->current_file_path == path_of(5); });
    // The sixth file is the capture saved by the step. It is the newest, so the file before it is
    // number 5 of 6.
    EXPECT_EQ(fw->image_files.size(), 6u);
    EXPECT_EQ(nav_text(), "5/6");
}

TEST_F(WindowBrowsing, UnsavedEditsAreAskedAboutBeforeAStep) {
    fill_folder(3);
    Settings::instance()->confirm_unsaved_edits = true;
    open(nullptr);
    fw->handle_rotate();
    {
        // Each answerer has its own block, so its count covers just the questions of one step.
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_CANCEL});
        fw->handle_prev_image();
        EXPECT_EQ(answerer.seen().size(), 1u);
    }
    // Cancel stops the step: the same file stays and the edit is still unsaved.
    EXPECT_EQ(fw->current_file_path, path_of(3));
    EXPECT_TRUE(fw->has_unsaved_changes);
    {
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_YES});
        fw->handle_next_image();
        EXPECT_EQ(answerer.seen().size(), 1u);
    }
    // Saved as the newest file, then next wraps to the first.
    EXPECT_EQ(fw->image_files.size(), 4u);
    EXPECT_EQ(fw->current_file_path, path_of(1));
}

TEST_F(WindowBrowsing, BrokenAndVanishedFiles) {
    fill_folder(4);
    // File 3 has a valid header and broken data: listed, but it cannot load.
    gchar* data = nullptr;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents(path_of(3).c_str(), &data, &size, nullptr));
    // A PNG ends with a 12 byte end chunk. Cutting 16 bytes removes it and the last 4 bytes of the
    // chunk before, while the header stays whole.
    ASSERT_TRUE(g_file_set_contents(path_of(3).c_str(), data, gssize(size - 16), nullptr));
    g_free(data);
    open(nullptr);
    EXPECT_EQ(nav_text(), "4/4");

    // A failed step must not move the position, so the second Left tries file 3 again instead of
    // going on to 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        g_warnings.clear();
        // The path does not change when a load fails, so the warning is the sign that the key was
        // handled.
        key("Left", [&] { return !g_warnings.empty(); });
        EXPECT_NE(g_warnings[0].find("Failed to load image '" + path_of(3) + "'"),
                  std::string::npos)
            << g_warnings[0];
        EXPECT_TRUE(shows_image(fw, 4)) << "the window keeps its image";
        EXPECT_EQ(nav_text(), "4/4");
    }
    // Goes from 4 round to 1 and does not touch the broken file 3.
    key("Right", [&] { return fw->current_file_path == path_of(1); });

    // An image too large to show is refused before it is decoded.
    ASSERT_TRUE(g_file_get_contents(path_of(2).c_str(), &data, &size, nullptr));
    // The length is given because PNG data contains zero bytes, which would end a C string early.
    const std::string original(data, size);
    g_free(data);
    std::string huge = original;
    // Width and height follow the 8 byte signature, the chunk length and the chunk type, at 8 + 4
    // + 4 = 16. 0x4e20 is 20000. The explicit 8 keeps the zero bytes of the literal.
    huge.replace(16, 8, std::string("\0\0\x4e\x20\0\0\x4e\x20", 8));  // 20000 x 20000
    // The checksum covers the 4 byte type and 13 bytes of header data, 17 bytes from offset 12. It
    // is stored at 12 + 17 = 29, highest byte first. Without a matching checksum the file would be
    // refused as damaged, not as too large.
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char(crc >> (24 - 8 * i));
    ASSERT_TRUE(g_file_set_contents(path_of(2).c_str(), huge.data(), gssize(huge.size()), nullptr));
    g_warnings.clear();
    key("Right", [&] { return !g_warnings.empty(); });
    EXPECT_NE(g_warnings[0].find("too large to show (20000 x 20000 pixels)"), std::string::npos)
        << g_warnings[0];
    EXPECT_TRUE(shows_image(fw, 1));
    // File 2 is restored because the next step has to load it.
    ASSERT_TRUE(
        g_file_set_contents(path_of(2).c_str(), original.data(), gssize(original.size()), nullptr));

    // The shown file vanishes behind the window's back: stepping goes on.
    g_unlink(path_of(1).c_str());
    key("Right", [&] { return fw->current_file_path == path_of(2); });
    // Files 2, 3 and 4 remain, and the broken file 3 still counts.
    EXPECT_EQ(nav_text(), "1/3");
}

TEST_F(WindowBrowsing, FolderWithoutImages) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case kCases[] = {
        {"empty", [] {}},
        {"missing", [&] { g_rmdir(folder.c_str()); }},
        {"a plain file",
         [&] {
             g_rmdir(folder.c_str());
             g_file_set_contents(folder.c_str(), "x", 1, nullptr);
         }},
    };
    // With saving on close switched on, closing a window that has no image must still work.
    Settings::instance()->auto_save_on_close = true;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.make();
        open(nullptr);
        EXPECT_EQ(fw->shown_image(), nullptr);
        EXPECT_EQ(nav_text(), "-/-");
        EXPECT_FALSE(gtk_widget_get_sensitive(fw->prev_button));
        // Called directly, as the button is insensitive. With no image these calls must change
        // nothing and ask nothing.
        fw->handle_prev_image();
        fw->handle_next_image();
        fw->handle_delete();
        EXPECT_EQ(fw->shown_image(), nullptr);
        key("Escape", [&] { return closed; });
        // Works for all three cases, whether the path is a folder, a file or missing, and leaves
        // an empty folder for the next one.
        const std::string command = "rm -rf '" + folder + "' && mkdir '" + folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
}

TEST_F(WindowBrowsing, DeleteAsksRemovesAndShowsTheNeighbour) {
    fill_folder(5);
    open(nullptr);
    fw->load_image_file(path_of(3));
    ASSERT_EQ(nav_text(), "3/5");

    // No, and closing the question through the window manager, change nothing.
    for (int answer : {int(GTK_RESPONSE_NO), int(GTK_RESPONSE_DELETE_EVENT)}) {
        vxtest::DialogAnswerer answerer({answer});
        key("Delete", [&] { return answerer.seen().size() == 1; });
        // Gives a wrong deletion time to show before the checks below.
        vxtest::pump_for(100);
        EXPECT_EQ(answerer.seen()[0].message_type, GTK_MESSAGE_QUESTION);
        EXPECT_EQ(answerer.seen()[0].text,
                  "Are you sure you want to delete this file?\n" + path_of(3));
        EXPECT_EQ(answerer.seen()[0].buttons, (std::vector<std::string>{"No", "Yes"}));
        EXPECT_TRUE(g_file_test(path_of(3).c_str(), G_FILE_TEST_EXISTS));
        EXPECT_EQ(nav_text(), "3/5");
    }
    struct Step {
        int shown;  // the file shown, deleted with Yes
        int next;   // the file shown afterwards
        const char* label;
    };
    // The older neighbour is preferred. Deleting 3 shows 2, second of 1, 2, 4, 5. File 1 has no
    // older one, so 2 follows, first of 2, 4, 5. Deleting 2 then shows 4, first of 4, 5.
    const Step kSteps[] = {{3, 2, "2/4"}, {1, 2, "1/3"}, {2, 4, "1/2"}};
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.shown);
        // Only the second step needs a load; the other two files are already on show.
        if (fw->current_file_path != path_of(step.shown))
            fw->load_image_file(path_of(step.shown));
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_YES});
        key("Delete", [&] { return fw->current_file_path != path_of(step.shown); });
        EXPECT_FALSE(g_file_test(path_of(step.shown).c_str(), G_FILE_TEST_EXISTS));
        EXPECT_EQ(fw->current_file_path, path_of(step.next));
        EXPECT_TRUE(shows_image(fw, step.next));
        EXPECT_EQ(nav_text(), step.label);
    }
}

TEST_F(WindowBrowsing, TheDeleteQuestionShowsANameThatIsNotUtf8Readably) {
    // The bytes 0xff and 0xfe cannot occur in UTF-8, but a Linux file name may hold them.
    const std::string odd = folder + "/odd \xff\xfe name.png";
    g_autoptr(GdkPixbuf) image = numbered_image(1);
    ASSERT_TRUE(gdk_pixbuf_save(image, odd.c_str(), "png", nullptr, nullptr));
    open(nullptr);
    ASSERT_EQ(fw->current_file_path, odd);
    vxtest::DialogAnswerer answerer({GTK_RESPONSE_NO});
    fw->handle_delete();
    ASSERT_EQ(answerer.seen().size(), 1u);
    const std::string& text = answerer.seen()[0].text;
    EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr)) << text;
    // Each bad byte appears as U+FFFD, which is ef bf bd in UTF-8, and the rest of the name stays
    // readable.
    EXPECT_NE(text.find("odd \xef\xbf\xbd\xef\xbf\xbd name.png"), std::string::npos) << text;
    EXPECT_TRUE(g_file_test(odd.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(WindowBrowsing, DeletingTheLastFileOrDiscardingClosesOrMovesOn) {
    fill_folder(1);
    // A fresh capture: the discard question, then the last file.
    open_capture();
    fw->handle_rotate();
    {
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_YES});
        fw->handle_delete();
        ASSERT_EQ(answerer.seen().size(), 1u);
        // The capture has no file, so the question is about discarding it and not about deleting a
        // file.
        EXPECT_EQ(answerer.seen()[0].text, "Discard this screenshot?");
    }
    EXPECT_EQ(fw->current_file_path, path_of(1));
    EXPECT_FALSE(fw->has_unsaved_changes);

    // The only file: deleted, and the window closes without saving or copying.
    Settings::instance()->auto_save_on_close = true;
    Settings::instance()->auto_copy_on_close = true;
    {
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_YES});
        fw->handle_delete();
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(g_file_test(path_of(1).c_str(), G_FILE_TEST_EXISTS));
    g_autoptr(GDir) dir = g_dir_open(folder.c_str(), 0, nullptr);
    // A null name from the first read means the folder is empty.
    EXPECT_EQ(g_dir_read_name(dir), nullptr) << "nothing was saved on the way";

    // Discarding a capture with no file in the folder closes the window too.
    open_capture();
    {
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_YES});
        fw->handle_delete();
    }
    // open() set the flag back to false, so this is the close of the second window.
    EXPECT_TRUE(closed);
}

// The shown file was removed by another program: Delete discards the image,
// and the gone file is no neighbour to move to.
TEST_F(WindowBrowsing, DiscardingAFileThatVanishedMovesOnOrCloses) {
    struct Case {
        int files;
        int shown;  // removed behind the window's back
        int next;   // shown afterwards; 0: the window closes
        const char* label;
    };
    // Without file 1 the list is 2, 3 and file 2 is 1/2. Without file 3 it is 1, 2 and file 2 is
    // 2/2. Without the single file there is nothing to show.
    const Case kCases[] = {{3, 1, 2, "1/2"}, {3, 3, 2, "2/2"}, {1, 1, 0, ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE("file " + std::to_string(c.shown) + " of " + std::to_string(c.files));
        const std::string command = "rm -rf '" + folder + "' && mkdir '" + folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        fill_folder(c.files);
        open(nullptr);
        // Browse mode already shows the newest file, so a load is needed just for an older one.
        if (c.shown != c.files) {
            ASSERT_TRUE(fw->load_image_file(path_of(c.shown)));
        }
        ASSERT_EQ(g_unlink(path_of(c.shown).c_str()), 0);
        g_warnings.clear();
        {
            vxtest::DialogAnswerer answerer({GTK_RESPONSE_YES});
            fw->handle_delete();
            ASSERT_EQ(answerer.seen().size(), 1u);
            EXPECT_EQ(answerer.seen()[0].text, "Discard this screenshot?");
        }
        // A warning here would mean that the window tried to load the file that is gone.
        EXPECT_EQ(g_warnings, std::vector<std::string>{});
        if (c.next == 0) {
            EXPECT_TRUE(closed);
            continue;
        }
        ASSERT_FALSE(closed);
        EXPECT_EQ(fw->current_file_path, path_of(c.next));
        EXPECT_TRUE(shows_image(fw, c.next));
        EXPECT_EQ(nav_text(), c.label);
        gtk_widget_destroy(GTK_WIDGET(fw->window));
        ASSERT_TRUE(vxtest::pump_until([&] { return closed; }));
    }
}

TEST_F(WindowBrowsing, AFileThatCannotBeRemovedIsReported) {
    const std::string mounted = folder;
    // Mounting needs root, and root is not held back by file permissions. A read-only file system
    // refuses the removal even then.
    ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m"), 0)
        << "mounting needs root: " << g_strerror(errno);
    // Recorded at once, so TearDown detaches the mount even if a later step fails.
    mounts.push_back(mounted);
    fill_folder(2);
    // The files must be written before this point, since the remount makes the same file system
    // read-only.
    ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    open(nullptr);
    ASSERT_EQ(fw->current_file_path, path_of(2));
    {
        // Yes answers the delete question and OK closes the error message that follows.
        vxtest::DialogAnswerer answerer({GTK_RESPONSE_YES, GTK_RESPONSE_OK});
        fw->handle_delete();
        ASSERT_EQ(answerer.seen().size(), 2u);
        EXPECT_EQ(answerer.seen()[1].message_type, GTK_MESSAGE_ERROR);
        EXPECT_EQ(answerer.seen()[1].text,
                  "Failed to delete file:\n" + path_of(2) + "\n" + g_strerror(EROFS));
    }
    // A failed removal leaves the window open, on the same file and with both files still listed.
    EXPECT_FALSE(closed);
    EXPECT_EQ(fw->current_file_path, path_of(2));
    EXPECT_EQ(fw->image_files.size(), 2u);
    EXPECT_EQ(nav_text(), "2/2");
}

}  // namespace
