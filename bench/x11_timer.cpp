// Times a program's windows from outside, on the X server's own events.
//
//   x11_timer [--drag X1 Y1 X2 Y2] [--settle MS] [--timeout SECONDS] [--keep]
//             -- COMMAND [ARGS...]
//
// Starts COMMAND and waits for the first top-level mapped on the root (the
// MapNotify of SubstructureNotify on the root window) and for the first
// drawing inside it (Damage on the root). With --drag it then drags with the
// first button from (X1, Y1) to (X2, Y2) through XTest and times the button
// release in the same way: to the next top-level mapped and to its first
// drawing. The drag begins --settle milliseconds (default 400) after the
// first drawing, as a user's hand does, so that what a program does while the
// user chooses is not counted against the release. Prints one "name value"
// line per figure, in milliseconds on the monotonic clock, then the command's
// peak resident size and the moment of the start itself (start_at, on the
// clock, so that the command's own timestamps can be set beside the figures),
// and ends the command with SIGTERM. The command's
// standard output goes to standard error; with --keep the command is left
// running and its pid printed. Exits 1 when a wait runs past its
// deadline.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool meets(const XRectangle& r) const {
        return r.x < x + width && x < r.x + r.width && r.y < y + height && y < r.y + r.height;
    }
};

struct Timer {
    Display* display = nullptr;
    Window root = 0;
    int damage_event = 0;
    Damage damage = 0;
    double deadline = 0;

    // Waits for an event with the deadline; false when it passes.
    bool next_event(XEvent* event) {
        const int fd = ConnectionNumber(display);
        while (XPending(display) == 0) {
            const double left = deadline - now_ms();
            if (left <= 0)
                return false;
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval tv{static_cast<time_t>(left / 1000),
                       static_cast<suseconds_t>(static_cast<long>(left) % 1000 * 1000)};
            select(fd + 1, &fds, nullptr, nullptr, &tv);
        }
        XNextEvent(display, event);
        return true;
    }

    // The next window mapped on the root other than `except`, with the time
    // of its MapNotify.
    bool wait_map(Window except, Window* mapped, double* at) {
        XEvent event;
        while (next_event(&event)) {
            if (event.type == MapNotify && event.xmap.event == root &&
                event.xmap.window != except) {
                *at = now_ms();
                *mapped = event.xmap.window;
                return true;
            }
            drain_damage(event);
        }
        return false;
    }

    void drain_damage(const XEvent& event) {
        if (event.type == damage_event + XDamageNotify)
            XDamageSubtract(display, damage, None, None);
    }

    // The first drawing that touches the window's area.
    bool wait_paint(Window window, double* at) {
        Rect area;
        Window child;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        Window unused_root;
        int x = 0, y = 0;
        if (!XGetGeometry(display, window, &unused_root, &x, &y, &w, &h, &border, &depth))
            return false;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        area = {x, y, static_cast<int>(w), static_cast<int>(h)};
        XEvent event;
        while (next_event(&event)) {
            if (event.type != damage_event + XDamageNotify)
                continue;
            const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            if (area.meets(notify->area)) {
                *at = now_ms();
                XDamageSubtract(display, damage, None, None);
                return true;
            }
        }
        return false;
    }
};

long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: x11_timer [--drag X1 Y1 X2 Y2] [--settle MS] [--timeout SECONDS] [--keep] -- "
        "COMMAND [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool drag = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double timeout_s = 20;
    double settle_ms = 400;
    bool keep = false;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--drag") == 0 && i + 4 < argc) {
            drag = true;
            x1 = std::atoi(argv[++i]);
            y1 = std::atoi(argv[++i]);
            x2 = std::atoi(argv[++i]);
            y2 = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
            settle_ms = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeout_s = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }
    if (i + 1 >= argc)
        return usage();
    char** command = argv + i + 1;

    Timer timer;
    timer.display = XOpenDisplay(nullptr);
    if (timer.display == nullptr) {
        std::fprintf(stderr, "x11_timer: no display\n");
        return 2;
    }
    int damage_error = 0, xtest_event = 0, xtest_error = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(timer.display, &timer.damage_event, &damage_error) ||
        !XTestQueryExtension(timer.display, &xtest_event, &xtest_error, &major, &minor)) {
        std::fprintf(stderr, "x11_timer: the server lacks DAMAGE or XTEST\n");
        return 2;
    }
    timer.root = DefaultRootWindow(timer.display);
    XSelectInput(timer.display, timer.root, SubstructureNotifyMask);
    timer.damage = XDamageCreate(timer.display, timer.root, XDamageReportNonEmpty);
    if (drag) {
        // The pointer waits where the drag begins, so the program starts as
        // it would under a user's hand.
        XTestFakeMotionEvent(timer.display, -1, x1, y1, CurrentTime);
    }
    XSync(timer.display, False);
    XEvent event;
    while (XPending(timer.display) > 0) {
        XNextEvent(timer.display, &event);
        timer.drain_damage(event);
    }

    const double started = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(2, 1);  // our standard output carries the figures alone
        execvp(command[0], command);
        std::perror("x11_timer: exec");
        _exit(127);
    }
    timer.deadline = started + timeout_s * 1e3;
    bool ok = true;
    Window first = 0;
    double mapped = 0, painted = 0;
    if (timer.wait_map(0, &first, &mapped) && timer.wait_paint(first, &painted)) {
        std::printf("start_to_map %.2f\nstart_to_paint %.2f\n", mapped - started,
                    painted - started);
    } else {
        std::fprintf(stderr, "x11_timer: no window after the start\n");
        ok = false;
    }

    if (ok && drag) {
        const double hand = now_ms() + settle_ms;
        while (now_ms() < hand) {
            const double left = hand - now_ms();
            timespec pause{static_cast<time_t>(left / 1000),
                           static_cast<long>(static_cast<long>(left) % 1000 * 1000000)};
            nanosleep(&pause, nullptr);
        }
        XTestFakeButtonEvent(timer.display, 1, True, CurrentTime);
        const int steps = 8;
        for (int s = 1; s <= steps; ++s)
            XTestFakeMotionEvent(timer.display, -1, x1 + (x2 - x1) * s / steps,
                                 y1 + (y2 - y1) * s / steps, CurrentTime);
        XSync(timer.display, False);
        // The release goes once the overlay has drawn the selection, so the
        // figure holds the release's own work and not the drag's.
        double drawn = 0;
        timer.wait_paint(first, &drawn);
        const double released = now_ms();
        XTestFakeButtonEvent(timer.display, 1, False, CurrentTime);
        XFlush(timer.display);
        Window second = 0;
        if (timer.wait_map(first, &second, &mapped) && timer.wait_paint(second, &painted)) {
            std::printf("release_to_map %.2f\nrelease_to_paint %.2f\n", mapped - released,
                        painted - released);
        } else {
            std::fprintf(stderr, "x11_timer: no window after the release\n");
            ok = false;
        }
    }
    std::printf("peak_rss_kib %ld\n", peak_rss_kib(pid));
    std::printf("start_at %.3f\n", started);
    if (keep) {
        std::printf("pid %d\n", static_cast<int>(pid));
    } else {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::fflush(stdout);
    XCloseDisplay(timer.display);
    return ok ? 0 : 1;
}
