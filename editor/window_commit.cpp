// Turning a finished drag into a new history entry.
#include "editor/commit_geometry.h"
#include "editor/floating_window.h"
#include "editor/image_effects.h"
#include "settings/settings.h"

// Ends a left-button drag and turns it into a new image in the history. is_drawing is cleared
// first, so events handled during the commit do not see a running drag; then current_tool picks
// the commit method. These start from shown_image(), use the drag's points and the style or
// settings, and give push_history a separate image, while an early return leaves the history as it
// was. Text input runs a nested main loop, so window state must be checked again after it.
gboolean FloatingWindow::on_drawing_area_button_release(GtkWidget*, GdkEventButton* event,
                                                        void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    if (!self->is_drawing || event->button != 1)
        return TRUE;
    self->is_drawing = false;
    if (self->shown_image() == nullptr || self->stroke_points.empty())
        return TRUE;

    switch (self->current_tool) {
        case Tool::Trim:
            self->commit_trim();
            break;
        case Tool::Mosaic:
        case Tool::Blur:
            self->commit_effect();
            break;
        case Tool::Text:
            self->commit_text();
            break;
        default:
            self->commit_drawing();
            break;
    }
    // The window may have been closed inside a nested loop of the commit.
    if (self->window != nullptr && self->drawing_area != nullptr)
        gtk_widget_queue_draw(self->drawing_area);
    return TRUE;
}

void FloatingWindow::commit_trim() {
    GdkPixbuf* shown = shown_image();
    IntRect crop;
    if (!trim_crop(drag_int_rect(start_x, start_y, current_x, current_y),
                   gdk_pixbuf_get_width(shown), gdk_pixbuf_get_height(shown), &crop))
        return;
    // A subpixbuf shares its pixels with the shown image and keeps that image alive. The copy
    // pushed below has its own pixels, so the history entry holds no more than the cropped area.
    GObjectPtr<GdkPixbuf> view(
        gdk_pixbuf_new_subpixbuf(shown, crop.x, crop.y, crop.width, crop.height));
    if (view == nullptr)
        return;
    push_history(GObjectPtr<GdkPixbuf>(gdk_pixbuf_copy(view.get())));
    resize_to_image();
}

void FloatingWindow::commit_effect() {
    const IntRect r = drag_int_rect(start_x, start_y, current_x, current_y);
    GObjectPtr<GdkPixbuf> image(gdk_pixbuf_copy(shown_image()));
    if (image == nullptr)
        return;
    const Settings* settings = Settings::instance();
    // The release handler calls this for Mosaic and Blur only, so the else branch means Blur.
    if (current_tool == Tool::Mosaic) {
        ImageEffects::apply_mosaic(image.get(), r.x, r.y, r.width, r.height,
                                   settings->mosaic_block_size);
    } else {
        ImageEffects::apply_blur(image.get(), r.x, r.y, r.width, r.height, settings->blur_radius,
                                 settings->blur_strength);
    }
    push_history(std::move(image));
}

void FloatingWindow::commit_drawing() {
    const Tool tool = current_tool;
    // draw_on_pixbuf leaves its input alone and draws on its own copy, so
    // the shown image is passed as it is.
    GObjectPtr<GdkPixbuf> image = ImageEffects::draw_on_pixbuf(shown_image(), [&](cairo_t* cr) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (tool == Tool::Pen)
            render_pen(cr, stroke_points, style, true);
        else if (tool == Tool::Marker)
            render_marker(cr, stroke_points, style);
        else
            render_shape(cr, kinds_of(tool).shape, start_x, start_y, current_x, current_y, style);
    });
    push_history(std::move(image));
}

void FloatingWindow::commit_text() {
    const Settings* settings = Settings::instance();
    // Without a stored size the text follows the line width: a width of 4 gives size 8.
    double size = settings->font_size > 0 ? settings->font_size : 2.0 * style.line_width;
    g_autofree char* family =
        settings->font_name.empty() ? nullptr : g_strdup(settings->font_name.c_str());

    enter_nested_loop();
    // The dialog gets the addresses of size and family, so it can replace both; g_autofree then
    // frees whichever family string is held at the end.
    g_autofree char* text = show_text_input_dialog(window, &size, &family);
    leave_nested_loop();
    if (window == nullptr || text == nullptr || text[0] == '\0')
        return;
    // Fetched only after the dialog has closed, because events handled in the nested loop may have
    // replaced the shown image and left an earlier pointer dangling.
    GdkPixbuf* shown = shown_image();
    if (shown == nullptr)
        return;

    const double x = start_x;
    const double y = start_y;
    // Placed in the drawing area beside or below the image, the text would
    // change no pixel, yet mark the image edited and fill the history.
    if (text_misses_image(text, family, size, x, y, style, gdk_pixbuf_get_width(shown),
                          gdk_pixbuf_get_height(shown)))
        return;
    GObjectPtr<GdkPixbuf> image = ImageEffects::draw_on_pixbuf(
        shown, [&](cairo_t* cr) { render_text(cr, text, family, size, x, y, style); });

    // Reached only when text is really drawn, so a cancelled dialog or text beside the image
    // leaves the saved font alone. A null family keeps the stored name.
    Settings* writable = Settings::instance();
    if (family != nullptr)
        writable->font_name = family;
    writable->font_size = size;
    writable->save();
    push_history(std::move(image));
}
