// Choosing the capture backend for the running session.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdio>
#include <cstring>

#include "capture/portal_screen_capture.h"
#include "capture/x11_screen_capture.h"

// Picks between the portal and the X11 backend by the session type and by what each backend says
// of itself. create() tries the portal first only for Wayland, then X11, and ends with a portal
// object whatever its state, so its caller gets a backend in every case. The two other create
// functions skip both the detection and the availability check.
ScreenCaptureFactory::DisplayServer ScreenCaptureFactory::detect_display_server() {
    const char* session = g_getenv("XDG_SESSION_TYPE");
    if (session != nullptr) {
        if (std::strcmp(session, "wayland") == 0)
            return DisplayServer::Wayland;
        if (std::strcmp(session, "x11") == 0)
            return DisplayServer::X11;
    }
    // Reached when the variable is unset or holds another value, such as "tty". The type of the
    // open GDK display then decides.
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return DisplayServer::Unknown;
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display))
        return DisplayServer::Wayland;
#endif
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display))
        return DisplayServer::X11;
#endif
    return DisplayServer::Unknown;
}

std::unique_ptr<IScreenCapture> ScreenCaptureFactory::create() {
    const DisplayServer server = detect_display_server();
    const char* name = server == DisplayServer::X11       ? "X11"
                       : server == DisplayServer::Wayland ? "Wayland"
                                                          : "Unknown";
    std::printf("ScreenCaptureFactory: Detected display server: %s\n", name);

    if (server == DisplayServer::Wayland) {
        auto portal = std::make_unique<PortalScreenCapture>();
        if (portal->is_available()) {
            std::printf("ScreenCaptureFactory: Using Portal backend\n");
            std::fflush(stdout);
            return portal;
        }
        std::fprintf(stderr,
                     "ScreenCaptureFactory: Portal backend not available, falling back to X11\n");
    }

    // Also the path for an Unknown server and for Wayland without a usable portal; is_available()
    // decides whether X11 can serve there.
    auto x11 = std::make_unique<X11ScreenCapture>();
    if (x11->is_available()) {
        std::printf("ScreenCaptureFactory: Using X11 backend\n");
        std::fflush(stdout);
        return x11;
    }
    // The last resort is returned without asking is_available(), so a failure shows only when a
    // capture starts.
    auto portal = std::make_unique<PortalScreenCapture>();
    std::printf("ScreenCaptureFactory: Falling back to Portal backend\n");
    std::fflush(stdout);
    return portal;
}

std::unique_ptr<IScreenCapture> ScreenCaptureFactory::create_x11_backend() {
    return std::make_unique<X11ScreenCapture>();
}

std::unique_ptr<IScreenCapture> ScreenCaptureFactory::create_portal_backend() {
    return std::make_unique<PortalScreenCapture>();
}
