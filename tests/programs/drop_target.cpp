// A window that accepts file drops ("text/uri-list", copy), like a file
// manager's folder view, and reports what it received.
//
//   vx_drop_target [--x N] [--y N] [--width N] [--height N]
//
// Once the window is mapped and has settled it prints
//   ready <x> <y> <width> <height>
// (its drop area in root coordinates), and "over" when a drag first moves
// over it. Each drop then prints one line per
// received URI, "uri <uri>", followed by "dropped <count>"; a drop whose
// source provided no data prints "dropped 0".
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct State {
    int x = 600, y = 100, width = 300, height = 300;
    GtkWidget* window = nullptr;
    guint settle_id = 0;
    bool reported = false;
};

// Asked for here rather than by GTK's default drop handling, which would
// not report a drop whose source provided nothing.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer) {
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget*, GdkDragContext* context, int, int,
                           GtkSelectionData* selection, guint, guint time, gpointer) {
    g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
    int count = 0;
    for (; uris != nullptr && uris[count] != nullptr; ++count)
        std::printf("uri %s\n", uris[count]);
    std::printf("dropped %d\n", count);
    std::fflush(stdout);
    gtk_drag_finish(context, count > 0, FALSE, time);
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, int, int, guint, gpointer data) {
    auto* over = static_cast<bool*>(data);
    if (!*over) {
        *over = true;
        std::printf("over\n");
        std::fflush(stdout);
    }
    return FALSE;  // the default handling answers the source
}

gboolean on_settled(gpointer data) {
    auto* state = static_cast<State*>(data);
    state->settle_id = 0;
    state->reported = true;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(state->window), &ox, &oy);
    std::printf("ready %d %d %d %d\n", ox, oy, gtk_widget_get_allocated_width(state->window),
                gtk_widget_get_allocated_height(state->window));
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

// Reports only once the manager has stopped moving and resizing the window.
gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->reported)
        return FALSE;
    if (state->settle_id != 0)
        g_source_remove(state->settle_id);
    state->settle_id = g_timeout_add(300, on_settled, state);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    State state;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (arg == "--x") {
            state.x = value;
        } else if (arg == "--y") {
            state.y = value;
        } else if (arg == "--width") {
            state.width = value;
        } else if (arg == "--height") {
            state.height = value;
        } else {
            std::fprintf(stderr, "vx_drop_target: bad arguments\n");
            return 2;
        }
    }
    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(state.window);
    gtk_window_set_title(window, "vx drop target");
    gtk_window_set_default_size(window, state.width, state.height);
    gtk_window_move(window, state.x, state.y);
    static const GtkTargetEntry kTargets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(
        state.window,
        static_cast<GtkDestDefaults>(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT),
        kTargets, G_N_ELEMENTS(kTargets), GDK_ACTION_COPY);
    g_signal_connect(state.window, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(state.window, "drag-data-received", G_CALLBACK(on_drag_data_received),
                     nullptr);
    static bool over = false;
    g_signal_connect(state.window, "drag-motion", G_CALLBACK(on_drag_motion), &over);
    g_signal_connect(state.window, "configure-event", G_CALLBACK(on_configure), &state);
    g_signal_connect(state.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(state.window);
    gtk_main();
    return 0;
}
