// Display-free arithmetic of the commits.
#include "editor/commit_geometry.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

int truncate_to_int(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

IntRect drag_int_rect(double start_x, double start_y, double current_x, double current_y) {
    return {truncate_to_int(std::fmin(start_x, current_x)),
            truncate_to_int(std::fmin(start_y, current_y)),
            truncate_to_int(std::fabs(current_x - start_x)),
            truncate_to_int(std::fabs(current_y - start_y))};
}

bool trim_crop(const IntRect& s, int image_width, int image_height, IntRect* crop) {
    if (image_width < 1 || image_height < 1)
        return false;
    // 64-bit sums: x + width must not wrap for drags far outside the image.
    const int64_t left = std::clamp<int64_t>(s.x, 0, image_width - 1);
    const int64_t right = std::min<int64_t>(int64_t{s.x} + s.width, image_width);
    const int64_t top = std::clamp<int64_t>(s.y, 0, image_height - 1);
    const int64_t bottom = std::min<int64_t>(int64_t{s.y} + s.height, image_height);
    const int64_t width = right - left;
    const int64_t height = bottom - top;
    if (width <= 1 || height <= 1)
        return false;
    *crop = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
             static_cast<int>(height)};
    return true;
}

std::string text_font_preset(const char* family, double size) {
    std::string name = family != nullptr ? family : "Sans";
    if (!name.empty()) {
        // Pango writes a comma after a family whose last word it would read
        // as a style or a size ("DejaVu Serif Condensed,"): without it the
        // name read back would be another family.
        g_autoptr(PangoFontDescription) desc = pango_font_description_new();
        pango_font_description_set_family(desc, name.c_str());
        g_autofree char* written = pango_font_description_to_string(desc);
        name = written;
    }
    name += ' ';
    name += std::to_string(truncate_to_int(size));
    return name;
}

bool parse_font_choice(const char* font_name, double* size, char** family) {
    if (font_name == nullptr)
        return false;
    g_autoptr(PangoFontDescription) desc = pango_font_description_from_string(font_name);
    if (desc == nullptr)
        return false;
    // Pango accepts any words as a family, so a name it cannot make sense
    // of shows up as one without a size; a size of 0 would draw nothing.
    const bool has_size = (pango_font_description_get_set_fields(desc) & PANGO_FONT_MASK_SIZE) &&
                          pango_font_description_get_size(desc) > 0;
    if (!has_size)
        return false;
    *size = static_cast<double>(pango_font_description_get_size(desc)) / PANGO_SCALE;
    if (family != nullptr) {
        g_free(*family);
        *family = g_strdup(pango_font_description_get_family(desc));
    }
    return true;
}
