// The X11 capture backend, its overlay and window capture on a real X server
// (under openbox, and in a nested session without a window manager), driven
// by XTest input through xdotool while the main loop runs.
// gtest first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/owned.h"
#include "capture/screen_picture.h"
#include "capture/selection_overlay.h"
#include "capture/window_geometry.h"
#include "capture/x11_screen_capture.h"
#include "settings/settings.h"
#include "support/capture_support.h"
#include "support/settings_support.h"
#include "support/window_support.h"
#include "tests/support/pattern.h"

namespace {

using namespace vxtest;

// Runs the application until its use count drops to zero by itself; false
// when it had to be stopped after `limit_ms`.
bool runs_to_its_end(GtkApplication* app, int limit_ms) {
    // The guard sits on this function's stack and the timeout gets its address as user data, so
    // the timeout must not outlive the call. The lambda captures nothing because GLib takes a
    // plain function pointer; what it needs travels through the guard.
    struct Guard {
        GApplication* app;
        bool fired = false;
    } guard{G_APPLICATION(app)};
    const guint id = g_timeout_add(limit_ms, G_SOURCE_FUNC(+[](gpointer data) {
                                       auto* g = static_cast<Guard*>(data);
                                       g->fired = true;
                                       g_application_quit(g->app);
                                       return G_SOURCE_REMOVE;
                                   }),
                                   &guard);
    // With no arguments the run emits "activate", which is where the Esc tests hook in their
    // steps. It returns when the use count reaches zero or when the timeout has called quit.
    g_application_run(G_APPLICATION(app), 0, nullptr);
    // A timeout that fired has already removed itself through G_SOURCE_REMOVE. Removing its id
    // once more would log a critical, which SetUp makes fatal; leaving an unfired one behind would
    // let it write to a guard that no longer exists.
    if (!guard.fired)
        g_source_remove(id);
    return !guard.fired;
}

// The checks are EXPECTs, so a wrong rectangle shows all four numbers in one run and the calling
// test carries on with its remaining checks.
void expect_rect(int x, int y, int w, int h, const SelectionRect& expected) {
    EXPECT_EQ(x, expected.x);
    EXPECT_EQ(y, expected.y);
    EXPECT_EQ(w, expected.width);
    EXPECT_EQ(h, expected.height);
}

// Fixture for the tests that go through the backend or its overlay. The application is shared,
// while the backend is a member and so starts fresh for each test. It is constructed before SetUp
// resets the settings; tests change settings after that and expect the change to count for the
// next capture.
class X11Capture : public ::testing::Test {
protected:
    void SetUp() override {
        // A hold released twice, a window added to an unstarted application:
        // each a critical, and fatal here.
        g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
        // The defaults: a 120 ms delay, no window margins.
        vxtest::reset_settings();
        app = shared_app();
        // Expected rectangles are computed from the root window's size and not from fixed numbers,
        // so the same tests hold on a screen of another size, as in the nested session.
        GdkWindow* root = gdk_get_default_root_window();
        screen_width = gdk_window_get_width(root);
        screen_height = gdk_window_get_height(root);
    }
    void TearDown() override {
        // The backend goes first, while the main loop can still run; the 50 ms after it let the
        // loop handle what its end sets off, so that a closing overlay does not reach into the
        // next test.
        backend.reset();
        vxtest::pump_for(50);
    }

    // Starts a capture and waits for its overlay.
    void start(Outcome& outcome) {
        // The outcome is filled in later, from the main loop, so it must live until the capture
        // has reported or the backend is gone. The ASSERT below returns from this helper only: a
        // test goes on after a failed start and meets the failure in its own checks.
        backend->start_interactive_capture(app, recorder(outcome));
        ASSERT_TRUE(wait_for_app_overlay(app));
    }

    // Clicks at (x, y) on the overlay and returns the traces of the lookup.
    std::string click_capture(Outcome& outcome, int x, int y) {
        // The overlay is up before stdout is captured, so the returned text begins with the traces
        // of the click. A click is a selection of size zero, which counts as tiny and leads to
        // window capture. A wait that runs out is not reported here; callers see it in the
        // outcome.
        start(outcome);
        StdoutCapture out;
        xdotool(click_at(x, y));
        iterate_until([&] { return outcome.calls > 0; });
        return out.finish();
    }

    // Obtained from shared_app() in SetUp; the fixture does not release it.
    GtkApplication* app = nullptr;
    std::unique_ptr<X11ScreenCapture> backend = std::make_unique<X11ScreenCapture>();
    int screen_width = 0;
    int screen_height = 0;
};

TEST_F(X11Capture, OverlayIsFullScreenUndecoratedTransparentWithCrosshair) {
    Outcome outcome;
    start(outcome);
    GtkWidget* overlay = first_window(app);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(app_windows(app).size(), 1u);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(overlay)));
    EXPECT_TRUE(gtk_widget_get_app_paintable(overlay));
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gdk_screen_get_default());
    ASSERT_NE(rgba, nullptr) << "Xvfb offers a 32-bit visual";
    // Transparent where a compositor shows the desktop through it; over its
    // own picture of the desktop it needs no alpha.
    EXPECT_EQ(
        gtk_widget_get_visual(overlay),
        screen_is_composited() ? rgba : gdk_screen_get_system_visual(gdk_screen_get_default()));
    GdkWindow* gdk_window = gtk_widget_get_window(overlay);
    int x = -1, y = -1;
    gdk_window_get_origin(gdk_window, &x, &y);
    expect_rect(x, y, gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window),
                {0, 0, screen_width, screen_height});
    EXPECT_TRUE(gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
    GdkCursor* cursor = gdk_window_get_cursor(gdk_window);
    ASSERT_NE(cursor, nullptr);
    // GDK reports this type for a cursor made from a name or an image instead of a GdkCursorType.
    // The check therefore shows that a cursor of its own is set, but not which picture it has.
    EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_CURSOR_IS_PIXMAP);
}

TEST_F(X11Capture, DragDeliversExactlyTheScreenPixelsAfterTheOverlayHasGone) {
    PatternWindow pattern({"--x", "200", "--y", "150", "--width", "400", "--height", "300"});
    ASSERT_TRUE(pattern.ready());
    Outcome outcome;
    start(outcome);
    // The selection starts 30 right of and 20 below the pattern's corner, so pixel (0, 0) of the
    // image must equal pattern pixel (30, 20); the same offsets go to pattern_mismatches. The end
    // of the drag is exclusive: from x0 + 250 to x0 gives a width of 250, not 251.
    const int x0 = pattern.area.x + 30, y0 = pattern.area.y + 20;
    // Dragged up-left: the rectangle still starts at its top-left corner.
    ASSERT_TRUE(xdotool(drag(x0 + 250, y0 + 180, x0, y0)));
    ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(app_windows(app).empty()) << "overlay gone before the grab";
    ASSERT_TRUE(outcome.success);
    ASSERT_NE(outcome.image, nullptr);
    expect_rect(outcome.x, outcome.y, gdk_pixbuf_get_width(outcome.image.get()),
                gdk_pixbuf_get_height(outcome.image.get()), {x0, y0, 250, 180});
    EXPECT_EQ(pattern_mismatches(outcome.image.get(), 30, 20), 0);
    // The count is read again after more time in the main loop, because a second report from a
    // late timer or event would come only now.
    vxtest::pump_for(200);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(X11Capture, DrawsTheSelectionAndIgnoresOtherButtonsAndStrayReleases) {
    // Something other than the black desktop under the selection.
    PatternWindow pattern({"--x", "40", "--y", "40", "--width", "300", "--undecorated"});
    ASSERT_TRUE(pattern.ready());
    // Declared before the overlay, whose callback holds references to both, so they are destroyed
    // after it.
    int calls = 0;
    SelectionRect reported;
    SelectionOverlay overlay(nullptr, [&](const SelectionRect& r) {
        ++calls;
        reported = r;
    });
    overlay.start();
    GtkWidget* const& window = overlay.get_window();
    ASSERT_TRUE(wait_for_overlay(window));

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, screen_width, screen_height);
    auto render = [&] {
        cairo_t* cr = cairo_create(surface);
        // An opaque base colour makes it visible what on_draw did to a pixel. 0.2, 0.4 and 0.6 of
        // 255 are 0x33, 0x66 and 0x99, so an untouched pixel reads 0xff336699, the value expected
        // at the end once the overlay is hidden.
        cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1);
        cairo_paint(cr);
        overlay.on_draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    };
    // The stride counts bytes and can exceed four times the width, so the row is found in bytes
    // and only then indexed in pixels. Cairo stores ARGB32 as native 32-bit words, which is why
    // the shifts below find alpha in the top byte on either byte order.
    auto argb = [&](int x, int y) {
        const unsigned char* row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t*>(row)[x];
    };

    // Without a compositor the overlay paints the desktop's picture, and
    // the selection is blended over it; with one it paints transparency and
    // the selection replaces it (premultiplied ARGB either way).
    render();
    // Chosen for the selection from (100, 100) to (160, 140): its middle, with the fill alone; its
    // left edge, with fill and border; a point far outside; and two points 3 pixels beyond the
    // left and right edges, which the border must not reach.
    const std::pair<int, int> points[] = {{130, 120}, {100, 120}, {50, 50}, {97, 120}, {163, 120}};
    std::vector<uint32_t> below;
    for (const auto& [x, y] : points)
        below.push_back(argb(x, y));
    const bool picture = overlay.shows_picture();
    EXPECT_EQ(picture, !screen_is_composited());
    for (uint32_t pixel : below)
        EXPECT_EQ(pixel >> 24, picture ? 255u : 0u) << "an opaque picture, or transparency";
    // Over the picture: the colour at `alpha` over what is below, which is
    // the fill itself under the border.
    auto expect_paint = [&](uint32_t actual, uint32_t under, std::vector<double> alphas) {
        // The alphas are listed in painting order. Over a picture each is blended on the result of
        // the one before: red 100 under the fill becomes 133 * 0.25 + 100 * 0.75 = 108.25. Without
        // a picture the last one replaces what was there, premultiplied: the border gives alpha
        // 0.8 * 255 = 204 and red 133 * 0.8 = 106.4. The tolerance of 1 allows for rounding.
        const double colour[] = {133, 153, 0};
        EXPECT_NEAR(actual >> 24, picture ? 255 : alphas.back() * 255, 1);
        for (int c = 0; c < 3; ++c) {
            // Channel c sits at bit 16 - 8 * c: red at 16, green at 8, blue at 0.
            double value = picture ? (under >> (16 - 8 * c)) & 0xff : 0;
            for (double alpha : picture ? alphas : std::vector<double>{alphas.back()})
                value = colour[c] * alpha + value * (1 - alpha);
            EXPECT_NEAR((actual >> (16 - 8 * c)) & 0xff, value, 1) << c;
        }
    };

    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "click", "3"}));
    vxtest::pump_for(100);
    render();
    EXPECT_EQ(argb(130, 120), below[0]) << "secondary button starts no selection";
    EXPECT_EQ(calls, 0);

    // The button stays down until the separate mouseup further on, so the selection can be
    // examined while the drag is still under way.
    ASSERT_TRUE(xdotool({"mousedown", "1", "sleep", "0.05", "mousemove", "160", "140"}));
    // xdotool returning does not mean that the overlay has handled the motion yet. Rendering again
    // on each pass waits for the drawn result itself.
    ASSERT_TRUE(iterate_until([&] {
        render();
        return argb(130, 120) != below[0];
    }));
    // The fill at alpha 0.25 and the 2-pixel border at 0.8; outside,
    // nothing changes.
    expect_paint(argb(130, 120), below[0], {0.25});
    expect_paint(argb(100, 120), below[1], {0.25, 0.8});
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(argb(points[i].first, points[i].second), below[i]) << i;

    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(iterate_until([&] { return calls > 0; }));
    expect_rect(reported.x, reported.y, reported.width, reported.height, {100, 100, 60, 40});
    EXPECT_EQ(overlay.get_window(), nullptr);

    // The overlay has no window left to deliver events to, so the release is built by hand and
    // given to the handler directly. FALSE means that it was not taken, and the callback count
    // must stay at 1.
    GdkEventButton stray{};
    stray.type = GDK_BUTTON_RELEASE;
    stray.button = 1;
    EXPECT_FALSE(overlay.handle_button_release(&stray));
    render();
    EXPECT_EQ(argb(130, 120), 0xff336699u) << "nothing drawn once hidden";
    EXPECT_EQ(calls, 1);
    cairo_surface_destroy(surface);
}

TEST_F(X11Capture, SelectionSizesAtTheTinyThreshold) {
    // 4 x 1 is a region; 10 x 0 a region of height 0 (nothing to capture);
    // 3 x 3 is a click, so window capture.
    const struct {
        int dx, dy;
        bool tiny;
    } cases[] = {{4, 1, false}, {10, 0, false}, {3, 3, true}};
    for (const auto& c : cases) {
        int calls = 0;
        // No drag in these cases can yield -9, so a rectangle that was not filled in cannot pass
        // for a reported one.
        SelectionRect reported{-9, -9, -9, -9};
        SelectionOverlay overlay(nullptr, [&](const SelectionRect& r) {
            ++calls;
            reported = r;
        });
        overlay.start();
        GtkWidget* const& window = overlay.get_window();
        ASSERT_TRUE(wait_for_overlay(window));
        StdoutCapture out;
        // The pauses keep the move, the press, the drag and the release apart, so the press lands
        // at (300, 300) and the size is exactly dx by dy.
        xdotool({"mousemove", "300", "300", "sleep", "0.05", "mousedown", "1", "sleep", "0.05",
                 "mousemove", std::to_string(300 + c.dx), std::to_string(300 + c.dy), "sleep",
                 "0.05", "mouseup", "1"});
        iterate_until([&] { return calls > 0; });
        const std::string traces = out.finish();
        EXPECT_EQ(calls, 1) << c.dx << "x" << c.dy;
        EXPECT_EQ(contains(traces, "[INFO] Tiny selection \u2192 window capture\n"), c.tiny);
        // For the click the rectangle depends on what lies under (300, 300), so only the trace and
        // the single call are checked.
        if (!c.tiny)
            expect_rect(reported.x, reported.y, reported.width, reported.height,
                        {300, 300, c.dx, c.dy});
    }
}

TEST_F(X11Capture, EnterDuringADragRequestsBrowsingAtOnce) {
    Outcome outcome;
    start(outcome);
    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1", "sleep", "0.05", "mousemove",
                         "300", "300", "sleep", "0.05", "key", "Return"}));
    ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
    // Success together with a null image is how a request to browse is told from a failed capture,
    // which also has no image but reports success as false.
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.image, nullptr);
    EXPECT_EQ(outcome.x, 0);
    EXPECT_EQ(outcome.y, 0);
    EXPECT_TRUE(app_windows(app).empty());
    // The button is still down from the drag. Letting it go keeps the pressed state out of later
    // tests, and the release must not lead to a second report.
    xdotool({"mouseup", "1"});
    vxtest::pump_for(200);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(X11Capture, ASecondRequestWhileOneIsActiveIsIgnored) {
    Outcome first, second;
    start(first);
    // Called directly and not through start(), which would wait for an overlay and find the one
    // that is already there. The callback of the ignored request is dropped: it gets no failure
    // report either.
    backend->start_interactive_capture(app, recorder(second));
    vxtest::pump_for(200);
    EXPECT_EQ(app_windows(app).size(), 1u) << "one overlay only";
    ASSERT_TRUE(xdotool({"key", "KP_Enter"}));
    ASSERT_TRUE(iterate_until([&] { return first.calls > 0; }));
    vxtest::pump_for(200);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);

    // Idle again: the next request is taken.
    Outcome third;
    start(third);
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(iterate_until([&] { return third.calls == 1; }));
}

TEST_F(X11Capture, GrabWaitsForTheDelayWithA16MillisecondFloor) {
    const struct { int delay_ms, at_least_ms; } cases[] = {{0, 16}, {5, 16}, {300, 300}};
    for (const auto& c : cases) {
        Settings::instance()->delay_ms = c.delay_ms;
        Outcome outcome;
        start(outcome);
        // The clock starts before the request, so overhead can only lengthen the measured time.
        // Division drops the fraction: 15.9 ms counts as 15 and fails the floor of 16. There is no
        // upper limit, since a busy machine may run the timer late.
        const gint64 begin = g_get_monotonic_time();
        gint64 end = 0;
        backend->start_interactive_capture(app, recorder(outcome));  // ignored: still active
        // The selection is handed to the backend without a drag, so the measured time holds no
        // input. The overlay stays open, because it did not make the selection itself.
        backend->on_selection_done({10, 10, 1, 1});
        iterate_until([&] {
            if (outcome.calls > 0 && end == 0)
                end = g_get_monotonic_time();
            return outcome.calls > 0;
        });
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_GE((end - begin) / 1000, c.at_least_ms) << "delay_ms " << c.delay_ms;
        ASSERT_NE(outcome.image, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(outcome.image.get()), 1);
        EXPECT_EQ(gdk_pixbuf_get_height(outcome.image.get()), 1);
        // The new backend is constructed before the assignment destroys the old one, so for a
        // moment both exist.
        backend = std::make_unique<X11ScreenCapture>();  // closes the overlay
        vxtest::pump_for(50);
    }
}

TEST_F(X11Capture, NothingToCaptureEndsAsFailedWithoutAGrab) {
    // An all-zero rectangle is what measure_window gives for a failed lookup, and a height of 0 is
    // what a flat drag reports. Neither may reach the grab, nor may a negative width.
    for (const SelectionRect rect :
         {SelectionRect{0, 0, 0, 0}, SelectionRect{5, 5, 10, 0}, SelectionRect{5, 5, -1, 4}}) {
        Outcome outcome;
        start(outcome);
        backend->on_selection_done(rect);
        EXPECT_EQ(outcome.calls, 1) << "at once, no timer";
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.image, nullptr);
        backend = std::make_unique<X11ScreenCapture>();
    }
}

// A window rectangle can reach far past the screen (frame extents of -12000
// from a hostile client); the grab keeps to the screen.
TEST_F(X11Capture, RegionsPastTheScreenAreClippedBeforeTheGrab) {
    Settings::instance()->delay_ms = 0;
    const struct {
        const char* name;
        SelectionRect rect;
        SelectionRect expected;  // width 0: a failed capture
    } cases[] = {
        {"extents of -12000 around a window",
         {-11850, -11880, 24302, 24225},
         {0, 0, screen_width, screen_height}},
        {"past the bottom-right corner",
         {screen_width - 10, screen_height - 20, 30, 30},
         {screen_width - 10, screen_height - 20, 10, 20}},
        {"wholly right of the screen", {screen_width, 0, 50, 50}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        start(outcome);
        // GoogleTest allows one stderr capture at a time, so it is ended before the first ASSERT
        // that could leave the test. The text is used to explain a wrong result.
        testing::internal::CaptureStderr();
        backend->on_selection_done(c.rect);
        iterate_until([&] { return outcome.calls > 0; });
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.success, c.expected.width > 0) << errors;
        if (c.expected.width > 0) {
            ASSERT_NE(outcome.image, nullptr);
            expect_rect(outcome.x, outcome.y, gdk_pixbuf_get_width(outcome.image.get()),
                        gdk_pixbuf_get_height(outcome.image.get()), c.expected);
        }
        backend = std::make_unique<X11ScreenCapture>();
    }
}

TEST_F(X11Capture, CaptureRegionGrabsExactPixelsAndRejectsEmptySizes) {
    PatternWindow pattern(
        {"--x", "0", "--y", "0", "--width", "300", "--height", "200", "--undecorated"});
    ASSERT_TRUE(pattern.ready());
    const SelectionRect& a = pattern.area;
    // The smallest region and the whole pattern. The first starts 7 columns and 9 rows into the
    // pattern, and those offsets tell pattern_mismatches which pixels to expect.
    const struct {
        int x, y, w, h;
    } regions[] = {{a.x + 7, a.y + 9, 1, 1}, {a.x, a.y, a.width, a.height}};
    for (const auto& r : regions) {
        // The caller owns the returned pixbuf, hence the owning pointer.
        PixbufPtr image(backend->capture_region(r.x, r.y, r.w, r.h));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(image.get()), r.w);
        EXPECT_EQ(gdk_pixbuf_get_height(image.get()), r.h);
        EXPECT_EQ(pattern_mismatches(image.get(), r.x - a.x, r.y - a.y), 0);
    }
    // A region reaching past the screen's corner keeps its full size.
    PixbufPtr edge(backend->capture_region(screen_width - 10, screen_height - 10, 30, 30));
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(edge.get()), 30);
    EXPECT_EQ(gdk_pixbuf_get_height(edge.get()), 30);

    for (const auto& size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, -1}}) {
        testing::internal::CaptureStderr();
        GdkPixbuf* none = backend->capture_region(0, 0, size.first, size.second);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "X11ScreenCapture: invalid region\n");
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(X11Capture, EscWithNoOtherWindowQuitsWithoutACallback) {
    // Without the variable the test just starts itself again in a process of its own, where the
    // rest runs, since that runs the application to its end. The filter repeats the beginning of
    // the test's name and must change with it.
    if (g_getenv("VX_OWN_PROCESS") == nullptr) {
        EXPECT_TRUE(passes_in_own_process("X11Capture.EscWithNoOtherWindowQuits*"));
        return;
    }
    Outcome outcome;
    // The signal handler is a plain function pointer, so everything it uses or reports goes
    // through this struct, which lives as long as the run.
    struct Run {
        X11ScreenCapture* backend;
        Outcome* outcome;
        bool overlay_seen = false;
    } run{backend.get(), &outcome};
    g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication* a, gpointer data) {
                         auto* r = static_cast<Run*>(data);
                         r->backend->start_interactive_capture(GTK_APPLICATION(a),
                                                               recorder(*r->outcome));
                         // The handler runs the main loop itself until the overlay is up, since
                         // Escape would otherwise go to no one. The key may still be on its way
                         // when the handler returns; the application's own loop then deals with
                         // it.
                         r->overlay_seen = wait_for_app_overlay(GTK_APPLICATION(a));
                         xdotool({"key", "Escape"});
                     }),
                     &run);
    EXPECT_TRUE(runs_to_its_end(app, 15000)) << "Esc quit the application";
    EXPECT_TRUE(run.overlay_seen);
    EXPECT_TRUE(app_windows(app).empty());
    // Cancelling reports nothing at all, neither success nor failure.
    EXPECT_EQ(outcome.calls, 0);
    backend.reset();  // releases the hold it still has, exactly once
}

TEST_F(X11Capture, EscWithAnotherWindowOpenEndsOnlyTheCapture) {
    if (g_getenv("VX_OWN_PROCESS") == nullptr) {
        EXPECT_TRUE(passes_in_own_process("X11Capture.EscWithAnotherWindowOpen*"));
        return;
    }
    Outcome outcome;
    struct Run {
        X11ScreenCapture* backend;
        Outcome* outcome;
        GtkWidget* annotation = nullptr;
        bool overlay_seen = false;
        bool annotation_kept = false;
        bool next_request_taken = false;
    } run{backend.get(), &outcome};
    const gulong handler = g_signal_connect(
        app, "activate", G_CALLBACK(+[](GApplication* a, gpointer data) {
            auto* r = static_cast<Run*>(data);
            GtkApplication* app = GTK_APPLICATION(a);
            r->annotation = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            // GLib sets the field to null when the window is destroyed, so a capture that took
            // this window down with it shows as a null pointer instead of a dangling one.
            g_object_add_weak_pointer(G_OBJECT(r->annotation),
                                      reinterpret_cast<gpointer*>(&r->annotation));
            // A window added to the application keeps the run going. Here that leaves Escape with
            // another window open, so it has no reason to quit.
            gtk_application_add_window(app, GTK_WINDOW(r->annotation));
            gtk_widget_show(r->annotation);
            r->backend->start_interactive_capture(app, recorder(*r->outcome));
            r->overlay_seen = wait_for_app_overlay(app) && app_windows(app).size() == 2;
            xdotool({"key", "Escape"});
            iterate_until([&] { return app_windows(app).size() == 1; });
            // The count alone would not do: one remaining window could also be the overlay, so the
            // pointer must still be set too.
            r->annotation_kept = r->annotation != nullptr && app_windows(app).size() == 1;
            // The backend is idle again and takes a new request.
            Outcome next;
            r->backend->start_interactive_capture(app, recorder(next));
            // Return must reach the new overlay, not the window left behind.
            iterate_until([&] {
                GtkWidget* overlay = first_window(app);
                return app_windows(app).size() == 2 && overlay != r->annotation &&
                       viewable(overlay) && gtk_window_is_active(GTK_WINDOW(overlay));
            });
            xdotool({"key", "Return"});
            // The request's outcome is local to the handler, so its report is waited for here,
            // before the handler returns.
            r->next_request_taken = iterate_until([&] { return next.calls == 1; });
            // The last window goes: with every hold released the run ends.
            if (r->annotation != nullptr)
                gtk_widget_destroy(r->annotation);
        }),
        &run);
    // Destroying the annotation window gives up the last use of the application, so a hold that
    // the cancelled or the finished capture failed to release would keep it running until the
    // limit.
    EXPECT_TRUE(runs_to_its_end(app, 20000)) << "a hold was kept";
    g_signal_handler_disconnect(app, handler);
    EXPECT_TRUE(run.overlay_seen);
    EXPECT_TRUE(run.annotation_kept);
    EXPECT_TRUE(run.next_request_taken);
    EXPECT_EQ(outcome.calls, 0);
}

// Window capture under openbox: the frame is the pointer's child of the root,
// the client's properties live on the window inside it.
struct WindowCase {
    const char* name;
    std::vector<std::string> args;
    WindowMargins margins;
    std::vector<std::string> lines;  // traces that must appear
    std::vector<std::string> absent;
    // With 5, the image starts 5 right of and below the pattern's corner and is 10 smaller in both
    // directions.
    int inset;  // margins expected to be cut from each side of the pattern
};

TEST_F(X11Capture, WindowUnderThePointerIsTrimmedUnderAReparentingManager) {
    if (!window_manager_running())
        GTEST_SKIP() << "needs a window manager";
    const std::string child_line = "[X11 WindowCapture] Found frame extents on child window\n";
    const std::string skip_line =
        "[X11 WindowCapture] Window is maximized/fullscreen, skipping margin\n";
    // The cases pair each source of frame extents with margins off, then vary the window's state
    // with margins of 5. A window maximised in one direction still gets its margins; being
    // maximised in both drops them. The --csd numbers are left, right, top and bottom, as the
    // expected trace shows.
    const WindowCase cases[] = {
        {"decorated by the manager",
         {"--x", "150", "--y", "120"},
         {},
         {"[X11] Found _NET_FRAME_EXTENTS\n", child_line},
         {"Applying margins"},
         0},
        {"client-side decorated",
         {"--x", "400", "--y", "300", "--csd", "10,10,8,12"},
         {},
         {"[X11] Found _GTK_FRAME_EXTENTS\n", child_line,
          "[X11 WindowCapture] Frame extents: left=10 right=10 top=8 bottom=12\n"},
         {"_NET_FRAME_EXTENTS"},
         0},
        {"margins on a normal window",
         {"--x", "150", "--y", "120"},
         {5, 5, 5, 5},
         {"[X11 WindowCapture] Applying margins: top=5 bottom=5 left=5 right=5\n"},
         {skip_line},
         5},
        {"maximised", {"--maximize"}, {5, 5, 5, 5}, {skip_line, child_line}, {"Applying"}, 0},
        {"maximised vertically only",
         {"--maximize-vert", "--x", "300"},
         {5, 5, 5, 5},
         {"Applying margins"},
         {skip_line},
         5},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings* s = Settings::instance();
        // All four margins are set for every case, so those of the case before do not carry over.
        s->window_margin_top = c.margins.top;
        s->window_margin_bottom = c.margins.bottom;
        s->window_margin_left = c.margins.left;
        s->window_margin_right = c.margins.right;
        PatternWindow pattern(c.args);
        ASSERT_TRUE(pattern.ready());
        const SelectionRect& a = pattern.area;
        Outcome outcome;
        // The centre of the pattern is clear of its frame and shadow, so the pointer is over the
        // client area whatever the decoration.
        const std::string traces = click_capture(outcome, a.x + a.width / 2, a.y + a.height / 2);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(traces, line)) << line;
        for (const std::string& text : c.absent)
            EXPECT_FALSE(contains(traces, text)) << text;
        EXPECT_TRUE(contains(traces, "[X11 WindowCapture] Start\n"));
        ASSERT_TRUE(outcome.success) << traces;
        ASSERT_NE(outcome.image, nullptr);
        const int i = c.inset;
        expect_rect(outcome.x, outcome.y, gdk_pixbuf_get_width(outcome.image.get()),
                    gdk_pixbuf_get_height(outcome.image.get()),
                    {a.x + i, a.y + i, a.width - 2 * i, a.height - 2 * i});
        EXPECT_EQ(pattern_mismatches(outcome.image.get(), i, i), 0) << traces;
        backend = std::make_unique<X11ScreenCapture>();
    }
}

TEST_F(X11Capture, FullScreenWindowKeepsItsMarginsAndTheTraceIsExact) {
    if (!window_manager_running())
        GTEST_SKIP() << "needs a window manager";
    Settings* s = Settings::instance();
    // Margins are set so that their absence can be seen: a full-screen window is treated like a
    // maximised one, and the image must cover the whole screen.
    s->window_margin_top = s->window_margin_bottom = s->window_margin_left =
        s->window_margin_right = 5;
    PatternWindow pattern({"--fullscreen"});
    ASSERT_TRUE(pattern.ready());
    Outcome outcome;
    const std::string traces = click_capture(outcome, 640, 500);
    // The window ids change from run to run, so the trace is compared in two pieces: up to the
    // first id, and from the geometry line to the end of the report.
    const std::string prefix =
        "[INFO] Tiny selection \u2192 window capture\n"
        "[X11 WindowCapture] Start\n"
        "[X11 WindowCapture] Child window: 0x";
    EXPECT_EQ(traces.substr(0, prefix.size()), prefix);
    char tail[512];
    std::snprintf(tail, sizeof tail,
                  "[X11 WindowCapture] Raw geometry: origin=0,0 size=%dx%d border=0\n"
                  "[X11] Found _NET_FRAME_EXTENTS\n"
                  "[X11 WindowCapture] Found frame extents on child window\n"
                  "[X11 WindowCapture] Frame extents: left=0 right=0 top=0 bottom=0\n"
                  "[X11 WindowCapture] Window is maximized/fullscreen, skipping margin\n"
                  "[X11 WindowCapture] Final: origin=0,0 size=%dx%d\n",
                  screen_width, screen_height, screen_width, screen_height);
    EXPECT_TRUE(contains(traces, tail)) << traces;
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(pattern_mismatches(outcome.image.get(), 0, 0), 0);
}

TEST_F(X11Capture, WindowCaptureEdgeCases) {
    // Margins eating the whole height: invalid size, failed capture.
    {
        // 300 + 300 is more than the window's height of 500, so the remaining height would be
        // negative. The click itself is valid and the callback still comes, once, as a failure.
        Settings::instance()->window_margin_top = 300;
        Settings::instance()->window_margin_bottom = 300;
        PatternWindow pattern({"--x", "100", "--y", "100", "--height", "500", "--undecorated"});
        ASSERT_TRUE(pattern.ready());
        Outcome outcome;
        const std::string traces = click_capture(outcome, 200, 300);
        EXPECT_TRUE(contains(traces, "[ERROR] Window margins produced an invalid capture size\n"))
            << traces;
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.success);
        // The blocks share one test and SetUp does not run between them, so the margins are put
        // back by hand.
        Settings::instance()->window_margin_top = Settings::instance()->window_margin_bottom = 0;
        backend = std::make_unique<X11ScreenCapture>();
    }
    // A window at the right edge (openbox keeps it on the screen): exactly
    // its part on the screen.
    {
        PatternWindow pattern({"--x", std::to_string(screen_width - 100), "--y", "200", "--width",
                               "300", "--undecorated"});
        ASSERT_TRUE(pattern.ready());
        Outcome outcome;
        const std::string traces = click_capture(outcome, screen_width - 50, 250);
        EXPECT_TRUE(contains(traces, "size=300x"));
        ASSERT_TRUE(outcome.success);
        const SelectionRect& a = pattern.area;
        // The trace gives the window's full width of 300, while the image holds what is on the
        // screen. The width is computed from where the window really ended up, so it is 300 if the
        // manager moved it in and 100 if it stayed; the click at screen_width - 50 hits it in both
        // places.
        expect_rect(outcome.x, outcome.y, gdk_pixbuf_get_width(outcome.image.get()),
                    gdk_pixbuf_get_height(outcome.image.get()),
                    {a.x, a.y, screen_width - a.x, a.height});
        EXPECT_EQ(pattern_mismatches(outcome.image.get(), 0, 0), 0);
        backend = std::make_unique<X11ScreenCapture>();
    }
    // The bare desktop: the full screen.
    {
        Outcome outcome;
        // The pattern windows of the blocks above went out of scope with them, so the pointer is
        // over the root window.
        const std::string traces = click_capture(outcome, 20, 20);
        EXPECT_TRUE(
            contains(traces, "[X11 WindowCapture] Desktop clicked, capturing full screen\n"))
            << traces;
        ASSERT_TRUE(outcome.success);
        expect_rect(outcome.x, outcome.y, gdk_pixbuf_get_width(outcome.image.get()),
                    gdk_pixbuf_get_height(outcome.image.get()),
                    {0, 0, screen_width, screen_height});
    }
}

TEST_F(X11Capture, NoConnectionForTheLookupIsAFailedCapture) {
    char** env = g_get_environ();  // xdotool keeps the real display
    // Copied into a string because the pointer from g_getenv need not stay valid once the variable
    // is set again.
    const std::string display = g_getenv("DISPLAY");
    Outcome outcome;
    start(outcome);
    // GTK has its connection already, so the overlay goes on working; the lookup opens a
    // connection of its own and reads DISPLAY at that point. Setting it before start() would
    // change more than the lookup.
    g_setenv("DISPLAY", ":4095", TRUE);
    StdoutCapture out;
    xdotool(click_at(400, 400), env);
    iterate_until([&] { return outcome.calls > 0; });
    const std::string traces = out.finish();
    // Restored before any check, so a failing one cannot leave later tests with the wrong display.
    g_setenv("DISPLAY", display.c_str(), TRUE);
    g_strfreev(env);
    EXPECT_TRUE(contains(traces, "[ERROR] XOpenDisplay failed\n")) << traces;
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.success);
}

// Fixture for the lookup functions alone, on a plain Xlib connection with no GTK and no overlay.
// The windows are not mapped, so a window manager neither frames nor moves them and they stay
// direct children of the root at the position they were given.
class XlibWindows : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
    }
    void TearDown() override { XCloseDisplay(display); }
    Window make_window(int x, int y, int w, int h) {
        const Window window = XCreateSimpleWindow(display, root, x, y, w, h, 0, 0, 0);
        // XCreateSimpleWindow only queues the request. The round trip makes sure that the window
        // exists on the server before a test uses it.
        XSync(display, False);
        return window;
    }
    void set_cardinals(Window window, const char* name, int format, const long* values, int count) {
        // Xlib takes items of format 32 as C longs, even where a long has 64 bits, and items of
        // format 16 as shorts. The values therefore go in unchanged for 32 and as this narrowed
        // copy for 16.
        std::vector<short> shorts(values, values + count);
        const unsigned char* data = format == 32
                                        ? reinterpret_cast<const unsigned char*>(values)
                                        : reinterpret_cast<const unsigned char*>(shorts.data());
        XChangeProperty(display, window, XInternAtom(display, name, False), XA_CARDINAL, format,
                        PropModeReplace, data, count);
        XSync(display, False);
    }
    Display* display = nullptr;
    Window root = None;
};

TEST_F(XlibWindows, FrameExtentPropertiesWithTheWrongShapeAreSkipped) {
    const long three[] = {1, 2, 3};
    const long four[] = {4, 5, 6, 7};
    const long gtk[] = {10, 10, 8, 12};
    const struct {
        const char* name;
        std::vector<std::pair<const char*, std::pair<int, std::vector<long>>>> properties;
        bool found;
        int left;
    } cases[] = {
        {"both: _GTK_FRAME_EXTENTS wins",
         {{"_NET_FRAME_EXTENTS", {32, {four, four + 4}}},
          {"_GTK_FRAME_EXTENTS", {32, {gtk, gtk + 4}}}},
         true,
         10},
        {"three items: the next property is tried",
         {{"_GTK_FRAME_EXTENTS", {32, {three, three + 3}}},
          {"_NET_FRAME_EXTENTS", {32, {four, four + 4}}}},
         true,
         4},
        {"three items only", {{"_NET_FRAME_EXTENTS", {32, {three, three + 3}}}}, false, -1},
        {"16-bit items", {{"_GTK_FRAME_EXTENTS", {16, {gtk, gtk + 4}}}}, false, -1},
        {"none", {}, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = make_window(10, 10, 50, 50);
        for (const auto& [name, value] : c.properties)
            set_cardinals(window, name, value.first, value.second.data(),
                          static_cast<int>(value.second.size()));
        // A lookup that finds nothing must leave these at -1, which is the left value the failing
        // cases expect.
        int left = -1, right = -1, top = -1, bottom = -1;
        EXPECT_EQ(get_frame_extents(display, window, left, right, top, bottom), c.found);
        EXPECT_EQ(left, c.left);
        XDestroyWindow(display, window);
    }
}

TEST_F(XlibWindows, AWindowThatVanishedIsAFailedLookupNotACrash) {
    const Window window = make_window(10, 10, 50, 50);
    XDestroyWindow(display, window);
    // The server must have destroyed the window before the lookup asks for it. Xlib's default
    // error handler ends the process, so getting past measure_window at all shows that the error
    // was caught.
    XSync(display, False);
    StdoutCapture out;
    const SelectionRect rect = measure_window(display, root, window, {5, 5, 5, 5});
    const std::string traces = out.finish();
    EXPECT_TRUE(contains(traces, "[ERROR] XGetGeometry failed\n")) << traces;
    expect_rect(rect.x, rect.y, rect.width, rect.height, {0, 0, 0, 0});
    EXPECT_EQ(find_client_window(display, window), static_cast<Window>(None));
    // The connection is still usable afterwards.
    const Window other = make_window(20, 30, 40, 50);
    // Without margins or frame extents the measured rectangle is the plain geometry the window was
    // created with.
    const SelectionRect measured = measure_window(display, root, other, {});
    expect_rect(measured.x, measured.y, measured.width, measured.height, {20, 30, 40, 50});
    XDestroyWindow(display, other);
}

// Without a window manager, windows are direct children of the root and
// carry their own properties; nothing is looked up inside them. These run in
// a nested session started by WithoutWindowManager.RunsInItsOwnSession.
TEST_F(X11Capture, WithoutManagerTheToplevelCarriesItsOwnProperties) {
    if (window_manager_running())
        GTEST_SKIP() << "runs in a session without a window manager";
    const struct {
        std::vector<std::string> args;
        const char* found;
    } cases[] = {
        {{"--x", "100", "--y", "80"}, nullptr},
        {{"--x", "500", "--y", "400", "--csd", "10,10,8,12"}, "[X11] Found _GTK_FRAME_EXTENTS\n"},
    };
    for (const auto& c : cases) {
        PatternWindow pattern(c.args);
        ASSERT_TRUE(pattern.ready());
        const SelectionRect& a = pattern.area;
        Outcome outcome;
        const std::string traces = click_capture(outcome, a.x + a.width / 2, a.y + a.height / 2);
        char child[128];
        // With no frame around it, the window under the pointer and the client window are the
        // same, so both ids must be the pattern's own.
        std::snprintf(child, sizeof child, "Child window: 0x%lx, Toplevel: 0x%lx\n", pattern.xid,
                      pattern.xid);
        EXPECT_TRUE(contains(traces, child)) << traces;
        EXPECT_FALSE(contains(traces, "on child window")) << traces;
        if (c.found != nullptr) {
            EXPECT_TRUE(contains(traces, c.found)) << traces;
        }
        ASSERT_TRUE(outcome.success) << traces;
        // For the second case this includes the cut of the client-side shadow: the image must be
        // the pattern's area alone, although the window is larger by the extents.
        expect_rect(outcome.x, outcome.y, gdk_pixbuf_get_width(outcome.image.get()),
                    gdk_pixbuf_get_height(outcome.image.get()), a);
        EXPECT_EQ(pattern_mismatches(outcome.image.get(), 0, 0), 0);
        backend = std::make_unique<X11ScreenCapture>();
    }
}

TEST(WithoutWindowManager, RunsInItsOwnSession) {
    // The nested run starts this same program with the variable set, so the check keeps a session
    // from starting another.
    if (g_getenv("VX_NESTED_NO_WM") != nullptr)
        GTEST_SKIP() << "already nested";
    // The link names the running test program, whatever path or directory it was started from.
    g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(exe, nullptr);
    const std::string self = exe;
    const std::string command = "VX_NESTED_NO_WM=1 " + std::string(VELLUMIX_SOURCE_DIR) +
                                "/tools/session --no-wm -- " + self;
    // The drag test is in the filter as well as the WithoutManager one, so the capture by drag is
    // checked both with and without a window manager. Both patterns depend on how the tests are
    // named.
    EXPECT_TRUE(passes_with_filter(command, "X11Capture.WithoutManager*:X11Capture.Drag*"))
        << command;
}

}  // namespace
