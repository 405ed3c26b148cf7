// The desktop-portal capture backend.
#include "capture/portal_screen_capture.h"

#include <cstring>

PortalScreenCapture::PortalScreenCapture() = default;
PortalScreenCapture::~PortalScreenCapture() = default;

bool PortalScreenCapture::is_available() const {
    const char* session = g_getenv("XDG_SESSION_TYPE");
    if (session != nullptr && std::strcmp(session, "wayland") == 0)
        return true;
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && std::strstr(G_OBJECT_TYPE_NAME(display), "Wayland") != nullptr;
}

void PortalScreenCapture::start_interactive_capture(GtkApplication*, CaptureCallback on_complete) {
    // Placeholder until the portal request exists.
    g_printerr("PortalScreenCapture: interactive capture is not available in this build\n");
    CaptureResult failed;
    if (on_complete)
        on_complete(failed);
}
