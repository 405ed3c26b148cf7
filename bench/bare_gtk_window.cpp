// The anchor of the start-up figure: a bare GTK 3 program that maps one
// full-screen window and paints it, nothing else. Quits on a key or a click.
// With VELLUMIX_TIMING set it prints the timestamps of its steps as the
// program does ("[timing] <monotonic µs> <step>" on standard error).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

const bool g_timing = std::getenv("VELLUMIX_TIMING") != nullptr;

void mark(const char* step) {
    if (g_timing) {
        std::fprintf(stderr, "[timing] %lld %s\n", static_cast<long long>(g_get_monotonic_time()),
                     step);
        std::fflush(stderr);
    }
}

const bool g_loaded_mark = (mark("start: libraries loaded"), true);

}  // namespace

int main(int argc, char** argv) {
    mark("start: main");
    if (g_timing) {
        g_signal_connect(gdk_display_manager_get(), "display-opened",
                         G_CALLBACK(+[](GdkDisplayManager*, GdkDisplay*, gpointer) {
                             mark("start: display opened");
                         }),
                         nullptr);
    }
    gtk_init(&argc, &argv);
    mark("start: gtk_init done");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    mark("window: made (theme read)");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_fullscreen(GTK_WINDOW(window));
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) {
                         static bool drawn = false;
                         if (!drawn) {
                             drawn = true;
                             mark("window: first frame drawn");
                         }
                         cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_add_events(window, GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(window, "key-press-event", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "button-release-event", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    mark("window: shown");
    gtk_main();
    return 0;
}
