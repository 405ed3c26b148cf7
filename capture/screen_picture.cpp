// A picture of the screen kept on the X server, painted by the overlay where
// nothing composites its transparent pixels with the desktop.
#include "capture/screen_picture.h"

#include <utility>

// Copies the root window into a server-side surface and can keep one such copy in g_picture_ahead
// until an overlay asks for it. The size is stored beside the copy and compared with the root
// window's present size at the handover; on a mismatch the caller gets null and has to take a new
// picture.
bool screen_is_composited() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && gdk_screen_is_composited(screen);
}

CairoSurfacePtr take_screen_picture(GdkWindow* root) {
    if (root == nullptr)
        return nullptr;
    const int width = gdk_window_get_width(root);
    const int height = gdk_window_get_height(root);
    CairoSurfacePtr picture(
        gdk_window_create_similar_surface(root, CAIRO_CONTENT_COLOR, width, height));
    // Cairo reports a failed creation through a surface in an error state, not a null pointer, so
    // the status has to be read.
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    CairoPtr cr(cairo_create(picture.get()));
    gdk_cairo_set_source_window(cr.get(), root, 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return picture;
}

namespace {

CairoSurfacePtr g_picture_ahead;
int g_ahead_width = 0;
int g_ahead_height = 0;

}  // namespace

void take_screen_picture_ahead(GdkWindow* root) {
    g_picture_ahead = take_screen_picture(root);
    if (g_picture_ahead != nullptr) {
        g_ahead_width = gdk_window_get_width(root);
        g_ahead_height = gdk_window_get_height(root);
    }
}

CairoSurfacePtr screen_picture_taken_ahead(GdkWindow* root) {
    // Moved out before the check, so nothing stays kept, whether the picture is returned or freed
    // as outdated.
    CairoSurfacePtr picture = std::move(g_picture_ahead);
    // A screen resized since is taken anew.
    if (picture != nullptr && root != nullptr && gdk_window_get_width(root) == g_ahead_width &&
        gdk_window_get_height(root) == g_ahead_height)
        return picture;
    return nullptr;
}

void discard_screen_picture_ahead() {
    g_picture_ahead.reset();
}
