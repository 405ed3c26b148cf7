// The drawing style to and from the settings store.
#include "editor/drawing_style.h"

#include "settings/settings.h"

namespace {

// The four keys of one colour in the store.
struct ColorKeys {
    // Pointers to members, not values: they let one reader and one writer serve all three colours
    // on whichever Settings object is passed.
    double Settings::*red;
    double Settings::*green;
    double Settings::*blue;
    double Settings::*alpha;
};

// The order must follow ColorKeys: red, green, blue, alpha. All four have the same type, so a
// swapped pair would still compile.
constexpr ColorKeys kPenColor = {&Settings::pen_color_r, &Settings::pen_color_g,
                                 &Settings::pen_color_b, &Settings::pen_color_a};
constexpr ColorKeys kShadowColor = {&Settings::shadow_color_r, &Settings::shadow_color_g,
                                    &Settings::shadow_color_b, &Settings::shadow_color_a};
constexpr ColorKeys kOutlineColor = {&Settings::outline_color_r, &Settings::outline_color_g,
                                     &Settings::outline_color_b, &Settings::outline_color_a};

GdkRGBA read_color(const Settings& s, const ColorKeys& keys) {
    return GdkRGBA{s.*keys.red, s.*keys.green, s.*keys.blue, s.*keys.alpha};
}

// Compares the colour as a whole: if only alpha goes from 1.0 to 0.5, all four keys are written,
// so the store never mixes channels of two colours.
void write_color(Settings& s, const ColorKeys& keys, const GdkRGBA& before, const GdkRGBA& after) {
    if (gdk_rgba_equal(&before, &after))
        return;
    s.*keys.red = after.red;
    s.*keys.green = after.green;
    s.*keys.blue = after.blue;
    s.*keys.alpha = after.alpha;
}

// T is deduced from the key and both values, so a style member whose type differs from its setting
// fails to compile instead of being converted.
template <typename T>
void write_value(Settings& s, T Settings::*key, const T& before, const T& after) {
    if (before != after)
        s.*key = after;
}

}  // namespace

// A member added to ShapeStyle needs a line here and one in store_style_changes, or it is not
// carried over between windows.
ShapeStyle style_from_settings(const Settings& s) {
    ShapeStyle style;
    style.color = read_color(s, kPenColor);
    style.line_width = s.line_width;
    style.shadow_enabled = s.shadow_enabled;
    style.shadow_offset = s.shadow_offset;
    style.shadow_color = read_color(s, kShadowColor);
    style.outline_enabled = s.outline_enabled;
    style.outline_width = s.outline_width;
    style.outline_color = read_color(s, kOutlineColor);
    return style;
}

// Each member is judged alone. If the width goes from 3 to 5 while the shadow offset is 2 in both
// styles, only the width is written, and an offset of 4 set in the store meanwhile survives.
// Swapping the two styles would compile but write the old values.
void store_style_changes(Settings& s, const ShapeStyle& before, const ShapeStyle& after) {
    write_color(s, kPenColor, before.color, after.color);
    write_value(s, &Settings::line_width, before.line_width, after.line_width);
    write_value(s, &Settings::shadow_enabled, before.shadow_enabled, after.shadow_enabled);
    write_value(s, &Settings::shadow_offset, before.shadow_offset, after.shadow_offset);
    write_color(s, kShadowColor, before.shadow_color, after.shadow_color);
    write_value(s, &Settings::outline_enabled, before.outline_enabled, after.outline_enabled);
    write_value(s, &Settings::outline_width, before.outline_width, after.outline_width);
    write_color(s, kOutlineColor, before.outline_color, after.outline_color);
}
