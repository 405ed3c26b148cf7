/*
 * Runs a painter on a prefilled image surface and returns a copy of its bytes, so two painters can
 * be compared with a plain vector comparison.
 */
#include "support/frame_support.h"

#include "app/owned.h"

namespace vxtest {

std::vector<uint8_t> frame_bytes(int width, int height, const std::function<void(cairo_t*)>& paint,
                                 bool clip) {
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        CairoPtr cr(cairo_create(surface.get()));
        cairo_set_source_rgba(cr.get(), 0.3, 0.9, 0.1, 0.5);
        cairo_paint(cr.get());
        if (clip) {
            cairo_rectangle(cr.get(), 7, 5, width / 2.0, height / 2.0);
            cairo_clip(cr.get());
        }
        paint(cr.get());
    }
    cairo_surface_flush(surface.get());
    const uint8_t* data = cairo_image_surface_get_data(surface.get());
    // Copies whole rows by stride, before the surface is released on return.
    return {data, data + cairo_image_surface_get_stride(surface.get()) * height};
}

}  // namespace vxtest
