// Tool choice, pointer input, live preview and the style controls.
#include <cmath>

#include "app/i18n.h"
#include "capture/trace.h"
#include "editor/drawing_style.h"
#include "editor/floating_window.h"
#include "settings/settings.h"

namespace {

// Runs when the image the cached surface was made from is finalized, so a
// new image that happens to get the same address is never shown through a
// stale surface.
void on_view_source_finalized(gpointer data, GObject*) {
    auto* self = static_cast<FloatingWindow*>(data);
    self->view_surface_source = nullptr;  // already gone: nothing left to unwatch
    self->drop_view_surface();
}

// The pointer over the drawing area: a crosshair where a drag marks out a
// shape or an area, a text cursor for the text tool, and the default arrow
// (null) for the freehand tools.
const char* cursor_name_for(FloatingWindow::Tool tool) {
    using Tool = FloatingWindow::Tool;
    switch (tool) {
        case Tool::Line:
        case Tool::Rectangle:
        case Tool::FilledRect:
        case Tool::Arrow:
        case Tool::Trim:
        case Tool::Mosaic:
        case Tool::Blur:
            return "crosshair";
        case Tool::Text:
            return "text";
        case Tool::Pen:
        case Tool::Marker:
            return nullptr;
    }
    return nullptr;
}

// The shown image for painting, where the X server can read it directly
// (cairo's image in shared memory): painting an image of the program's own
// would first copy it into such memory, which cairo then keeps, a third
// image-sized buffer for as long as the window is open.
CairoSurfacePtr view_surface_for(GtkWidget* widget, const GdkPixbuf* image) {
    GdkWindow* target = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (target == nullptr)
        return create_view_surface(image);
    CairoSurfacePtr surface(gdk_window_create_similar_image_surface(
        target, view_surface_format(image), gdk_pixbuf_get_width(image),
        gdk_pixbuf_get_height(image), 1));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface.get()) != view_surface_format(image))
        return create_view_surface(image);
    fill_view_surface(surface.get(), image);
    return surface;
}

}  // namespace

void FloatingWindow::handle_tool_change(Tool tool) {
    auto it = tool_buttons.find(tool);
    if (it == tool_buttons.end() || it->second == nullptr)
        return;
    // Activating the radio button emits "toggled", which sets current_tool.
    gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(it->second), TRUE);
}

void FloatingWindow::on_tool_toggled(GtkToggleToolButton* button, void* data) {
    if (!gtk_toggle_tool_button_get_active(button))
        return;
    const int value = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "tool-enum"));
    if (value < static_cast<int>(Tool::Pen) || value > static_cast<int>(Tool::Text))
        return;
    auto* self = static_cast<FloatingWindow*>(data);
    self->current_tool = static_cast<Tool>(value);
    self->update_cursor();
}

void FloatingWindow::update_cursor() {
    GdkWindow* area = drawing_area != nullptr ? gtk_widget_get_window(drawing_area) : nullptr;
    if (area == nullptr)
        return;  // not realized yet: the "realize" handler sets it
    const char* name = cursor_name_for(current_tool);
    g_autoptr(GdkCursor) cursor =
        name != nullptr ? gdk_cursor_new_from_name(gdk_window_get_display(area), name) : nullptr;
    gdk_window_set_cursor(area, cursor);  // the window keeps its own reference
}

void FloatingWindow::on_drawing_area_realize(GtkWidget*, void* data) {
    static_cast<FloatingWindow*>(data)->update_cursor();
}

gboolean FloatingWindow::on_drawing_area_button_press(GtkWidget*, GdkEventButton* event,
                                                      void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    if (event->button == 3) {
        self->show_context_menu(event);
    } else if (event->button == 1) {
        self->is_drawing = true;
        const ViewMapping mapping = self->view_mapping();
        const double x = mapping.to_image_x(event->x);
        const double y = mapping.to_image_y(event->y);
        self->start_x = self->current_x = x;
        self->start_y = self->current_y = y;
        self->stroke_points.clear();
        self->stroke_points.push_back({x, y});
        self->queued_preview.points = 0;
    }
    return TRUE;
}

void FloatingWindow::on_drawing_area_grab_notify(GtkWidget* area, gboolean was_grabbed,
                                                 void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    // A dialog or menu opened by a key while the button is held takes the
    // pointer, and the release goes to it: the drag would go on following
    // the pointer with no button held, showing a shape the image does not
    // have. It ends unmade instead.
    if (was_grabbed || !self->is_drawing)
        return;
    // The context menu keeps the drag.
    GtkWidget* top = gtk_widget_get_toplevel(area);
    GtkWidget* grab = GTK_IS_WINDOW(top)
                          ? gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(top)))
                          : nullptr;
    if (grab == nullptr || GTK_IS_MENU_SHELL(grab))
        return;
    self->is_drawing = false;
    self->queued_preview.points = 0;
    if (self->drawing_area != nullptr)
        gtk_widget_queue_draw(self->drawing_area);
}

gboolean FloatingWindow::on_drawing_area_motion_notify(GtkWidget*, GdkEventMotion* event,
                                                       void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    if (!self->is_drawing)
        return TRUE;
    const ViewMapping mapping = self->view_mapping();
    self->current_x = mapping.to_image_x(event->x);
    self->current_y = mapping.to_image_y(event->y);
    const bool freehand = self->current_tool == Tool::Pen || self->current_tool == Tool::Marker;
    if (freehand)
        self->stroke_points.push_back({self->current_x, self->current_y});
    if (self->drawing_area != nullptr)
        self->queue_preview_redraw(freehand);
    return TRUE;
}

void FloatingWindow::queue_preview_redraw(bool freehand) {
    // A freehand preview only grows at its end: when the screen (once the
    // redraws queued so far have run) shows all but the newest point with
    // the same tool, style and zoom, only the area around the newest segment
    // changes. Repainting just that keeps a drag over a large image fast.
    const size_t n = stroke_points.size();
    const QueuedPreview& q = queued_preview;
    const ViewMapping m = view_mapping();
    const bool grows = freehand && n >= 2 && q.points == n - 1 && q.tool == current_tool &&
                       q.zoom == m.scale && q.offset_x == m.offset_x && q.style == style;
    queued_preview = {current_tool, style, m.scale, m.offset_x, freehand ? n : 0};
    if (!grows) {
        gtk_widget_queue_draw(drawing_area);
        return;
    }
    const ShapeRect area = freehand_growth_area(stroke_points[n - 2], stroke_points[n - 1], style);
    const double width = gtk_widget_get_allocated_width(drawing_area);
    const double height = gtk_widget_get_allocated_height(drawing_area);
    const double x0 = CLAMP(std::floor(m.to_widget_x(area.x)) - 2.0, 0.0, width);
    const double y0 = CLAMP(std::floor(m.to_widget_y(area.y)) - 2.0, 0.0, height);
    const double x1 = CLAMP(std::ceil(m.to_widget_x(area.x + area.width)) + 2.0, 0.0, width);
    const double y1 = CLAMP(std::ceil(m.to_widget_y(area.y + area.height)) + 2.0, 0.0, height);
    if (x1 > x0 && y1 > y0)
        gtk_widget_queue_draw_area(drawing_area, static_cast<int>(x0), static_cast<int>(y0),
                                   static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

gboolean FloatingWindow::on_draw(GtkWidget*, cairo_t* cr, void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    GdkPixbuf* shown = self->shown_image();
    if (shown == nullptr)
        return FALSE;
    const bool first_of_image = self->view_surface == nullptr;
    if (self->view_surface == nullptr || self->view_surface_source != shown) {
        timing_mark("draw: making view surface");
        self->drop_view_surface();
        self->view_surface = view_surface_for(self->drawing_area, shown);
        self->view_surface_source = shown;
        g_object_weak_ref(G_OBJECT(shown), on_view_source_finalized, self);
    }

    ViewFrame frame;
    frame.image = self->view_surface.get();
    frame.image_width = gdk_pixbuf_get_width(shown);
    frame.image_height = gdk_pixbuf_get_height(shown);
    const ViewMapping mapping = self->view_mapping();
    frame.zoom = mapping.scale;
    frame.offset_x = mapping.offset_x;
    frame.is_drawing = self->is_drawing;
    frame.preview = kinds_of(self->current_tool).preview;
    frame.points = &self->stroke_points;
    frame.start_x = self->start_x;
    frame.start_y = self->start_y;
    frame.current_x = self->current_x;
    frame.current_y = self->current_y;
    frame.style = self->style;
    render_view(cr, frame);
    if (first_of_image) {
        timing_mark("draw: first frame rendered");
        schedule_after_first_frame();
    }
    return FALSE;
}

void FloatingWindow::change_style(const ShapeStyle& changed) {
    Settings* settings = Settings::instance();
    store_style_changes(*settings, style, changed);
    style = changed;
    settings->save();
}

void FloatingWindow::on_color_button_clicked(GtkWidget* button, void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    ShapeStyle changed = self->style;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &changed.color);
    self->change_style(changed);
}

void FloatingWindow::handle_pick_color() {
    GtkWidget* dialog = gtk_color_chooser_dialog_new(_("Select Color"), window);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &style.color);
    enter_nested_loop();
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    leave_nested_loop();
    // After a close inside the loop the widget pointers are null, so only the
    // style and the settings take the colour.
    if (response == GTK_RESPONSE_OK) {
        ShapeStyle changed = style;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &changed.color);
        if (color_button != nullptr)
            gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(color_button), &changed.color);
        change_style(changed);
    }
    gtk_widget_destroy(dialog);
}

void FloatingWindow::on_width_spin_changed(GtkSpinButton* spin, void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    ShapeStyle changed = self->style;
    changed.line_width = gtk_spin_button_get_value(spin);
    self->change_style(changed);
}

void FloatingWindow::handle_line_width_change(bool increase) {
    if (width_spin == nullptr)
        return;
    GtkSpinButton* spin = GTK_SPIN_BUTTON(width_spin);
    const double value = gtk_spin_button_get_value(spin) + (increase ? 1.0 : -1.0);
    // "value-changed" then stores and saves the width (on_width_spin_changed).
    gtk_spin_button_set_value(spin, CLAMP(value, 1.0, 50.0));
}

void FloatingWindow::on_shadow_toggled(GtkToggleButton* button, void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    ShapeStyle changed = self->style;
    changed.shadow_enabled = gtk_toggle_button_get_active(button);
    self->change_style(changed);
}

void FloatingWindow::on_outline_toggled(GtkToggleButton* button, void* data) {
    auto* self = static_cast<FloatingWindow*>(data);
    ShapeStyle changed = self->style;
    changed.outline_enabled = gtk_toggle_button_get_active(button);
    self->change_style(changed);
}

void FloatingWindow::drop_view_surface() {
    if (view_surface_source != nullptr) {
        // The weak reference is the only use of the source's address.
        g_object_weak_unref(G_OBJECT(const_cast<GdkPixbuf*>(view_surface_source)),
                            on_view_source_finalized, this);
    }
    view_surface.reset();
    view_surface_source = nullptr;
}
