// Helpers for the X11 capture tests: XTest input through xdotool while the
// main loop runs, the pattern windows to capture, pixel comparison with the
// pattern, traces on standard output, and waits for the overlay.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/owned.h"
#include "capture/screen_capture.h"

namespace vxtest {

using PixbufPtr = GObjectPtr<GdkPixbuf>;

// Longer than the shared default: a capture also waits for the window manager.
bool iterate_until(const std::function<bool()>& done, int timeout_ms = 10000);

// Runs xdotool while the main loop keeps going, so the events it sends are
// handled as they arrive. `envp` replaces the environment when given.
bool xdotool(const std::vector<std::string>& args, char** envp = nullptr);
// xdotool arguments: a drag from (x0, y0) to (x1, y1) through the middle;
// a click at (x, y).
std::vector<std::string> drag(int x0, int y0, int x1, int y1);
std::vector<std::string> click_at(int x, int y);

// Redirects standard output (the capture code's traces) into a file.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string finish();

private:
    int fd_ = -1;
    int saved_ = -1;
    std::string text_;
};

bool contains(const std::string& text, const std::string& line);

// One vx_pattern_window process; `area` is where its pattern lies on screen.
class PatternWindow {
public:
    explicit PatternWindow(const std::vector<std::string>& args);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;
    bool ready() const { return ready_; }
    SelectionRect area;
    unsigned long xid = 0;

private:
    bool read_ready_line(int fd);
    GPid pid_ = 0;
    bool ready_ = false;
};

// Pixels of `image` that differ from the pattern, when the image's top-left
// pixel lies at pattern pixel (px0, py0).
int pattern_mismatches(GdkPixbuf* image, int px0, int py0);

struct Outcome {
    int calls = 0;
    bool success = false;
    int x = -1, y = -1;
    PixbufPtr image;
};
// A completion callback that records into `outcome` (which must outlive it).
CaptureCallback recorder(Outcome& outcome);

// Runs the shell command `command` --gtest_filter=`filter`, its output passed
// on; true when it passed and every pattern of the filter ran a test.
bool passes_with_filter(const std::string& command, const std::string& filter);

// Runs one test of this binary in a process of its own (with VX_OWN_PROCESS
// set), for tests that need a fresh process.
bool passes_in_own_process(const char* test);

// One registered application for the whole binary (GTK cannot register a
// second one in the same process): windows can be added to it without
// running it.
GtkApplication* shared_app();

std::vector<GtkWindow*> app_windows(GtkApplication* app);
bool viewable(GtkWidget* window);
// Waits until the overlay is on screen and has the keyboard focus.
bool wait_for_overlay(GtkWidget* const& window);
GtkWidget* first_window(GtkApplication* app);
// The same for the first window of `app`.
bool wait_for_app_overlay(GtkApplication* app);

bool window_manager_running();

}  // namespace vxtest
