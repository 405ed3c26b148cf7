// Warming the process-wide caches the first annotation window would fill.
//
// The first window of a process costs several times what later ones do: the
// icons are looked up and rendered from their SVG sources (which first loads
// the SVG loader), the theme's styles are matched for each kind of widget,
// the fonts of the labels are opened, and the first read of the screen sets
// up its image path. All of that lives in caches of GTK, GdkPixbuf, Pango and
// cairo, so building the same bars once in an off-screen window, drawing them
// and throwing them away leaves the real window only its own work.
#include <algorithm>

#include "capture/trace.h"
#include "editor/floating_window.h"

FloatingWindow::FloatingWindow(RecordOnly) {}

void FloatingWindow::warm_up_caches() {
    static bool done = false;
    if (done)
        return;
    done = true;
    timing_mark("warm-up: start");

    if (GdkWindow* root = gdk_get_default_root_window()) {
        GObjectPtr<GdkPixbuf> pixel(gdk_pixbuf_get_from_window(root, 0, 0, 1, 1));
        if (pixel != nullptr)
            create_view_surface(pixel.get());
    }

    FloatingWindow probe{RecordOnly{}};
    GtkWidget* top = gtk_offscreen_window_new();
    probe.window = GTK_WINDOW(top);
    probe.build_header_bar();
    probe.build_main_layout();
    gtk_widget_show_all(top);
    const int width = std::max(1, gtk_widget_get_allocated_width(top));
    const int height = std::max(1, gtk_widget_get_allocated_height(top));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(top, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    gtk_widget_destroy(top);
    probe.forget_widgets();
    timing_mark("warm-up: done");
}
