// Placing the annotation window over its captured region, on the monitor
// that holds the region, and where the image lies inside the drawing area.
#include <algorithm>
#include <climits>

#include "capture/x11_monitors.h"
#include "editor/floating_window.h"
#include "editor/view_math.h"

ViewMapping FloatingWindow::view_mapping() const {
    ViewMapping mapping;
    mapping.offset_x = image_offset_x;
    mapping.scale = zoom_level / device_scale;
    return mapping;
}

int FloatingWindow::view_width() const {
    const GdkPixbuf* image = shown_image();
    return image != nullptr ? view_size(gdk_pixbuf_get_width(image), zoom_level, device_scale) : 0;
}

int FloatingWindow::view_height() const {
    const GdkPixbuf* image = shown_image();
    return image != nullptr ? view_size(gdk_pixbuf_get_height(image), zoom_level, device_scale) : 0;
}

void FloatingWindow::request_view_size() {
    if (drawing_area != nullptr && shown_image() != nullptr)
        gtk_widget_set_size_request(drawing_area, image_offset_x + view_width(), view_height());
}

ScreenRect FloatingWindow::work_area_for(const ScreenRect& region) const {
    GdkDisplay* display =
        window != nullptr ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
    if (display == nullptr)
        return {0, 0, INT_MAX / 2, INT_MAX / 2};  // nothing known: no limits
    // The X server's list also holds monitors without an output of their
    // own (a wide screen split in parts), which GDK leaves out.
    std::vector<ScreenRect> monitors;
    for (const SelectionRect& m : x11_monitors(device_scale))
        monitors.push_back({m.x, m.y, m.width, m.height});
    if (monitors.empty()) {
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkRectangle g;
            gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
            monitors.push_back({g.x, g.y, g.width, g.height});
        }
    }
    const int index = monitor_for_region(monitors, region);
    if (index < 0) {
        // Outside every monitor known: the whole screen is the best limit.
        GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
        return {0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
    }
    // The panels the desktop keeps free, as GDK reports them for the
    // monitor under the chosen one's centre.
    const ScreenRect m = monitors[index];
    GdkMonitor* gdk_monitor =
        gdk_display_get_monitor_at_point(display, m.x + m.width / 2, m.y + m.height / 2);
    GdkRectangle area = {m.x, m.y, m.width, m.height};
    if (gdk_monitor != nullptr) {
        GdkRectangle work;
        gdk_monitor_get_workarea(gdk_monitor, &work);
        const GdkRectangle geometry = area;
        if (!gdk_rectangle_intersect(&geometry, &work, &area))
            area = geometry;
    }
    return {area.x, area.y, area.width, area.height};
}

int FloatingWindow::refit_horizontally(int image_x) {
    const int view = shown_image() != nullptr ? view_width() : 0;
    const ScreenRect work = work_area_for({image_x, initial_y, std::max(view, 1), 1});
    const HorizontalFit fit =
        fit_horizontally(work.x, work.width, image_x, std::max(bar_width(), view));
    image_offset_x = shown_image() != nullptr ? fit.image_offset : 0;
    placed_offset_x = image_offset_x;
    request_view_size();
    return fit.window_x;
}

void FloatingWindow::keep_image_on_monitor() {
    if (placed_offset_x == 0 || window == nullptr || shown_image() == nullptr)
        return;
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    const int view = view_width();
    const ScreenRect work = work_area_for({x + image_offset_x, y, std::max(view, 1), 1});
    image_offset_x = offset_within(work.x + work.width, x, placed_offset_x, view);
}

void FloatingWindow::on_window_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
    static_cast<FloatingWindow*>(self)->apply_initial_position();
}

void FloatingWindow::apply_initial_position() {
    FloatingWindow* fw = this;
    if (fw->initial_position_applied || fw->window == nullptr || fw->awaiting_capture)
        return;
    const int h = gtk_widget_get_allocated_height(fw->header_bar);
    const int t = fw->toolbars_visible ? gtk_widget_get_allocated_height(fw->toolbar) : 0;
    const auto position =
        initial_window_position(fw->initial_x, fw->initial_y, h, t, fw->toolbars_visible);
    if (!position)
        return;  // the bars have no height yet: retried at the next allocation

    const GdkPixbuf* image = fw->shown_image();
    const ScreenRect region = {fw->initial_x, fw->initial_y, std::max(fw->view_width(), 1),
                               std::max(fw->view_height(), 1)};
    const ScreenRect work = fw->work_area_for(region);
    const int bottom =
        fw->toolbars_visible ? gtk_widget_get_allocated_height(fw->bottom_toolbar) : 0;
    const int chrome = h + t + bottom;
    if (image != nullptr) {
        const double zoom = fitting_zoom(gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
                                         fw->device_scale, chrome, work.width, work.height);
        if (zoom != fw->zoom_level) {
            fw->zoom_level = zoom;
            fw->update_zoom_label();
        }
    }

    const int view = fw->view_width();
    const int window_width = std::max(fw->bar_width(), view);
    const HorizontalFit fit = fit_horizontally(work.x, work.width, fw->initial_x, window_width);
    fw->image_offset_x = image != nullptr ? fit.image_offset : 0;
    fw->placed_offset_x = fw->image_offset_x;
    // The image lies lower than its region when there is too little room
    // above it for the bars, and higher when there is too little below: the
    // bars cannot go anywhere else. The window is not left to the window
    // manager to pull onto the screen, as not every one does.
    const int y = fit_vertically(work.y, work.height, std::max(position->y, work.y),
                                 chrome + fw->view_height());
    if (image != nullptr) {
        fw->request_view_size();
        gtk_window_resize(fw->window, std::max(window_width, fw->image_offset_x + view), 1);
    }
    gtk_window_move(fw->window, fit.window_x, y);
    fw->initial_position_applied = true;
}
