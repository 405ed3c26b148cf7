// The X server's own monitor list, read on GDK's connection.
#include "capture/x11_monitors.h"

#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

#include <algorithm>

// Asks the RandR extension, on GDK's own connection, for the server's monitor list and returns it
// scaled down; a display that is missing or not X11, or a null list, gives an empty vector.
std::vector<SelectionRect> x11_monitors(int scale) {
    std::vector<SelectionRect> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return monitors;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5, so 1.4 stops here while 1.5 and 2.0 pass.
    if (!XRRQueryExtension(xdisplay, &event_base, &error_base) ||
        !XRRQueryVersion(xdisplay, &major, &minor) || major < 1 || (major == 1 && minor < 5))
        return monitors;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(xdisplay, DefaultRootWindow(xdisplay), True, &count);
    // Keeps the divisor at 1 or more; at scale 2, x 1920 and width 3840 become 960 and 1920.
    scale = std::max(scale, 1);
    for (int i = 0; info != nullptr && i < count; ++i)
        monitors.push_back(
            {info[i].x / scale, info[i].y / scale, info[i].width / scale, info[i].height / scale});
    if (info != nullptr)
        XRRFreeMonitors(info);
    return monitors;
}
