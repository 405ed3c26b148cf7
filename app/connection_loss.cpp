// Start-up glue for losing the session bus or the X display.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include "app/application.h"
#include "capture/trace.h"

namespace {

XIOErrorHandler g_gdk_io_error_handler = nullptr;

// GDK's own handler ends the process with a message of its own; ours says
// first, in the program's words, why everything is about to go.
int on_x_io_error(Display* display) {
    g_printerr("Vellumix: display connection lost\n");
    if (g_gdk_io_error_handler != nullptr)
        return g_gdk_io_error_handler(display);
    _exit(1);
}

void on_bus_closed(GDBusConnection*, gboolean, GError*, gpointer) {
    g_printerr(
        "Vellumix: lost the session bus; carrying on, but a second start will not find this "
        "process\n");
}

}  // namespace

void on_app_startup(GApplication* app, gpointer) {
    timing_mark("start: startup (after GTK's)");
    forget_start_theme_variable();
    // GLib ends the process when the bus goes away; open edits matter more than
    // the single-instance check the bus gives.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_signal_connect(bus, "closed", G_CALLBACK(on_bus_closed), nullptr);
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display) && g_gdk_io_error_handler == nullptr)
        g_gdk_io_error_handler = XSetIOErrorHandler(on_x_io_error);
}
