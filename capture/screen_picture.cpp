// A picture of the screen kept on the X server, painted by the overlay where
// nothing composites its transparent pixels with the desktop.
#include "capture/screen_picture.h"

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
