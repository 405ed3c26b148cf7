// Fitting a loaded saved image, or a turned one, to the monitor the window
// is on, as the placement of a capture does: a saved full-screen capture of
// a larger screen, or a turned full-screen capture, would otherwise push the
// bars off this one.
#include <algorithm>

#include "editor/floating_window.h"
#include "editor/load_placement.h"

void FloatingWindow::fit_loaded_image() {
    // A loaded image lies over no region of the screen: it starts at the
    // drawing area's left edge, whatever an earlier capture needed, and has
    // no placed offset to return to later.
    image_offset_x = 0;
    placed_offset_x = 0;
    fit_shown_image(chosen_zoom);
}

void FloatingWindow::fit_shown_image(double wanted_zoom) {
    const GdkPixbuf* image = shown_image();
    if (window == nullptr || image == nullptr || !initial_position_applied) {
        // Not placed yet: the placement fits the zoom and the window.
        resize_to_image();
        return;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    const ScreenRect work = work_area_for({x, y, std::max(width, 1), std::max(height, 1)});
    int chrome = gtk_widget_get_allocated_height(header_bar);
    if (toolbars_visible) {
        chrome += gtk_widget_get_allocated_height(toolbar) +
                  gtk_widget_get_allocated_height(bottom_toolbar);
    }
    const double zoom =
        loaded_image_zoom(wanted_zoom, gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
                          device_scale, chrome, work.width, work.height);
    if (zoom != zoom_level) {
        zoom_level = zoom;
        update_zoom_label();
    }
    resize_to_image();
    if (window == nullptr || shown_image() == nullptr)
        return;  // closed while the layout was updated
    // Where the window is now: the window manager may have moved it while
    // the layout ran.
    gtk_window_get_position(window, &x, &y);
    const ScreenRect grown = {x, y, std::max(bar_width(), image_offset_x + view_width()),
                              chrome + view_height()};
    const ScreenRect kept = kept_on_work_area(work, grown);
    if (kept.x != x || kept.y != y)
        gtk_window_move(window, kept.x, kept.y);
}
