// The X11 selection overlay: painting the desktop picture, the selection and
// its size label.
#include <glib.h>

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

void SelectionOverlay::draw_size_label(cairo_t* cr, const SelectionRect& selection) {
    if (drawing_area == nullptr)
        return;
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
    constexpr int kPadding = 4;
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
    const SelectionRect box =
        size_label_box(selection, text_width + 2 * kPadding, text_height + 2 * kPadding, bounds);
    // White on a dark plate reads on light and dark desktops alike.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, box.x + kPadding, box.y + kPadding);
    pango_cairo_show_layout(cr, layout.get());
}
