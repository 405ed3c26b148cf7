// Images of rendered text for the recognition tests: black text on white, in
// the layout of pixel buffer a test asks for.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace vxtest {

struct TextImageLayout {
    bool alpha = false;   // RGBA (opaque) instead of RGB
    int spare_bytes = 0;  // extra bytes at the end of every row
};

// One or more lines of `text` in `font` (a Pango font description), with a
// margin of white around them. Caller owns the result.
GdkPixbuf* render_text_image(const char* text, const char* font = "DejaVu Sans 28",
                             TextImageLayout layout = {});

}  // namespace vxtest
