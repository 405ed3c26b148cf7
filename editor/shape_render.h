// Shape rendering shared by the live preview and the commit: freehand
// strokes, segments, rectangles and arrows with their shadow, outline and
// main layers. Pure cairo, no widgets, so it is tested without a display.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <vector>

#include "app/owned.h"

struct Point {
    double x;
    double y;
};

// Everything a shape needs to be drawn, in image pixels.
struct ShapeStyle {
    GdkRGBA color = {1.0, 0.0, 0.0, 1.0};
    double line_width = 8.0;
    bool shadow_enabled = true;
    double shadow_offset = 3.0;
    GdkRGBA shadow_color = {0.0, 0.0, 0.0, 0.5};
    bool outline_enabled = true;
    double outline_width = 2.0;
    GdkRGBA outline_color = {1.0, 1.0, 1.0, 1.0};
};

// The shapes drawn from the press point to the current point.
enum class ShapeKind { Line, Rectangle, FilledRect, Arrow };

struct ShapeRect {
    double x;
    double y;
    double width;
    double height;
};

// The rectangle spanned by a drag, whatever its direction.
ShapeRect selection_rect(double start_x, double start_y, double current_x, double current_y);

// End points of the two head segments of an arrow whose tip is `current`:
// `first` at angle θ − π/6, `second` at θ + π/6, both 4 · width + 4 long.
struct ArrowHead {
    Point first;
    Point second;
};
ArrowHead arrow_head(double start_x, double start_y, double current_x, double current_y,
                     double line_width);

// Pen: displaced shadow, then (when `with_outline`) the outline band, then
// the stroke itself. The preview leaves the outline out.
void render_pen(cairo_t* cr, const std::vector<Point>& points, const ShapeStyle& style,
                bool with_outline);

// Marker: one multiply stroke, twice the line width, square caps, alpha 0.4.
void render_marker(cairo_t* cr, const std::vector<Point>& points, const ShapeStyle& style);

// Line, rectangle, filled rectangle or arrow from start to current, with
// shadow, outline and main layers.
void render_shape(cairo_t* cr, ShapeKind kind, double start_x, double start_y, double current_x,
                  double current_y, const ShapeStyle& style);

bool operator==(const ShapeStyle& a, const ShapeStyle& b);
inline bool operator!=(const ShapeStyle& a, const ShapeStyle& b) {
    return !(a == b);
}

// The area, in image pixels, whose pixels can change when the freehand path
// of the pen or marker preview grows by the segment from `previous` to
// `newest`: the segment, its join, its cap and its shadow, with a margin.
ShapeRect freehand_growth_area(const Point& previous, const Point& newest, const ShapeStyle& style);

// Dims the image outside `selection` and frames the selection.
void render_selection_overlay(cairo_t* cr, double image_width, double image_height,
                              const ShapeRect& selection);

// One line of bold text whose baseline starts at (x, y): shadow fill,
// outline stroke of `outline_width`, then the fill. `family` null means Sans;
// characters the family lacks come from another installed font. `size` is
// the em size in the target's units (image pixels).
void render_text(cairo_t* cr, const char* text, const char* family, double size, double x, double y,
                 const ShapeStyle& style);
// The layout render_text draws, with its origin at the top-left of the
// line; the caller owns it (g_object_unref).
PangoLayout* create_text_layout(const char* text, const char* family, double size);
// Whether render_text with these arguments leaves a width x height image
// untouched: its ink, shadow and outline included, lies wholly outside it
// (a press in the drawing area beside or below a narrower image).
bool text_misses_image(const char* text, const char* family, double size, double x, double y,
                       const ShapeStyle& style, int width, int height);

// ---------------------------------------------------------------------
// The whole picture of the drawing area for one frame: background, the
// shown image at the zoom, and the preview of a drag in progress.

enum class PreviewKind { None, Pen, Marker, Line, Rectangle, FilledRect, Arrow, Selection };

struct ViewFrame {
    cairo_surface_t* image = nullptr;  // borrowed; null when no image is shown
    int image_width = 0;
    int image_height = 0;
    double zoom = 1.0;      // widget pixels per image pixel
    double offset_x = 0.0;  // the image's left edge in widget pixels
    bool is_drawing = false;
    PreviewKind preview = PreviewKind::None;
    const std::vector<Point>* points = nullptr;  // borrowed freehand path
    double start_x = 0.0;
    double start_y = 0.0;
    double current_x = 0.0;
    double current_y = 0.0;
    ShapeStyle style;
};

// A cairo surface of `image` for painting; painting it gives the same pixels
// as gdk_cairo_set_source_pixbuf. Null when the image is null.
CairoSurfacePtr create_view_surface(const GdkPixbuf* image);
// The format create_view_surface gives `image`: RGB24 when it is opaque.
cairo_format_t view_surface_format(const GdkPixbuf* image);
// Writes `image` into an image surface of view_surface_format and the
// image's size, as create_view_surface does.
void fill_view_surface(cairo_surface_t* surface, const GdkPixbuf* image);

// Paints one frame onto `cr`, filling its whole clip. Draws nothing at all
// when the frame has no image.
void render_view(cairo_t* cr, const ViewFrame& frame);
