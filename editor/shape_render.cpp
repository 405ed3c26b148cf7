// Shape rendering for the live preview and the commit, and the frame painter
// of the drawing area.
#include "editor/shape_render.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/owned.h"

namespace {

// The two head strokes each stand 30 degrees off the shaft, so the head opens 60 degrees.
constexpr double kHalfHeadAngle = 0.5235987755982988;  // π/6, 30 degrees

void set_rgba(cairo_t* cr, const GdkRGBA& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// Reads `points[0]` unconditionally, so the path must not be empty; render_pen and render_marker
// return early for that. `offset` moves x and y alike, which is how the shadow copy is displaced.
void add_freehand_path(cairo_t* cr, const std::vector<Point>& points, double offset) {
    cairo_move_to(cr, points[0].x + offset, points[0].y + offset);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x + offset, points[i].y + offset);
}

// The whole path is one stroke, so a line that crosses itself is covered once there. Stroking
// segment by segment would darken a translucent shadow or marker at each crossing and joint.
void stroke_freehand(cairo_t* cr, const std::vector<Point>& points, double offset, double width,
                     const GdkRGBA& color) {
    cairo_new_path(cr);
    add_freehand_path(cr, points, offset);
    cairo_set_line_width(cr, width);
    set_rgba(cr, color);
    cairo_stroke(cr);
}

// Kept as drag end points rather than a normalised rectangle, because the arrow needs its
// direction.
struct Segment {
    double x0, y0, x1, y1;
};

// One layer of a start-to-current shape; the rectangle kinds fill or stroke
// the selection rectangle, the arrow strokes its shaft and then its head,
// whose length follows the style's line width whatever this layer's width.
void draw_shape_layer(cairo_t* cr, ShapeKind kind, const Segment& s, double width,
                      const GdkRGBA& color, bool fill, double style_line_width) {
    set_rgba(cr, color);
    cairo_set_line_width(cr, width);
    cairo_new_path(cr);
    switch (kind) {
        case ShapeKind::Rectangle:
        case ShapeKind::FilledRect: {
            const ShapeRect r = selection_rect(s.x0, s.y0, s.x1, s.y1);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            // `fill` is separate from `kind` because the outline of a FilledRect is stroked, not
            // filled.
            if (fill)
                cairo_fill(cr);
            else
                cairo_stroke(cr);
            break;
        }
        case ShapeKind::Line:
            cairo_move_to(cr, s.x0, s.y0);
            cairo_line_to(cr, s.x1, s.y1);
            cairo_stroke(cr);
            break;
        case ShapeKind::Arrow: {
            cairo_move_to(cr, s.x0, s.y0);
            cairo_line_to(cr, s.x1, s.y1);
            cairo_stroke(cr);
            // Using the style's width gives shadow, outline and main layer the same head. With
            // line width 8 and outline width 2 the outline layer is 12 wide; a head sized from
            // that would be 52 long instead of 36 and stick out past the main one.
            const ArrowHead head = arrow_head(s.x0, s.y0, s.x1, s.y1, style_line_width);
            cairo_move_to(cr, s.x1, s.y1);
            cairo_line_to(cr, head.first.x, head.first.y);
            cairo_move_to(cr, s.x1, s.y1);
            cairo_line_to(cr, head.second.x, head.second.y);
            cairo_stroke(cr);
            break;
        }
    }
}

void set_round_strokes(cairo_t* cr) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// A colour sample premultiplied by alpha, rounded as GDK's conversion does.
inline uint32_t premultiply(uint32_t c, uint32_t a) {
    // Divides by 255 with rounding but no division: c = 255, a = 128 gives t = 32768, then (128 +
    // 32768) >> 8 = 128. An alpha of 255 leaves the sample unchanged, and 0 makes it 0.
    const uint32_t t = c * a + 0x80;
    return ((t >> 8) + t) >> 8;
}

// An image with an alpha channel still counts as opaque when each of its alpha bytes is 0xff. The
// scan stops at the first other value, so it costs a full pass only for opaque images.
bool pixbuf_is_opaque(const GdkPixbuf* image) {
    if (!gdk_pixbuf_get_has_alpha(image))
        return true;
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const guint8* pixels = gdk_pixbuf_read_pixels(image);
    for (int y = 0; y < height; ++y) {
        // Alpha is the fourth byte of a pixel. The row offset is computed as size_t so that a
        // large image does not overflow int.
        const guint8* p = pixels + static_cast<size_t>(y) * stride + 3;
        for (int x = 0; x < width; ++x, p += channels) {
            if (*p != 0xff)
                return false;
        }
    }
    return true;
}

// Fills the part of the clip that the image at (0, 0, width, height) leaves
// uncovered, as at most four pixel-aligned boxes.
void fill_around_image(cairo_t* cr, int width, int height) {
    double x1, y1, x2, y2;
    // The extents are in user space, so they are relative to the image's corner once render_view
    // has translated by the offset. For a 100x50 image and a clip from (-20, 0) to (200, 80), the
    // boxes are 220x30 below, 20x50 to the left and 100x50 to the right.
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    if (y1 < 0)
        cairo_rectangle(cr, x1, y1, x2 - x1, -y1);
    if (y2 > height)
        cairo_rectangle(cr, x1, height, x2 - x1, y2 - height);
    // The side boxes span only the image's own rows within the clip, so they do not overlap the
    // full-width boxes above and below. The band is empty when the clip lies wholly above or below
    // the image.
    const double band_top = std::fmax(y1, 0.0);
    const double band_bottom = std::fmin(y2, height);
    if (band_bottom > band_top) {
        if (x1 < 0)
            cairo_rectangle(cr, x1, band_top, -x1, band_bottom - band_top);
        if (x2 > width)
            cairo_rectangle(cr, width, band_top, x2 - width, band_bottom - band_top);
    }
    // With the clip wholly inside the image no box was added, and filling the empty path paints
    // nothing.
    cairo_fill(cr);
}

}  // namespace

// A drag from (50, 40) to (20, 90) gives x 20, y 40, width 30, height 50. A press without movement
// gives a rectangle of zero size.
ShapeRect selection_rect(double start_x, double start_y, double current_x, double current_y) {
    return {std::fmin(start_x, current_x), std::fmin(start_y, current_y),
            std::fabs(current_x - start_x), std::fabs(current_y - start_y)};
}

// Steps back from the tip along the shaft's direction, turned 30 degrees either way. From (0, 0)
// to (100, 0) at width 8 the length is 36 and the ends lie near (68.8, 18) and (68.8, -18). The
// length does not depend on the shaft's, and a drag of zero length has angle 0, so its head points
// right.
ArrowHead arrow_head(double start_x, double start_y, double current_x, double current_y,
                     double line_width) {
    const double theta = std::atan2(current_y - start_y, current_x - start_x);
    const double length = 4.0 * line_width + 4.0;
    return {{current_x - length * std::cos(theta - kHalfHeadAngle),
             current_y - length * std::sin(theta - kHalfHeadAngle)},
            {current_x - length * std::cos(theta + kHalfHeadAngle),
             current_y - length * std::sin(theta + kHalfHeadAngle)}};
}

// Compares field by field and exactly. A field added to ShapeStyle must be added here too, or
// styles that differ only in it compare equal.
bool operator==(const ShapeStyle& a, const ShapeStyle& b) {
    return gdk_rgba_equal(&a.color, &b.color) && a.line_width == b.line_width &&
           a.shadow_enabled == b.shadow_enabled && a.shadow_offset == b.shadow_offset &&
           gdk_rgba_equal(&a.shadow_color, &b.shadow_color) &&
           a.outline_enabled == b.outline_enabled && a.outline_width == b.outline_width &&
           gdk_rgba_equal(&a.outline_color, &b.outline_color);
}

ShapeRect freehand_growth_area(const Point& previous, const Point& newest,
                               const ShapeStyle& style) {
    // Half the marker's width times the square cap's diagonal is below
    // 2 * line_width; the pen reaches half its width plus the shadow offset.
    const double margin = 2.0 * std::fabs(style.line_width) + std::fabs(style.shadow_offset) + 2.0;
    // With line width 8 and shadow offset 3 the margin is 21, so a segment from (10, 10) to (14,
    // 13) gives x -11, y -11, width 46, height 45. The result is not clipped to the image. The
    // outline is not counted, as the preview draws the pen without it.
    return {std::fmin(previous.x, newest.x) - margin, std::fmin(previous.y, newest.y) - margin,
            std::fabs(newest.x - previous.x) + 2.0 * margin,
            std::fabs(newest.y - previous.y) + 2.0 * margin};
}

void render_pen(cairo_t* cr, const std::vector<Point>& points, const ShapeStyle& style,
                bool with_outline) {
    if (points.empty())
        return;
    cairo_save(cr);
    set_round_strokes(cr);
    if (style.shadow_enabled)
        stroke_freehand(cr, points, style.shadow_offset, style.line_width, style.shadow_color);
    // The band is stroked before the pen itself, which then covers its middle. Outline width 2 and
    // line width 8 give a band 12 wide, of which 2 show on each side.
    if (with_outline && style.outline_enabled)
        stroke_freehand(cr, points, 0.0, 2.0 * style.outline_width + style.line_width,
                        style.outline_color);
    stroke_freehand(cr, points, 0.0, style.line_width, style.color);
    cairo_restore(cr);
}

void render_marker(cairo_t* cr, const std::vector<Point>& points, const ShapeStyle& style) {
    if (points.empty())
        return;
    cairo_save(cr);
    // Multiplying can only darken what lies below, so dark text under the marker stays readable.
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The alpha is fixed, and the style colour's own alpha is ignored, as are its shadow and
    // outline.
    const GdkRGBA translucent = {style.color.red, style.color.green, style.color.blue, 0.4};
    stroke_freehand(cr, points, 0.0, 2.0 * style.line_width, translucent);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_restore(cr);
}

void render_shape(cairo_t* cr, ShapeKind kind, double start_x, double start_y, double current_x,
                  double current_y, const ShapeStyle& style) {
    const bool filled = kind == ShapeKind::FilledRect;
    const Segment shape = {start_x, start_y, current_x, current_y};
    const double lw = style.line_width;
    cairo_save(cr);
    set_round_strokes(cr);
    if (style.shadow_enabled) {
        const double d = style.shadow_offset;
        const Segment displaced = {start_x + d, start_y + d, current_x + d, current_y + d};
        draw_shape_layer(cr, kind, displaced, lw, style.shadow_color, filled, lw);
    }
    // For stroked kinds the outline is a wider band below the main stroke. A filled rectangle gets
    // its outline after the fill instead, since the fill would otherwise hide the inner half of
    // it.
    if (style.outline_enabled && !filled)
        draw_shape_layer(cr, kind, shape, 2.0 * style.outline_width + lw, style.outline_color,
                         false, lw);
    draw_shape_layer(cr, kind, shape, lw, style.color, filled, lw);
    if (filled && style.outline_enabled)
        draw_shape_layer(cr, kind, shape, style.outline_width, style.outline_color, false, lw);
    cairo_restore(cr);
}

void render_selection_overlay(cairo_t* cr, double image_width, double image_height,
                              const ShapeRect& sel) {
    const double W = image_width;
    const double H = image_height;
    cairo_save(cr);
    set_round_strokes(cr);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.5);
    // The upper and lower bands take the full width and the side bands only the selection's
    // height, so no pixel is dimmed twice. For a 200x100 image and a 60x30 selection at (50, 20),
    // they are 200x20, 200x50, 50x30 and 90x30.
    const ShapeRect dim[] = {
        {0.0, 0.0, W, sel.y},
        {0.0, sel.y + sel.height, W, H - (sel.y + sel.height)},
        {0.0, sel.y, sel.x, sel.height},
        {sel.x + sel.width, sel.y, W - (sel.x + sel.width), sel.height},
    };
    for (const ShapeRect& r : dim) {
        cairo_new_path(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_fill(cr);
    }
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.8);
    cairo_set_line_width(cr, 2.0);
    cairo_new_path(cr);
    cairo_rectangle(cr, sel.x, sel.y, sel.width, sel.height);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void render_text(cairo_t* cr, const char* text, const char* family, double size, double x, double y,
                 const ShapeStyle& style) {
    // Laid out as the font's outlines alone, without hinting: whatever the
    // target (the window's surface or an image), the same glyph shapes at the
    // same places, and Pango's font fallback for scripts the family lacks.
    const GObjectPtr<PangoLayout> owned_layout(create_text_layout(text, family, size));
    PangoLayout* layout = owned_layout.get();
    // Pango measures the baseline from the layout's top in units of 1/1024 pixel, while the path
    // starts at the top-left corner. A baseline of 20480 units is 20 pixels, so y = 100 puts the
    // top at 80.
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - baseline);
    pango_cairo_layout_path(cr, layout);
    // The shadow reuses the very same outlines, moved, so it matches the
    // glyphs exactly instead of being laid out again at another position.
    const CairoPathPtr owned_glyphs(cairo_copy_path(cr));
    cairo_path_t* glyphs = owned_glyphs.get();
    if (style.shadow_enabled) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_translate(cr, style.shadow_offset, style.shadow_offset);
        cairo_append_path(cr, glyphs);
        set_rgba(cr, style.shadow_color);
        cairo_fill(cr);
        cairo_restore(cr);
        // cairo_restore does not bring back a path, so the unmoved glyphs are appended again for
        // the outline and the fill.
        cairo_new_path(cr);
        cairo_append_path(cr, glyphs);
    }
    if (style.outline_enabled) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_line_width(cr, style.outline_width);
        set_rgba(cr, style.outline_color);
        // The path is preserved for the fill below, which paints over the half of the stroke that
        // lies inside the glyphs. An outline width of 2 thus adds 1 pixel around them.
        cairo_stroke_preserve(cr);
    }
    set_rgba(cr, style.color);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_restore(cr);
}

bool text_misses_image(const char* text, const char* family, double size, double x, double y,
                       const ShapeStyle& style, int width, int height) {
    // Recorded, not rasterised: the extents of exactly what render_text
    // draws, whatever fonts the fallback picks.
    const CairoSurfacePtr recording(
        cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    cairo_t* cr = cairo_create(recording.get());
    render_text(cr, text, family, size, x, y, style);
    cairo_destroy(cr);
    double ink_x = 0;
    double ink_y = 0;
    double ink_width = 0;
    double ink_height = 0;
    cairo_recording_surface_ink_extents(recording.get(), &ink_x, &ink_y, &ink_width, &ink_height);
    // Compares bounding boxes, so a gap between glyphs over the image still counts as touching it.
    // Ink that only meets an edge misses: for width 100, ink starting at 100 is outside. Text
    // without ink, such as an empty string, misses as well.
    return ink_width <= 0 || ink_height <= 0 || ink_x >= width || ink_y >= height ||
           ink_x + ink_width <= 0 || ink_y + ink_height <= 0;
}

PangoLayout* create_text_layout(const char* text, const char* family, double size) {
    // A context of its own rather than one from the target, whose font
    // options (hinting, subpixel order) would change the outlines.
    const GObjectPtr<PangoContext> owned_context(
        pango_font_map_create_context(pango_cairo_font_map_get_default()));
    PangoContext* context = owned_context.get();
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    PangoLayout* layout = pango_layout_new(context);
    g_autoptr(PangoFontDescription) font = pango_font_description_new();
    pango_font_description_set_family(font, family != nullptr ? family : "Sans");
    pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    // An absolute size is in device units, not points, so the screen's resolution does not change
    // it.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);  // the layout keeps a copy
    // Keeps the text on one line: a line break in it does not start a new paragraph.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text, -1);
    return layout;
}

cairo_format_t view_surface_format(const GdkPixbuf* image) {
    // An opaque image becomes an RGB24 surface: the same pixels, but cairo
    // copies it instead of blending every pixel.
    return pixbuf_is_opaque(image) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
}

CairoSurfacePtr create_view_surface(const GdkPixbuf* image) {
    if (image == nullptr)
        return nullptr;
    // The conversion GDK does when it paints a pixbuf, done here once per
    // image, and without asking the display for anything.
    CairoSurfacePtr owned(cairo_image_surface_create(
        view_surface_format(image), gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image)));
    // Cairo reports failure through a surface in an error state, not through null. Such a surface
    // has no pixels to write, and it is returned as it is.
    if (cairo_surface_status(owned.get()) == CAIRO_STATUS_SUCCESS)
        fill_view_surface(owned.get(), image);
    return owned;
}

// The surface's format decides how pixels are converted, so it must be the one view_surface_format
// gives for this very image; in RGB24 the alpha of a translucent image would be dropped.
void fill_view_surface(cairo_surface_t* surface, const GdkPixbuf* image) {
    const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    // Needed before writing the pixels directly, just as cairo_surface_mark_dirty is afterwards;
    // without the pair cairo may work from stale contents.
    cairo_surface_flush(surface);
    const int src_stride = gdk_pixbuf_get_rowstride(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const guint8* src = gdk_pixbuf_read_pixels(image);
    guint8* dst = cairo_image_surface_get_data(surface);
    const int dst_stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const guint8* s = src + static_cast<size_t>(y) * src_stride;
        // Cairo pixels are native-endian 32-bit words with alpha in the top byte, so they are
        // built by shifts, not byte by byte. Rows are found through each side's own stride, as
        // both may be padded.
        uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dst_stride);
        if (opaque) {
            for (int x = 0; x < width; ++x, s += channels)
                d[x] = 0xff000000u | (uint32_t{s[0]} << 16) | (uint32_t{s[1]} << 8) | s[2];
        } else {
            // ARGB32 holds premultiplied colours: red 255 at alpha 128 becomes 0x80800000.
            for (int x = 0; x < width; ++x, s += 4) {
                const uint32_t a = s[3];
                d[x] = (a << 24) | (premultiply(s[0], a) << 16) | (premultiply(s[1], a) << 8) |
                       premultiply(s[2], a);
            }
        }
    }
    cairo_surface_mark_dirty(surface);
}

void render_view(cairo_t* cr, const ViewFrame& f) {
    if (f.image == nullptr)
        return;

    cairo_save(cr);
    // Translated before the scaling below, because the offset is in widget pixels and must not be
    // zoomed.
    cairo_translate(cr, f.offset_x, 0.0);
    cairo_save(cr);
    // Replaces what is on the target, its alpha included, instead of blending the slightly
    // translucent background over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0.15, 0.15, 0.15, 0.95);
    // An opaque image at zoom 1 covers its pixels completely, so the
    // background only needs painting around it.
    const bool opaque = cairo_image_surface_get_format(f.image) == CAIRO_FORMAT_RGB24;
    if (opaque && f.zoom == 1.0)
        fill_around_image(cr, f.image_width, f.image_height);
    else
        cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    cairo_save(cr);
    // From here on coordinates are image pixels, so the preview uses the same numbers and widths
    // as the commit. At zoom 0.5 and offset 10, image point (100, 40) lands on widget point (60,
    // 20).
    cairo_scale(cr, f.zoom, f.zoom);
    cairo_set_source_surface(cr, f.image, 0.0, 0.0);
    cairo_paint(cr);

    if (f.is_drawing) {
        set_round_strokes(cr);
        static const std::vector<Point> kNoPoints;
        // A frame without a path is treated as an empty one, for which the pen and marker draw
        // nothing.
        const std::vector<Point>& points = f.points != nullptr ? *f.points : kNoPoints;
        const ShapeStyle& st = f.style;
        switch (f.preview) {
            case PreviewKind::Pen:
                render_pen(cr, points, st, false);
                break;
            case PreviewKind::Marker:
                render_marker(cr, points, st);
                break;
            case PreviewKind::Line:
                render_shape(cr, ShapeKind::Line, f.start_x, f.start_y, f.current_x, f.current_y,
                             st);
                break;
            case PreviewKind::Rectangle:
                render_shape(cr, ShapeKind::Rectangle, f.start_x, f.start_y, f.current_x,
                             f.current_y, st);
                break;
            case PreviewKind::FilledRect:
                render_shape(cr, ShapeKind::FilledRect, f.start_x, f.start_y, f.current_x,
                             f.current_y, st);
                break;
            case PreviewKind::Arrow:
                render_shape(cr, ShapeKind::Arrow, f.start_x, f.start_y, f.current_x, f.current_y,
                             st);
                break;
            case PreviewKind::Selection:
                render_selection_overlay(
                    cr, f.image_width, f.image_height,
                    selection_rect(f.start_x, f.start_y, f.current_x, f.current_y));
                break;
            case PreviewKind::None:
                break;
        }
    }
    cairo_restore(cr);
    cairo_restore(cr);
}
