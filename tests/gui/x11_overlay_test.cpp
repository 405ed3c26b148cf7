// session-options: --screen 3840x2160x24
// What the user sees on the X11 overlay, and where it reaches: the desktop
// through it with and without a compositing manager (xcompmgr), the size of
// the selection next to it, and every monitor of a screen split with
// `xrandr --setmonitor`, each layout in a process of its own (GDK reads the
// monitors once).
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/geometry.h"
#include "capture/screen_picture.h"
#include "capture/x11_screen_capture.h"
#include "settings/settings.h"
#include "support/capture_support.h"
#include "support/pixel_support.h"
#include "support/settings_support.h"
#include "support/window_support.h"
#include "tests/support/pattern.h"

namespace {

using namespace vxtest;

// The screen's pixels in `rect` as the X server has them now.
PixbufPtr screenshot(const SelectionRect& rect) {
    return PixbufPtr(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y,
                                                rect.width, rect.height));
}

SelectionRect whole_screen() {
    GdkWindow* root = gdk_get_default_root_window();
    return {0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
}

// Pixels bright on every channel: the size label's text.
int light_pixels(GdkPixbuf* image) {
    int light = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
            const guchar* p = pixel_at(image, x, y);
            light += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    }
    return light;
}

// An xcompmgr process for the lifetime of the object; GDK sees the screen
// composited once the manager has claimed it.
class Compositor {
public:
    Compositor() {
        char* argv[] = {const_cast<char*>("xcompmgr"), nullptr};
        g_spawn_async(nullptr, argv, nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                      nullptr, nullptr, &pid_, nullptr);
        running_ = pid_ > 0 && iterate_until(screen_is_composited);
    }
    ~Compositor() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        iterate_until([] { return !screen_is_composited(); });
        pump_for(200);  // windows repaint once they are drawn directly again
    }
    bool running() const { return running_; }

private:
    GPid pid_ = 0;
    bool running_ = false;
};

class X11Overlay : public ::testing::Test {
protected:
    void SetUp() override {
        g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
        // The defaults: a 120 ms delay, no window margins.
        vxtest::reset_settings();
        screen = whole_screen();
    }
    void TearDown() override {
        backend.reset();
        xdotool({"mouseup", "1"});
        pump_for(50);
    }
    void start(Outcome& outcome) {
        backend = std::make_unique<X11ScreenCapture>();
        backend->start_interactive_capture(shared_app(), recorder(outcome));
        ASSERT_TRUE(wait_for_app_overlay(shared_app()));
    }

    std::unique_ptr<X11ScreenCapture> backend;
    SelectionRect screen;
};

// The fill's colour at alpha 0.25 over a desktop pixel, as the overlay
// blends it over its picture and a compositor over the desktop.
bool shows_fill_over(const guchar* shown, const guchar* desktop) {
    const double colour[] = {133, 153, 0};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(shown[c] - (colour[c] * 0.25 + desktop[c] * 0.75)) > 2)
            return false;
    }
    return true;
}

TEST_F(X11Overlay, TheDesktopShowsThroughWithAndWithoutACompositorAndTheGrabIsExact) {
    PatternWindow pattern(
        {"--x", "200", "--y", "150", "--width", "500", "--height", "400", "--undecorated"});
    ASSERT_TRUE(pattern.ready());
    const SelectionRect& a = pattern.area;
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with xcompmgr" : "without a compositor");
        std::unique_ptr<Compositor> compositor;
        if (composited) {
            compositor = std::make_unique<Compositor>();
            ASSERT_TRUE(compositor->running());
        }
        ASSERT_EQ(screen_is_composited(), composited);
        Outcome outcome;
        start(outcome);
        // Transparent for the compositor; without one, opaque over its picture.
        GdkScreen* screen = gdk_screen_get_default();
        EXPECT_EQ(
            gtk_widget_get_visual(first_window(shared_app())),
            composited ? gdk_screen_get_rgba_visual(screen) : gdk_screen_get_system_visual(screen));
        // The overlay is up: the pattern still shows, pixel for pixel.
        EXPECT_TRUE(iterate_until(
            [&] { return pattern_mismatches(screenshot(a).get(), 0, 0) == 0; }, 5000));

        // While dragging: the selection tinted over the desktop, the rest as
        // it was, the size written below the selection's bottom-right corner.
        const SelectionRect sel{a.x + 50, a.y + 40, 200, 150};
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(sel.x), std::to_string(sel.y), "sleep", "0.05",
                     "mousedown", "1", "sleep", "0.05", "mousemove", std::to_string(sel.x + 100),
                     std::to_string(sel.y + 100), "sleep", "0.05", "mousemove",
                     std::to_string(sel.x + sel.width), std::to_string(sel.y + sel.height)}));
        // Waits for the last position: a pixel near the final corner tinted.
        PixbufPtr shot;
        const int cx = sel.x + sel.width - a.x - 5, cy = sel.y + sel.height - a.y - 5;
        uint8_t desktop[3];
        pattern_pixel(cx, cy, desktop[0], desktop[1], desktop[2]);
        EXPECT_TRUE(iterate_until(
            [&] {
                shot = screenshot(a);
                return shows_fill_over(pixel_at(shot.get(), cx, cy), desktop);
            },
            5000));
        pattern_pixel(60, 50, desktop[0], desktop[1], desktop[2]);
        EXPECT_TRUE(shows_fill_over(pixel_at(shot.get(), 60, 50), desktop));
        GdkPixbuf* outside = gdk_pixbuf_new_subpixbuf(shot.get(), 0, 0, a.width, 30);
        EXPECT_EQ(pattern_mismatches(outside, 0, 0), 0) << "above the selection, untouched";
        g_object_unref(outside);
        // The label: a dark plate with light text, right-aligned with the
        // selection, a few pixels below it.
        const int label_top = sel.y + sel.height - a.y + kSizeLabelGap;
        const int right = sel.x + sel.width - a.x;
        const guchar* plate = pixel_at(shot.get(), right - 2, label_top + 1);
        uint8_t under[3];
        pattern_pixel(right - 2, label_top + 1, under[0], under[1], under[2]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(plate[c], under[c] * 0.25, 2) << "plate, channel " << c;
        int light = 0;
        for (int y = label_top; y < label_top + 40; ++y) {
            for (int x = right - 120; x < right; ++x) {
                const guchar* p = pixel_at(shot.get(), x, y);
                light += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        }
        EXPECT_GT(light, 20) << "text on the plate";

        // The grab: exactly the pattern, no tint, no label.
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.success);
        EXPECT_EQ(outcome.x, sel.x);
        EXPECT_EQ(outcome.y, sel.y);
        EXPECT_EQ(gdk_pixbuf_get_width(outcome.image.get()), sel.width);
        EXPECT_EQ(gdk_pixbuf_get_height(outcome.image.get()), sel.height);
        EXPECT_EQ(pattern_mismatches(outcome.image.get(), 50, 40), 0);
    }
}

TEST_F(X11Overlay, AtTheScreensCornerTheSizeGoesAboveTheSelection) {
    Outcome outcome;
    start(outcome);
    const SelectionRect sel{screen.width - 300, screen.height - 200, 299, 199};
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(sel.x), std::to_string(sel.y), "sleep", "0.05",
                         "mousedown", "1", "sleep", "0.05", "mousemove",
                         std::to_string(sel.x + sel.width), std::to_string(sel.y + sel.height)}));
    // Light text on the plate in the band above the selection (the desktop
    // there is black), nothing light below the selection's top edge but the
    // tint and the border.
    const SelectionRect band{sel.x - 100, sel.y - 60, 400, 60 - kSizeLabelGap};
    EXPECT_TRUE(iterate_until([&] { return light_pixels(screenshot(band).get()) > 20; }, 5000));
    EXPECT_EQ(light_pixels(screenshot({sel.x, sel.y, sel.width, sel.height}).get()), 0);
    // Shrunk again: nothing of the larger selection or its label is left.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(sel.x + 50), std::to_string(sel.y + 50)}));
    auto black = [](GdkPixbuf* image) {
        for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
            for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
                const guchar* p = pixel_at(image, x, y);
                if (p[0] != 0 || p[1] != 0 || p[2] != 0)
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(iterate_until(
        [&] {
            return black(screenshot({sel.x + 60, sel.y - 60, 240, 260}).get());
        },
        5000));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(outcome.success);
}

// Layouts of the 3840 x 2160 screen. Each drag lies over at least one
// pattern window; `click` is a point on the pattern window of the second
// monitor.
struct Layout {
    const char* name;
    std::vector<SelectionRect> monitors;
    std::vector<SelectionRect> patterns;  // x, y, width, height to ask for
    std::vector<SelectionRect> drags;     // the dragged regions
    int click_pattern;                    // index into patterns
    // A selection ending near a monitor's bottom edge, over black desktop,
    // with no monitor or another one below: its size goes above it.
    SelectionRect at_bottom_edge;
};

const std::vector<Layout>& layouts() {
    static const std::vector<Layout> all = {
        {"two side by side",
         {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
         {{100, 100, 400, 300},
          {1600, 500, 300, 300},
          {1940, 500, 300, 300},
          {2100, 100, 400, 300}},
         {{150, 150, 200, 120}, {2150, 150, 250, 200}, {1700, 550, 400, 200}},
         3,
         {2500, 900, 300, 175}},
        {"stacked, of different sizes",
         {{0, 0, 1280, 1024}, {0, 1024, 1920, 1080}},
         {{100, 700, 400, 300}, {100, 1044, 400, 300}, {900, 1300, 400, 300}},
         {{150, 750, 200, 100}, {950, 1350, 250, 200}, {150, 900, 300, 300}},
         2,
         {600, 850, 300, 170}},
        {"three of different sizes with a gap",
         {{0, 0, 1280, 1024}, {1400, 0, 1920, 1080}, {1400, 1200, 1024, 768}},
         {{900, 300, 360, 300}, {1420, 300, 400, 300}, {1500, 1300, 400, 300}},
         {{950, 350, 200, 150},
          {1450, 350, 300, 200},
          {1550, 1350, 250, 200},
          {1000, 400, 600, 150}},
         1,
         {2000, 900, 300, 175}},
    };
    return all;
}

std::string setmonitor_commands(const Layout& layout) {
    std::string command = "true";
    for (size_t i = 0; i < layout.monitors.size(); ++i) {
        const SelectionRect& m = layout.monitors[i];
        char part[160];
        // Physical sizes at about 96 dots per inch.
        std::snprintf(part, sizeof part, " && xrandr --setmonitor vx%zu %d/%dx%d/%d+%d+%d %s", i,
                      m.width, m.width * 254 / 960, m.height, m.height * 254 / 960, m.x, m.y,
                      i == 0 ? "screen" : "none");
        command += part;
    }
    return command;
}

std::string delmonitor_commands(const Layout& layout) {
    std::string command = "true";
    for (size_t i = 0; i < layout.monitors.size(); ++i)
        command += " && xrandr --delmonitor vx" + std::to_string(i);
    return command;
}

TEST(Monitors, EveryLayoutInAProcessOfItsOwn) {
    if (g_getenv("VX_LAYOUT") != nullptr)
        GTEST_SKIP() << "runs the layouts";
    for (size_t i = 0; i < layouts().size(); ++i) {
        SCOPED_TRACE(layouts()[i].name);
        ASSERT_EQ(std::system(setmonitor_commands(layouts()[i]).c_str()), 0);
        // Xvfb has one output: GDK sees only the monitor bound to it, the
        // window manager sees them all.
        const std::string count = "test $(xrandr --listmonitors | grep -c ' vx') -eq " +
                                  std::to_string(layouts()[i].monitors.size());
        ASSERT_EQ(std::system(count.c_str()), 0) << "the layout is in place";
        g_setenv("VX_LAYOUT", std::to_string(i).c_str(), TRUE);
        EXPECT_TRUE(passes_in_own_process("X11Overlay.OnEveryMonitor*"));
        g_unsetenv("VX_LAYOUT");
        ASSERT_EQ(std::system(delmonitor_commands(layouts()[i]).c_str()), 0);
    }
}

TEST_F(X11Overlay, OnEveryMonitorAndAcrossTheirBoundaries) {
    const char* index = g_getenv("VX_LAYOUT");
    if (index == nullptr)
        GTEST_SKIP() << "started by Monitors.EveryLayoutInAProcessOfItsOwn";
    const Layout& layout = layouts().at(std::atoi(index));
    std::vector<std::unique_ptr<PatternWindow>> patterns;
    for (const SelectionRect& p : layout.patterns) {
        patterns.push_back(std::make_unique<PatternWindow>(std::vector<std::string>{
            "--x", std::to_string(p.x), "--y", std::to_string(p.y), "--width",
            std::to_string(p.width), "--height", std::to_string(p.height), "--undecorated"}));
        ASSERT_TRUE(patterns.back()->ready());
        EXPECT_EQ(patterns.back()->area.x, p.x) << "placed where asked";
        EXPECT_EQ(patterns.back()->area.y, p.y);
    }
    pump_for(100);
    const PixbufPtr desktop = screenshot(screen);

    // The overlay covers the whole screen, and (no compositor here) shows
    // the desktop on every monitor where it was.
    {
        Outcome outcome;
        start(outcome);
        GdkWindow* overlay = gtk_widget_get_window(first_window(shared_app()));
        int x = -1, y = -1;
        gdk_window_get_origin(overlay, &x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(gdk_window_get_width(overlay), screen.width);
        EXPECT_EQ(gdk_window_get_height(overlay), screen.height);
        EXPECT_TRUE(
            iterate_until([&] { return same_pixels(screenshot(screen).get(), desktop.get()); }));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
    }
    // The size stays on the monitor of the selection.
    {
        const SelectionRect& e = layout.at_bottom_edge;
        Outcome outcome;
        start(outcome);
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(e.x), std::to_string(e.y), "sleep", "0.05",
                             "mousedown", "1", "sleep", "0.05", "mousemove",
                             std::to_string(e.x + e.width), std::to_string(e.y + e.height)}));
        const SelectionRect above{e.x - 100, e.y - 50, e.width + 100, 50 - kSizeLabelGap};
        EXPECT_TRUE(iterate_until([&] { return light_pixels(screenshot(above).get()) > 20; }));
        EXPECT_EQ(
            light_pixels(screenshot({e.x - 100, e.y + e.height + 1, e.width + 100, 50}).get()), 0);
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
    }
    for (const SelectionRect& d : layout.drags) {
        SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
        Outcome outcome;
        start(outcome);
        ASSERT_TRUE(xdotool(drag(d.x, d.y, d.x + d.width, d.y + d.height)));
        ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.success);
        EXPECT_EQ(outcome.x, d.x);
        EXPECT_EQ(outcome.y, d.y);
        GdkPixbuf* expected = gdk_pixbuf_new_subpixbuf(desktop.get(), d.x, d.y, d.width, d.height);
        EXPECT_TRUE(same_pixels(outcome.image.get(), expected));
        g_object_unref(expected);
    }
    // A click captures the window under the pointer on the second monitor.
    const SelectionRect& a = patterns.at(layout.click_pattern)->area;
    Outcome outcome;
    start(outcome);
    ASSERT_TRUE(xdotool(click_at(a.x + a.width / 2, a.y + a.height / 2)));
    ASSERT_TRUE(iterate_until([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(outcome.x, a.x);
    EXPECT_EQ(outcome.y, a.y);
    EXPECT_EQ(gdk_pixbuf_get_width(outcome.image.get()), a.width);
    EXPECT_EQ(gdk_pixbuf_get_height(outcome.image.get()), a.height);
    EXPECT_EQ(pattern_mismatches(outcome.image.get(), 0, 0), 0);
}

}  // namespace
