// Reading the screen's pixels straight from the X server into an image.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

// Converts rows of 32-bit pixels with red, green and blue in bits 16-23,
// 8-15 and 0-7 (in the host's byte order) into rows of 8-bit RGB samples.
void xrgb_rows_to_rgb(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int width,
                      int height);

// A new RGB image (one reference for the caller) of the root window's
// pixels in the given region, windows included, as gdk_pixbuf_get_from_window
// gives it, but read through shared memory when the server offers it and
// converted once: no intermediate image, nothing kept afterwards but the
// segment (see release_spent_grab). An image of about the segment's size is
// converted inside the segment and keeps it, as its pixels. Null when this
// way does not apply (a region not wholly on the screen, a scaled screen,
// pixels in another format) or the server refuses; the caller then takes
// GDK's way.
GdkPixbuf* grab_root_region(GdkWindow* root, int x, int y, int width, int height);

// Makes a screen-sized segment ready for the next grab_root_region, with its
// pages already in place, while the user is still selecting; the grab uses it
// once. discard_root_grab lets it go unused.
void prepare_root_grab(GdkWindow* root);
void discard_root_grab();
// Lets go of the segment the last grab read through, which stays until then
// (or until the next grab): its release costs milliseconds at 4K, in the
// server and here, better spent after the capture's window is on the screen.
void release_spent_grab();
