// Helpers for the X11 capture tests (see capture_support.h).
#include "support/capture_support.h"

// gtest first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/window_support.h"
#include "tests/support/pattern.h"

namespace vxtest {

// Longer than the shared default: a capture also waits for the window manager.
bool iterate_until(const std::function<bool()>& done, int timeout_ms) {
    return vxtest::pump_until(done, timeout_ms);
}

// Runs xdotool while the main loop keeps going, so the events it sends are
// handled as they arrive. `envp` replaces the environment when given.
bool xdotool(const std::vector<std::string>& args, char** envp) {
    // The pointers borrow the strings of `args`, which outlive the spawn call. The list must end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    g_autoptr(GError) error = nullptr;
    // The child watch below can collect the exit status only if GLib leaves the child unreaped.
    if (!g_spawn_async(nullptr, argv.data(), envp,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &pid, &error))
        return false;
    // On the heap because the watch stays installed after a timeout and may still write here once
    // this function has returned.
    struct Exit {
        bool done = false;
        int status = -1;
    };
    auto* exit = new Exit;  // freed below, or leaked with a hung xdotool
    g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer data) {
            static_cast<Exit*>(data)->done = true;
            static_cast<Exit*>(data)->status = status;
            g_spawn_close_pid(child);
        },
        exit);
    if (!iterate_until([exit] { return exit->done; }))
        return false;
    // False for a nonzero exit code as well as for death by a signal.
    const bool ok = g_spawn_check_wait_status(exit->status, nullptr);
    delete exit;
    return ok;
}

// One xdotool process runs the whole chain. The stop halfway produces motion with the button held
// before the end point is reached, and the pauses keep the steps apart. From (10, 20) to (111, 80)
// the middle is (60, 50), as the division drops the half.
std::vector<std::string> drag(int x0, int y0, int x1, int y1) {
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    return {"mousemove",
            std::to_string(x0),
            std::to_string(y0),
            "sleep",
            "0.05",
            "mousedown",
            "1",
            "sleep",
            "0.05",
            "mousemove",
            std::to_string(mx),
            std::to_string(my),
            "sleep",
            "0.05",
            "mousemove",
            std::to_string(x1),
            std::to_string(y1),
            "sleep",
            "0.05",
            "mouseup",
            "1"};
}

std::vector<std::string> click_at(int x, int y) {
    return {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05", "click", "1"};
}

StdoutCapture::StdoutCapture() {
    // Text still buffered belongs to the old output and would otherwise end up in the capture.
    std::fflush(stdout);
    char name[] = "/tmp/vx-stdout-XXXXXX";
    fd_ = mkstemp(name);
    // The file stays usable through fd_ and vanishes when that is closed, so nothing is left in
    // /tmp.
    unlink(name);
    saved_ = dup(STDOUT_FILENO);
    // Redirecting the descriptor, and not just the stdio stream, also catches output of child
    // processes that inherit it.
    dup2(fd_, STDOUT_FILENO);
}

// May be called repeatedly: saved_ is -1 after the first call, so later ones, including the
// destructor's, just return the collected text.
std::string StdoutCapture::finish() {
    if (saved_ >= 0) {
        // Must come before the dup2, while the descriptor still leads to the file, or the last
        // buffered lines would go to the real output.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
        // fd_ shares its file offset with the redirected descriptor, so it stands at the end of
        // what was written.
        lseek(fd_, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0)
            text_.append(buffer, n);
        close(fd_);
    }
    return text_;
}

// Matches any substring, not a whole line: "ready 1" is found in "ready 12".
bool contains(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

// Blocks until the program reports itself settled or reading fails; callers check ready() before
// they use area or xid.
PatternWindow::PatternWindow(const std::vector<std::string>& args) {
    const std::string program = std::string(VX_PROGRAM_DIR) + "/vx_pattern_window";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, nullptr))
        return;
    ready_ = read_ready_line(out);
    // The program prints a single line on standard output, so the pipe is not needed after it.
    close(out);
}

PatternWindow::~PatternWindow() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Waits for the process to be gone, which also keeps it from lingering as a zombie.
    waitpid(pid_, nullptr, 0);
}

// Reads byte by byte up to the newline. The 10 second limit applies to each byte, not to the line,
// and a program that exits early ends the wait at once because read returns 0.
bool PatternWindow::read_ready_line(int fd) {
    std::string line;
    char c;
    struct pollfd p {
        fd, POLLIN, 0
    };
    while (line.find('\n') == std::string::npos) {
        if (poll(&p, 1, 10000) <= 0 || read(fd, &c, 1) != 1)
            return false;
        line += c;
    }
    return std::sscanf(line.c_str(), "ready %d %d %d %d %lu", &area.x, &area.y, &area.width,
                       &area.height, &xid) == 5;
}

// Pixels of `image` that differ from the pattern, when the image's top-left
// pixel lies at pattern pixel (px0, py0).
int pattern_mismatches(GdkPixbuf* image, int px0, int py0) {
    // With a fourth channel the alpha value is stepped over and not compared. The count says
    // nothing about the image's size, only about the pixels it has.
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    int bad = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            uint8_t r, g, b;
            pattern_pixel(px0 + x, py0 + y, r, g, b);
            if (p[0] != r || p[1] != g || p[2] != b)
                ++bad;
        }
    }
    return bad;
}

// Counting the calls lets a test tell one completion from several; a later call overwrites the
// earlier result.
CaptureCallback recorder(Outcome& outcome) {
    return [&outcome](CaptureResult result) {
        ++outcome.calls;
        outcome.success = result.success;
        outcome.x = result.x;
        outcome.y = result.y;
        outcome.image = std::move(result.pixbuf);
    };
}

bool passes_with_filter(const std::string& command, const std::string& filter) {
    const std::string line = command + " --gtest_filter=" + filter + " 2>&1";
    FILE* out = popen(line.c_str(), "r");
    if (out == nullptr)
        return false;
    static const std::string kRun = "[ RUN      ] ";
    std::vector<std::string> ran;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, out) != nullptr) {
        fputs(buffer, stdout);  // the inner run's report stays in the log
        const std::string text = buffer;
        // Collects the names of the tests that started: "[ RUN      ] A.b" adds "A.b", cut at the
        // first space or newline.
        if (text.compare(0, kRun.size(), kRun) == 0)
            ran.push_back(
                text.substr(kRun.size(), text.find_first_of(" \n", kRun.size()) - kRun.size()));
    }
    const int status = pclose(out);
    bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // GoogleTest passes a filter that matches nothing; each positive pattern
    // (the ones before a "-") must have run at least one test.
    const std::string positive = filter.substr(0, filter.find('-'));
    g_auto(GStrv) patterns = g_strsplit(positive.c_str(), ":", -1);
    for (char** p = patterns; *p != nullptr; ++p) {
        if (**p == '\0')
            continue;
        const bool matched = std::any_of(ran.begin(), ran.end(), [&](const std::string& name) {
            // Supports the same * and ? wildcards as GoogleTest's filter.
            return g_pattern_match_simple(*p, name.c_str());
        });
        if (!matched) {
            printf("no test of \"%s\" matches %s\n", command.c_str(), *p);
            passed = false;
        }
    }
    return passed;
}

// Runs one test of this binary in a process of its own, for tests that run
// the application to its end (it cannot be used again after that).
bool passes_in_own_process(const char* test) {
    // The link is resolved here because inside the shell that popen starts it would name the
    // shell.
    g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
    return passes_with_filter("VX_OWN_PROCESS=1 " + std::string(exe), test);
}

// Copies the pointers out of the application's own list, so a caller can close windows while
// walking the result. No references are taken.
std::vector<GtkWindow*> app_windows(GtkApplication* app) {
    std::vector<GtkWindow*> windows;
    for (GList* l = gtk_application_get_windows(app); l != nullptr; l = l->next)
        windows.push_back(GTK_WINDOW(l->data));
    return windows;
}

// The GdkWindow is null until the widget is realized, which counts as not viewable.
bool viewable(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    return gdk_window != nullptr && gdk_window_is_viewable(gdk_window);
}

// Waits until the overlay is on screen and has the keyboard focus.
bool wait_for_overlay(GtkWidget* const& window) {
    // `window` is a reference to the caller's pointer, so it may start out null and be set by code
    // that runs while the loop waits.
    const bool shown = iterate_until([&] {
        return window != nullptr && viewable(window) && gtk_window_is_active(GTK_WINDOW(window));
    });
    // Gives events that follow the focus change another 100 ms; this also runs after a timeout.
    vxtest::pump_for(100);
    return shown;
}

GtkApplication* shared_app() {
    // Created on the first call and kept until the process ends. A failed registration marks the
    // running test as failed, yet the application is still returned.
    static GtkApplication* app = [] {
        GtkApplication* created =
            gtk_application_new("org.vellumix.CaptureTest", G_APPLICATION_NON_UNIQUE);
        g_autoptr(GError) error = nullptr;
        if (!g_application_register(G_APPLICATION(created), nullptr, &error))
            ADD_FAILURE() << "register: " << error->message;
        return created;
    }();
    return app;
}

// GTK keeps the most recently focused window at the head of this list, so the result can change as
// focus moves.
GtkWidget* first_window(GtkApplication* app) {
    GList* windows = gtk_application_get_windows(app);
    return windows != nullptr ? GTK_WIDGET(windows->data) : nullptr;
}

bool wait_for_app_overlay(GtkApplication* app) {
    GtkWidget* window = nullptr;
    const bool found = iterate_until([&] {
        // Looked up again on each pass, since the list may be empty at first or change its order.
        window = first_window(app);
        return window != nullptr && viewable(window) && gtk_window_is_active(GTK_WINDOW(window));
    });
    vxtest::pump_for(100);
    return found;
}

// Window managers following the EWMH convention set this property on the root window. When it is
// absent, count stays 0 and the answer is false.
bool window_manager_running() {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display),
                       XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       XA_WINDOW, &type, &format, &count, &after, &data);
    if (data != nullptr)
        XFree(data);
    return count == 1;
}

}  // namespace vxtest
