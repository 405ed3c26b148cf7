// The X11 selection overlay: painting the desktop picture, the selection and
// its size label.
#include <glib.h>

#include <algorithm>

#include "app/i18n.h"
#include "capture/geometry.h"
#include "capture/selection_overlay.h"

void SelectionOverlay::set_origin(int x, int y) {
    if (x == origin_x && y == origin_y)
        return;
    origin_x = x;
    origin_y = y;
    if (drawing_area != nullptr)
        gtk_widget_queue_draw(drawing_area);
}

gboolean SelectionOverlay::on_draw(cairo_t* cr) {
    if (hidden)
        return FALSE;
    if (prime_after_frame)
        prime_label_font();  // runs after this frame
    // From here on in screen coordinates, as the pointer positions are.
    cairo_translate(cr, -origin_x, -origin_y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (picture != nullptr)
        cairo_set_source_surface(cr, picture.get(), 0, 0);
    else
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    if (!selecting)
        return FALSE;
    const SelectionRect r = normalized_selection(start_x, start_y, end_x, end_y);
    // On a transparent overlay the compositor blends the translucent fill
    // with the desktop; over the picture it has to be blended here.
    if (picture != nullptr)
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 133 / 255.0, 153 / 255.0, 0, 0.25);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 133 / 255.0, 153 / 255.0, 0, 0.8);
    cairo_set_line_width(cr, 2.0);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_stroke(cr);
    draw_size_label(cr, r);
    return FALSE;
}

namespace {

constexpr int kLabelPadding = 4;
// Half the border's width and a pixel for antialiasing.
constexpr int kBorderReach = 2;

SelectionRect united(const SelectionRect& a, const SelectionRect& b) {
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}

}  // namespace

GObjectPtr<PangoLayout> SelectionOverlay::size_label_layout(const SelectionRect& selection,
                                                            SelectionRect& box) const {
    // In the pixels of the capture, which are device pixels on a scaled screen.
    const int scale = gtk_widget_get_scale_factor(drawing_area);
    /* TRANSLATORS: the size of the selection being dragged: width × height
       in pixels, shown next to it */
    const char* format = _("%d × %d");
    g_autofree char* text =
        g_strdup_printf(format, selection.width * scale, selection.height * scale);
    GObjectPtr<PangoLayout> layout(gtk_widget_create_pango_layout(drawing_area, text));
    int text_width = 0, text_height = 0;
    pango_layout_get_pixel_size(layout.get(), &text_width, &text_height);
    // The monitor the pointer is on: a label in a gap between monitors, or
    // across two of them, would be lost. Off every monitor, the screen.
    SelectionRect bounds{0, 0, 0, 0};
    if (GdkWindow* root = gdk_get_default_root_window())
        bounds = {0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
    for (const SelectionRect& m : monitors) {
        if (end_x >= m.x && end_x < m.x + m.width && end_y >= m.y && end_y < m.y + m.height) {
            bounds = m;
            break;
        }
    }
    box = size_label_box(selection, text_width + 2 * kLabelPadding, text_height + 2 * kLabelPadding,
                         bounds);
    return layout;
}

void SelectionOverlay::queue_selection_redraw() {
    if (drawing_area == nullptr)
        return;
    const SelectionRect r = normalized_selection(start_x, start_y, end_x, end_y);
    SelectionRect label;
    size_label_layout(r, label);
    const SelectionRect now = united({r.x - kBorderReach, r.y - kBorderReach,
                                      r.width + 2 * kBorderReach, r.height + 2 * kBorderReach},
                                     label);
    const SelectionRect area = united(painted, now);
    painted = now;
    gtk_widget_queue_draw_area(drawing_area, area.x - origin_x, area.y - origin_y, area.width,
                               area.height);
}

void SelectionOverlay::draw_size_label(cairo_t* cr, const SelectionRect& selection) {
    if (drawing_area == nullptr)
        return;
    SelectionRect box;
    GObjectPtr<PangoLayout> layout = size_label_layout(selection, box);
    // White on a dark plate reads on light and dark desktops alike.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, box.x + kLabelPadding, box.y + kLabelPadding);
    pango_cairo_show_layout(cr, layout.get());
}
