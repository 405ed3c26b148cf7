// The anchor of the start-up figure: a bare GTK 3 program that maps one
// full-screen window and paints it, nothing else. Quits on a key or a click.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_fullscreen(GTK_WINDOW(window));
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) {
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
    gtk_main();
    return 0;
}
