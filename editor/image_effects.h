// Stateless pixel operations used when a drag is committed: flat mosaic
// cells, a box blur, and drawing with cairo on a copy of an image. No widgets,
// so they are tested without a display.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>

#include "app/owned.h"

class ImageEffects {
public:
    // The rectangle (x, y, width, height) is clipped to the image; pixels
    // outside it and the alpha samples are never changed. Null images and
    // empty rectangles are ignored.

    // Replaces the rectangle by cells of block_size x block_size pixels
    // counted from the clipped rectangle's top-left corner; each cell takes
    // the truncated mean of its colour samples.
    static void apply_mosaic(GdkPixbuf* image, int x, int y, int width, int height, int block_size);

    // One horizontal, then one vertical box pass with a window of
    // 2 * radius + 1, averaging only samples inside the clipped rectangle
    // and truncating after each pass; `passes` times over.
    static void apply_blur(GdkPixbuf* image, int x, int y, int width, int height, int radius,
                           int passes = 1);

    // The vector instructions apply_blur uses: by default the widest the
    // processor has. Every level gives the same pixels; tests and benchmarks
    // choose the narrower ones to check and time them.
    enum class VectorLevel { Widest, Sse2, None };
    static void set_vector_level(VectorLevel level);

    // Paints `image` (unchanged) on an ARGB32 surface, lets `draw` draw on it
    // and returns the surface as a new 4-channel image, with one reference
    // for the caller; null for a null image, an empty callable or a failure.
    static GObjectPtr<GdkPixbuf> draw_on_pixbuf(GdkPixbuf* image,
                                                const std::function<void(cairo_t*)>& draw);
};
