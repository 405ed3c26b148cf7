// The X11 capture backend: request life cycle, delayed grab, completion.
#include "capture/x11_screen_capture.h"

#include <gdk/gdkx.h>

#include <utility>

#include "capture/geometry.h"
#include "capture/selection_overlay.h"
#include "capture/trace.h"
#include "capture/x11_grab.h"
#include "settings/settings.h"

// Runs one capture request at a time through a chain of callbacks on the GTK main loop. The
// overlay reports a selection, a region starts a one-shot timeout, and the timeout clips the
// region, grabs it and passes the result to complete, which ends the request. Browse requests and
// empty selections go to complete directly, while a cancel ends the request without it. The
// pending rectangle, timeout id, hold and callback are shared state that carries the request
// between these steps.
X11ScreenCapture::X11ScreenCapture() = default;

X11ScreenCapture::~X11ScreenCapture() {
    // The timeout holds a raw pointer to this object, so it must not outlive it.
    if (timeout_id != 0) {
        g_source_remove(timeout_id);
        timeout_id = 0;
    }
    overlay.reset();
    discard_root_grab();
    release_spent_grab();
    release_app_hold();
    callback = nullptr;
}

bool X11ScreenCapture::is_available() const {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

void X11ScreenCapture::start_interactive_capture(GtkApplication* app_,
                                                 CaptureCallback on_complete) {
    // On refusal nothing below runs, so an existing overlay stays as it is.
    if (!begin_capture_request(capture_active, callback, app, app_held, app_,
                               std::move(on_complete)))
        return;
    // Destroys the old overlay first; the assignment alone would build the new one while the old
    // still existed.
    overlay.reset();
    overlay = std::make_unique<SelectionOverlay>(
        app, [this](const SelectionRect& rect) { on_selection_done(rect); },
        [this]() { on_selection_cancelled(); });
    overlay->start();
}

void X11ScreenCapture::on_selection_done(const SelectionRect& rect) {
    if (rect.is_browse_request()) {
        // A null image with success true marks the browse request; the last branch sends the same
        // null image with false.
        complete({nullptr, 0, 0, true});
    } else if (rect.is_region()) {
        pending_rect = rect;
        // The id is kept so that the destructor can cancel the grab during the delay.
        timeout_id =
            g_timeout_add(static_cast<guint>(grab_delay_ms(Settings::instance()->delay_ms)),
                          &X11ScreenCapture::on_capture_timeout, this);
    } else {
        complete({nullptr, 0, 0, false});
    }
}

void X11ScreenCapture::on_selection_cancelled() {
    // No release of the overlay here: the object stays until the next start or the destructor.
    discard_root_grab();
    capture_active = false;
    callback = nullptr;
    release_app_hold();
}

gboolean X11ScreenCapture::on_capture_timeout(gpointer self) {
    auto* backend = static_cast<X11ScreenCapture*>(self);
    // Cleared before the work, since returning G_SOURCE_REMOVE ends this source and the destructor
    // must not remove it again.
    backend->timeout_id = 0;
    backend->finish_capture();
    return G_SOURCE_REMOVE;
}

GdkPixbuf* X11ScreenCapture::capture_region(int x, int y, int width, int height) {
    if (width < 1 || height < 1) {
        g_printerr("X11ScreenCapture: invalid region\n");
        return nullptr;
    }
    GdkWindow* root = gdk_get_default_root_window();
    if (root == nullptr) {
        g_printerr("X11ScreenCapture: failed to get root window\n");
        return nullptr;
    }
    GdkPixbuf* image = grab_root_region(root, x, y, width, height);
    // A null from the shared-memory way may only mean that it does not apply, so GDK's slower way
    // is tried before the capture counts as failed.
    if (image == nullptr)
        image = gdk_pixbuf_get_from_window(root, x, y, width, height);
    if (image == nullptr)
        g_printerr("X11ScreenCapture: capture failed\n");
    return image;
}

void X11ScreenCapture::finish_capture() {
    timing_mark("grab delay over");
    // The overlay has left the screen; its picture of the desktop is as
    // large as the screen and would stay for as long as the window is open.
    overlay.reset();
    SelectionRect rect = pending_rect;
    // Without a root window the rectangle stays unclipped, and capture_region then reports the
    // failure. The result carries the clipped corner, which matches the image's first pixel.
    if (GdkWindow* root = gdk_get_default_root_window())
        rect = clip_to_screen(rect, gdk_window_get_width(root), gdk_window_get_height(root));
    GdkPixbuf* image = capture_region(rect.x, rect.y, rect.width, rect.height);
    timing_mark("grab done");
    complete({GObjectPtr<GdkPixbuf>(image), rect.x, rect.y, image != nullptr});
}

void X11ScreenCapture::complete(CaptureResult result) {
    // Drops a prepared segment that no grab has used, as after a browse request.
    discard_root_grab();
    capture_active = false;
    // With no window to wait for, the grab's segment goes at once.
    if (!result.success)
        release_spent_grab();
    finish_capture_request(callback, app, app_held, std::move(result));
}

void X11ScreenCapture::release_app_hold() {
    release_capture_hold(app, app_held);
}
