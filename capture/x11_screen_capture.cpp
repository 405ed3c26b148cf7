// The X11 capture backend.
#include "capture/x11_screen_capture.h"

#include <gdk/gdkx.h>

X11ScreenCapture::X11ScreenCapture() = default;
X11ScreenCapture::~X11ScreenCapture() = default;

bool X11ScreenCapture::is_available() const {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

void X11ScreenCapture::start_interactive_capture(GtkApplication*, CaptureCallback on_complete) {
    // Placeholder until the overlay and the grab exist.
    g_printerr("X11ScreenCapture: interactive capture is not available in this build\n");
    CaptureResult failed;
    if (on_complete) on_complete(failed);
}
