// Images of rendered text for the recognition tests.
#include "support/text_image.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstring>

namespace vxtest {

// Lays the text out on a throwaway surface to learn its size, draws it on a second surface with
// the margin added, then repacks cairo's 32-bit pixels into the byte layout the test asked for.
GdkPixbuf* render_text_image(const char* text, const char* font, TextImageLayout layout) {
    constexpr int kMargin = 24;
    // Measure first on a scratch surface, then draw at that size.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    PangoLayout* text_layout = pango_cairo_create_layout(measure);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(text_layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(text_layout, text, -1);
    int text_width = 0;
    int text_height = 0;
    pango_layout_get_pixel_size(text_layout, &text_width, &text_height);
    // The margin counts on both sides: text measuring 200 by 40 gives an image of 248 by 88.
    const int width = text_width + 2 * kMargin;
    const int height = text_height + 2 * kMargin;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, kMargin, kMargin);
    // The layout was made for the measuring context, so it has to be matched to this one before it
    // is drawn.
    pango_cairo_update_layout(cr, text_layout);
    pango_cairo_show_layout(cr, text_layout);
    cairo_destroy(cr);
    // Drawing must be finished before the pixel memory is read directly below.
    cairo_surface_flush(surface);
    g_object_unref(text_layout);
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);

    const int channels = layout.alpha ? 4 : 3;
    // No alignment padding is added: 100 pixels of RGB with 5 spare bytes give rows of exactly 305
    // bytes.
    const int rowstride = width * channels + layout.spare_bytes;
    auto* pixels = static_cast<guchar*>(g_malloc(size_t(rowstride) * height));
    // The spare bytes hold a pattern an engine reading past the row would see.
    memset(pixels, 0x5a, size_t(rowstride) * height);
    const unsigned char* source = cairo_image_surface_get_data(surface);
    const int source_stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // An RGB24 pixel is a 32-bit word in native byte order with its top byte unused, so
            // reading it whole and shifting yields the right channels on either endianness.
            uint32_t argb = 0;
            memcpy(&argb, source + y * source_stride + x * 4, 4);
            guchar* p = pixels + y * rowstride + x * channels;
            p[0] = (argb >> 16) & 0xff;
            p[1] = (argb >> 8) & 0xff;
            p[2] = argb & 0xff;
            if (layout.alpha)
                p[3] = 0xff;
        }
    }
    cairo_surface_destroy(surface);
    // The pixbuf takes over the buffer without copying it; the callback frees it together with the
    // last reference.
    return gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, layout.alpha, 8, width, height, rowstride,
        [](guchar* data, gpointer) { g_free(data); }, nullptr);
}

}  // namespace vxtest
