// The portal backend's selection surface without a portal: one full-screen
// window per monitor, and what closing them, from inside or outside, leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "capture/portal_screen_capture.h"
#include "support/window_support.h"

namespace {

// Shows the backend's selection surfaces with a made-up picture and checks that they go away and
// let the picture go, whether the backend or the windows are destroyed first. Surfaces are counted
// in GTK's process-wide list of toplevels, so any other visible undecorated window would count
// too.
int monitor_count() {
    return gdk_display_get_n_monitors(gdk_display_get_default());
}

// Toplevels that are selection surfaces: undecorated and showing.
int surfaces_shown() {
    GList* all = gtk_window_list_toplevels();
    int n = 0;
    for (GList* item = all; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (!gtk_window_get_decorated(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            ++n;
    }
    g_list_free(all);
    return n;
}

// The caller gets the only reference. The weak reference sets the flag when the picture is
// finalized, so the flag must outlive the picture.
GdkPixbuf* picture_with_watch(bool* released) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
    gdk_pixbuf_fill(image, 0x336699ff);
    *released = false;
    g_object_weak_ref(
        G_OBJECT(image), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; },
        released);
    return image;
}

}  // namespace

TEST(PortalSelectionSurface, DeletingTheBackendClosesTheSurfaceOnEveryMonitor) {
    bool released = false;
    auto backend = std::make_unique<PortalScreenCapture>();
    backend->show_selection_ui(picture_with_watch(&released));
    EXPECT_EQ(surfaces_shown(), std::max(1, monitor_count()));
    backend.reset();
    EXPECT_EQ(surfaces_shown(), 0);
    EXPECT_TRUE(released);
}

TEST(PortalSelectionSurface, SurfacesClosedFromOutsideReleaseThePicture) {
    bool released = false;
    auto backend = std::make_unique<PortalScreenCapture>();
    backend->show_selection_ui(picture_with_watch(&released));
    // The list is a copy, so destroying windows does not change the links being walked.
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item != nullptr; item = item->next) {
        if (!gtk_window_get_decorated(GTK_WINDOW(item->data)))
            gtk_widget_destroy(GTK_WIDGET(item->data));
    }
    g_list_free(all);
    // Checked while the backend still exists, so its destructor cannot be what released the
    // picture.
    EXPECT_TRUE(released) << "the last surface gone ends the request";
    EXPECT_EQ(surfaces_shown(), 0);
    backend.reset();
}
