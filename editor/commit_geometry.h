// Display-free arithmetic of the commits: the integer rectangle of a drag,
// the trim clamp, and the font name exchanged with the text dialog.
#pragma once

#include <string>

struct IntRect {
    int x;
    int y;
    int width;
    int height;
};

// Truncates toward zero like a plain conversion, but saturates at the int
// range (and gives 0 for NaN) instead of being undefined there.
int truncate_to_int(double value);

// The drag's rectangle in whole pixels: min corner and absolute extents,
// each truncated toward zero.
IntRect drag_int_rect(double start_x, double start_y, double current_x, double current_y);

// The part of `selection` inside a width × height image. Returns false when
// that part is narrower or lower than 2 pixels; `crop` is then unchanged.
bool trim_crop(const IntRect& selection, int image_width, int image_height, IntRect* crop);

// The font name the text dialog's font button starts with: "<family> <size>"
// or "Sans <size>" without a family, the size truncated to an int. A family
// whose last word reads as a style or a size is followed by a comma.
std::string text_font_preset(const char* family, double size);

// Reads a font name as the font button reports it. On success stores the
// size in points and, when `family` is not null, replaces *family (freed
// with g_free) by a new copy of the family. A name without a usable size
// changes nothing and returns false.
bool parse_font_choice(const char* font_name, double* size, char** family);
