// The first overlay's picture of the screen, taken while the start-up goes on.
#include <gdk/gdkx.h>

#include "app/application.h"
#include "capture/screen_capture.h"
#include "capture/screen_picture.h"
#include "capture/trace.h"

void take_screen_picture_on_display_open() {
    static gulong handler = 0;
    if (handler != 0)
        return;
    handler =
        g_signal_connect(gdk_display_manager_get(), "display-opened",
                         G_CALLBACK(+[](GdkDisplayManager* manager, GdkDisplay* display, gpointer) {
                             g_signal_handler_disconnect(manager, handler);
                             GdkScreen* screen = gdk_display_get_default_screen(display);
                             if (GDK_IS_X11_DISPLAY(display) && screen != nullptr &&
                                 !gdk_screen_is_composited(screen) &&
                                 ScreenCaptureFactory::detect_display_server() !=
                                     ScreenCaptureFactory::DisplayServer::Wayland) {
                                 take_screen_picture_ahead(gdk_screen_get_root_window(screen));
                                 // On its way now: the server copies while
                                 // the start-up waits on the session bus.
                                 gdk_display_flush(display);
                                 timing_mark("start: screen picture asked for");
                             }
                         }),
                         nullptr);
}
