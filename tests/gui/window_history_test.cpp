// The edit history on a real window: push and the redo branch, undo, redo,
// rotate, the unsaved flag, button sensitivity, the drawing area's size at
// every zoom, and that a closed window releases every image it held.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include <vector>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

class WindowHistory : public vxtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        GdkPixbuf* image = vxtest::make_image(400, 300);
        fw = new FloatingWindow(nullptr, image, 100, 200);  // owned by its window
        g_object_unref(image);
        fw->show();
    }

    void expect_size(int width, int height) {
        int w = 0;
        int h = 0;
        gtk_widget_get_size_request(fw->drawing_area, &w, &h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
    bool undo_sensitive() const { return gtk_widget_get_sensitive(fw->undo_button); }
    bool redo_sensitive() const { return gtk_widget_get_sensitive(fw->redo_button); }
};

TEST_F(WindowHistory, FreshCapture) {
    EXPECT_EQ(fw->history.size(), 1u);
    EXPECT_EQ(fw->history_index, 0);
    EXPECT_FALSE(undo_sensitive());
    EXPECT_FALSE(redo_sensitive());
    EXPECT_FALSE(fw->has_unsaved_changes);
    fw->handle_undo();
    fw->handle_redo();
    EXPECT_EQ(fw->history_index, 0);
}

TEST_F(WindowHistory, CommitsUndoRedoAndTheRedoBranch) {
    std::vector<GdkPixbuf*> pushed;
    for (int i = 0; i < 3; ++i) {
        pushed.push_back(vxtest::make_image(400, 300));
        fw->push_history(GObjectPtr<GdkPixbuf>(pushed.back()));  // pushed keeps borrowed pointers
    }
    EXPECT_TRUE(fw->has_unsaved_changes);
    EXPECT_EQ(fw->history.size(), 4u);
    EXPECT_EQ(fw->history_index, 3);
    EXPECT_EQ(fw->shown_image(), pushed[2]);
    EXPECT_TRUE(undo_sensitive());
    EXPECT_FALSE(redo_sensitive());

    fw->handle_undo();
    fw->handle_undo();
    EXPECT_EQ(fw->history_index, 1);
    EXPECT_EQ(fw->shown_image(), pushed[0]);
    EXPECT_TRUE(undo_sensitive());
    EXPECT_TRUE(redo_sensitive());

    // A new commit drops the two entries after the shown one.
    GdkPixbuf* dropped = pushed[2];
    g_object_add_weak_pointer(G_OBJECT(dropped), reinterpret_cast<gpointer*>(&dropped));
    fw->push_history(GObjectPtr<GdkPixbuf>(vxtest::make_image(400, 300)));
    EXPECT_EQ(fw->history.size(), 3u);
    EXPECT_EQ(fw->history_index, 2);
    EXPECT_EQ(dropped, nullptr) << "a discarded entry was not released";
    EXPECT_FALSE(redo_sensitive());
    EXPECT_TRUE(undo_sensitive());

    // Undoing back to the first entry keeps the unsaved flag.
    fw->handle_undo();
    fw->handle_undo();
    fw->handle_undo();
    EXPECT_EQ(fw->history_index, 0);
    EXPECT_TRUE(fw->has_unsaved_changes);
    EXPECT_FALSE(undo_sensitive());
    fw->handle_redo();
    EXPECT_EQ(fw->history_index, 1);

    // A null image changes nothing.
    fw->push_history(nullptr);
    EXPECT_EQ(fw->history.size(), 3u);
    EXPECT_EQ(fw->history_index, 1);
}

TEST_F(WindowHistory, UndoingATrimAtZoomTwoRestoresTheLargerSize) {
    fw->handle_zoom_in();  // 1.25
    fw->handle_zoom_reset();
    fw->zoom_level = 2.0;
    fw->push_history(GObjectPtr<GdkPixbuf>(vxtest::make_image(100, 80)));  // as a trim would
    fw->resize_to_image();
    expect_size(200, 160);
    fw->handle_undo();
    expect_size(800, 600);
    fw->handle_redo();
    expect_size(200, 160);
}

TEST_F(WindowHistory, SizeRequestAtEveryZoomLevel) {
    // Steps in from 100% to the top, then all the way out.
    const double kIn[] = {1.25,         1.5625,         1.953125,        2.44140625,
                          3.0517578125, 3.814697265625, 4.76837158203125};
    for (double level : kIn) {
        fw->handle_zoom_in();
        SCOPED_TRACE(level);
        EXPECT_DOUBLE_EQ(fw->zoom_level, level);
        expect_size(static_cast<int>(400 * level), static_cast<int>(300 * level));
    }
    fw->handle_zoom_in();  // past the top: nothing
    EXPECT_DOUBLE_EQ(fw->zoom_level, 4.76837158203125);
    fw->handle_zoom_reset();
    expect_size(400, 300);
    const double kOut[] = {0.8, 0.64, 0.512, 0.4096, 0.32768, 0.262144, 0.2097152};
    for (double level : kOut) {
        fw->handle_zoom_out();
        SCOPED_TRACE(level);
        EXPECT_DOUBLE_EQ(fw->zoom_level, level);
        expect_size(static_cast<int>(400 * level), static_cast<int>(300 * level));
    }
}

TEST_F(WindowHistory, ARotationKeepsTheZoomOnlyWhereTheTurnedWindowFitsTheScreen) {
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    auto window_bottom = [&] {
        int x = 0;
        int y = 0;
        gtk_window_get_position(fw->window, &x, &y);
        return y + gtk_widget_get_allocated_height(fw->header_bar) +
               gtk_widget_get_allocated_height(fw->toolbar) +
               gtk_widget_get_allocated_height(fw->bottom_toolbar) + fw->view_height();
    };
    // 500 x 375 turned to 375 x 500 fits the 1920 x 1200 screen: the zoom stays.
    fw->handle_zoom_in();
    fw->handle_rotate();
    EXPECT_DOUBLE_EQ(fw->zoom_level, 1.25);
    expect_size(375, 500);
    fw->handle_undo();
    expect_size(500, 375);

    // 1220 x 915 fits, 915 x 1220 turned does not: the zoom is lowered so
    // that the whole window, bottom bar and all, is on the screen again.
    for (int i = 0; i < 4; ++i)
        fw->handle_zoom_in();
    ASSERT_DOUBLE_EQ(fw->zoom_level, 3.0517578125);
    ASSERT_LE(window_bottom(), 1200);
    fw->handle_rotate();
    const double fitted = fw->zoom_level;
    // The level the placement of a capture would choose: 100% fits here.
    EXPECT_DOUBLE_EQ(fitted, 1.0);
    expect_size(static_cast<int>(300 * fitted), static_cast<int>(400 * fitted));
    EXPECT_TRUE(vxtest::pump_until([&] { return window_bottom() <= 1200; }));
    // Undo and a second turn, which fit at the lowered zoom, keep it.
    fw->handle_undo();
    EXPECT_DOUBLE_EQ(fw->zoom_level, fitted);
    expect_size(static_cast<int>(400 * fitted), static_cast<int>(300 * fitted));
    fw->handle_redo();
    fw->handle_rotate();
    EXPECT_DOUBLE_EQ(fw->zoom_level, fitted);
    expect_size(static_cast<int>(400 * fitted), static_cast<int>(300 * fitted));
}

TEST_F(WindowHistory, FourRotationsComeBackToTheFirstOrientation) {
    GdkPixbuf* first = fw->shown_image();
    for (int i = 0; i < 4; ++i) {
        fw->handle_rotate();
        SCOPED_TRACE(i);
        const bool turned = i % 2 == 0;
        expect_size(turned ? 300 : 400, turned ? 400 : 300);
        EXPECT_EQ(gdk_pixbuf_get_width(fw->shown_image()), turned ? 300 : 400);
    }
    EXPECT_EQ(fw->history.size(), 5u);
    EXPECT_EQ(fw->history_index, 4);
    EXPECT_TRUE(fw->has_unsaved_changes);
    EXPECT_TRUE(undo_sensitive());
    // Same pixels as the first image.
    GdkPixbuf* last = fw->shown_image();
    ASSERT_EQ(gdk_pixbuf_get_byte_length(last), gdk_pixbuf_get_byte_length(first));
    EXPECT_EQ(memcmp(gdk_pixbuf_get_pixels(last), gdk_pixbuf_get_pixels(first),
                     gdk_pixbuf_get_byte_length(first)),
              0);
    // A quarter turn is clockwise: the top-left pixel goes to the top-right.
    fw->handle_rotate();
    GdkPixbuf* turned = fw->shown_image();
    const guchar* src = gdk_pixbuf_get_pixels(first);
    const guchar* dst = gdk_pixbuf_get_pixels(turned);
    const int n = gdk_pixbuf_get_n_channels(turned);
    const guchar* top_right = dst + (gdk_pixbuf_get_width(turned) - 1) * n;
    const guchar* bottom_left_src =
        src + (gdk_pixbuf_get_height(first) - 1) * gdk_pixbuf_get_rowstride(first);
    EXPECT_EQ(memcmp(top_right, src, 3), 0);
    EXPECT_EQ(memcmp(dst, bottom_left_src, 3), 0);
}

TEST_F(WindowHistory, ClosingReleasesEveryImage) {
    std::vector<GdkPixbuf*> watched;
    for (int i = 0; i < 3; ++i)
        fw->handle_rotate();
    fw->handle_undo();
    for (const GObjectPtr<GdkPixbuf>& image : fw->history)
        watched.push_back(image.get());
    ASSERT_EQ(watched.size(), 4u);
    for (GdkPixbuf*& image : watched)
        g_object_add_weak_pointer(G_OBJECT(image), reinterpret_cast<gpointer*>(&image));
    fw->handle_close();
    fw = nullptr;
    vxtest::pump_for(50);
    for (GdkPixbuf* image : watched)
        EXPECT_EQ(image, nullptr);
}

// Past the memory budget the oldest undo steps go first, released at once; the
// shown image stays even when it alone is over the budget, and undo then stops
// at the oldest step kept.
TEST_F(WindowHistory, MemoryBudgetDropsTheOldestStepsNeverTheShownImage) {
    const size_t image_bytes = gdk_pixbuf_get_byte_length(fw->shown_image());
    fw->history_budget = 3 * image_bytes + image_bytes / 2;
    std::vector<GdkPixbuf*> watched(7, nullptr);
    for (size_t i = 0; i < watched.size(); ++i) {
        if (i > 0)
            fw->handle_rotate();
        watched[i] = fw->shown_image();
        g_object_add_weak_pointer(G_OBJECT(watched[i]), reinterpret_cast<gpointer*>(&watched[i]));
    }
    GdkPixbuf* newest = watched.back();
    // A seventh rotate drops one more step, so the first four images are gone.
    fw->handle_rotate();
    ASSERT_EQ(fw->history.size(), 3u);
    EXPECT_EQ(fw->history_index, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(watched[size_t(i)], nullptr) << "step " << i << " was not released";
    EXPECT_NE(watched[5], nullptr);
    EXPECT_EQ(fw->history[1].get(), newest);
    EXPECT_TRUE(fw->has_unsaved_changes);

    fw->handle_undo();
    fw->handle_undo();
    EXPECT_EQ(fw->history_index, 0);
    EXPECT_FALSE(undo_sensitive());
    fw->handle_undo();
    EXPECT_EQ(fw->history_index, 0);
    expect_size(300, 400);  // the seven turns leave the oldest kept step upright

    // A budget below one image keeps only the image just pushed.
    fw->history_budget = 1;
    fw->handle_rotate();
    ASSERT_EQ(fw->history.size(), 1u);
    EXPECT_EQ(fw->history_index, 0);
    ASSERT_NE(fw->shown_image(), nullptr);
    EXPECT_FALSE(undo_sensitive());
    EXPECT_FALSE(redo_sensitive());
    for (GdkPixbuf* image : watched)
        EXPECT_EQ(image, nullptr);
}

}  // namespace
