// A window showing a known image at a known place, for capture tests.
//
//   vx_pattern_window [--x N] [--y N] [--width N] [--height N] [--undecorated]
//                     [--csd L,R,T,B] [--maximize] [--maximize-vert] [--fullscreen]
//                     [--title TEXT]
//
// The pattern area shows pattern_pixel(px, py) at each of its pixels, relative
// to its own top-left corner; every pixel of a pattern up to 4096 x 4096 is
// unique. With --csd the window is undecorated, surrounds the pattern by an
// invisible-border stand-in of the given sizes painted magenta, and carries
// "_GTK_FRAME_EXTENTS" with those sizes, like a client-side decorated window.
// Once the window is mapped and has settled it prints one line to stdout:
//   ready <pattern x> <pattern y> <pattern width> <pattern height> <window id>
// (root coordinates; the id is the client window's, in decimal).
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/pattern.h"

namespace {

// Width and height are the pattern's, while x and y place the window's outer corner. With --x 100
// --width 300 --csd 10,10,5,15 the window asks for 320 pixels of width and the pattern starts at x
// 110.
struct Options {
    int x = 100, y = 100, width = 300, height = 200;
    bool undecorated = false, maximize = false, maximize_vert = false, fullscreen = false;
    bool csd = false;
    // Xlib takes 32-bit property data as an array of long, whatever the size of long, so this
    // array goes to XChangeProperty as it stands. Without --csd it stays zero, and the sums that
    // use it need no special case.
    long extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
    std::string title = "vx pattern";
};

// Lives on main's stack and reaches the handlers by pointer, which holds because they run while
// main is still in gtk_main. A nonzero settle_id means a timer is pending.
struct State {
    Options options;
    GtkWidget* window = nullptr;
    guint settle_id = 0;
    bool reported = false;
};

// The pattern's size comes from the current allocation and not from the options, so a maximized or
// fullscreen window is still filled up to its extents. Returning TRUE stops further drawing by
// GTK.
gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const Options& o = static_cast<State*>(data)->options;
    const int w = gtk_widget_get_allocated_width(widget);
    const int h = gtk_widget_get_allocated_height(widget);
    // Replaces the pixels instead of blending, so nothing drawn earlier shows through.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    const int pw = w - static_cast<int>(o.extents[0] + o.extents[1]);
    const int ph = h - static_cast<int>(o.extents[2] + o.extents[3]);
    // Extents can use up the whole allocation: a width of 20 with 10 left and 10 right gives pw 0.
    // The window then stays plain magenta.
    if (pw < 1 || ph < 1)
        return TRUE;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    cairo_surface_flush(image);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int py = 0; py < ph; ++py) {
        // The stride counts bytes and may include padding, so the row is located in bytes before
        // the cast to 32-bit pixels.
        auto* row = reinterpret_cast<guint32*>(pixels + py * stride);
        for (int px = 0; px < pw; ++px) {
            uint8_t r, g, b;
            pattern_pixel(px, py, r, g, b);
            // RGB24 pixels are native-endian 32-bit words with red above green above blue: 0x12,
            // 0x34, 0x56 becomes 0xff123456.
            row[px] = (0xffu << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told about pixels written directly to memory before it uses the surface
    // again.
    cairo_surface_mark_dirty(image);
    cairo_set_source_surface(cr, image, static_cast<double>(o.extents[0]),
                             static_cast<double>(o.extents[2]));
    cairo_paint(cr);
    cairo_surface_destroy(image);
    return TRUE;
}

// Needs a realized window; the callers run from realize, map-event or the settle timer.
Window xid(State* state) {
    return GDK_WINDOW_XID(gtk_widget_get_window(state->window));
}

// Runs at realize and again just before the ready line. The property is replaced each time, so the
// requested sizes win over any value it holds by then.
void set_frame_extents(State* state) {
    if (!state->options.csd)
        return;
    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(state->window));
    XChangeProperty(display, xid(state), XInternAtom(display, "_GTK_FRAME_EXTENTS", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state->options.extents), 4);
    XFlush(display);
}

// gtk_window_maximize covers both directions at once, so the single direction is requested from
// the window manager by a client message. That form is meant for a window already mapped, hence
// the call from on_map.
void request_vertical_maximize(State* state) {
    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(state->window));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid(state);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    // Only one state is named; l[2], the slot for a second, stays zero from the initialisation of
    // the event.
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[3] = 1;  // from a normal application
    // The message goes to the root window with the substructure masks, which is where a window
    // manager listens for such requests.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

gboolean on_settled(gpointer data) {
    auto* state = static_cast<State*>(data);
    // The source ends with this call, so its id is cleared to keep restart_settle_timer from
    // removing a source that is gone.
    state->settle_id = 0;
    if (state->reported)
        return G_SOURCE_REMOVE;
    state->reported = true;
    set_frame_extents(state);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(state->window), &ox, &oy);
    const Options& o = state->options;
    const int w = gtk_widget_get_allocated_width(state->window);
    const int h = gtk_widget_get_allocated_height(state->window);
    // Turns the window's rectangle into the pattern's: origin 100,100, size 320 x 220 and extents
    // 10,10,5,15 print "ready 110 105 300 200" and the id.
    std::printf("ready %d %d %d %d %lu\n", ox + static_cast<int>(o.extents[0]),
                oy + static_cast<int>(o.extents[2]),
                w - static_cast<int>(o.extents[0] + o.extents[1]),
                h - static_cast<int>(o.extents[2] + o.extents[3]), xid(state));
    // Standard output is fully buffered on a pipe, so without the flush a waiting test would not
    // see the line.
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

// Reports only once the manager has stopped moving and resizing the window.
void restart_settle_timer(State* state) {
    if (state->reported)
        return;
    if (state->settle_id != 0)
        g_source_remove(state->settle_id);
    // Each call starts the wait afresh: events at 0, 200 and 400 ms lead to one report at about
    // 700 ms.
    state->settle_id = g_timeout_add(300, on_settled, state);
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    restart_settle_timer(static_cast<State*>(data));
    return FALSE;
}

// Starting the timer here too gives a report even when no configure event follows the mapping. If
// the vertical maximize resizes the window, its configure event restarts the wait.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->options.maximize_vert)
        request_vertical_maximize(state);
    restart_settle_timer(state);
    return FALSE;
}

// A value option given last, such as a lone "--x", matches no branch and is rejected. Numbers go
// through atoi, so text that is not a number counts as 0 and not as an error.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--x" && has_value) {
            o.x = std::atoi(argv[++i]);
        } else if (arg == "--y" && has_value) {
            o.y = std::atoi(argv[++i]);
        } else if (arg == "--width" && has_value) {
            o.width = std::atoi(argv[++i]);
        } else if (arg == "--height" && has_value) {
            o.height = std::atoi(argv[++i]);
        } else if (arg == "--title" && has_value) {
            o.title = argv[++i];
        } else if (arg == "--csd" && has_value) {
            o.csd = o.undecorated = true;
            // All four sizes are required; "10,10,5" converts three and fails the parse.
            if (std::sscanf(argv[++i], "%ld,%ld,%ld,%ld", &o.extents[0], &o.extents[1],
                            &o.extents[2], &o.extents[3]) != 4)
                return false;
        } else if (arg == "--undecorated") {
            o.undecorated = true;
        } else if (arg == "--maximize") {
            o.maximize = true;
        } else if (arg == "--maximize-vert") {
            o.maximize_vert = true;
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    State state;
    if (!parse(argc, argv, state.options)) {
        std::fprintf(stderr, "vx_pattern_window: bad arguments\n");
        return 2;
    }
    const Options& o = state.options;
    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(state.window);
    gtk_window_set_title(window, o.title.c_str());
    // Keeps GTK from painting the theme's background under the pattern.
    gtk_widget_set_app_paintable(state.window, TRUE);
    if (o.undecorated)
        gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, o.width + static_cast<int>(o.extents[0] + o.extents[1]),
                                o.height + static_cast<int>(o.extents[2] + o.extents[3]));
    // Only a request: the manager may place the window elsewhere, so on_settled reads back the
    // real origin.
    gtk_window_move(window, o.x, o.y);
    if (o.maximize)
        gtk_window_maximize(window);
    if (o.fullscreen)
        gtk_window_fullscreen(window);
    g_signal_connect(state.window, "draw", G_CALLBACK(on_draw), &state);
    g_signal_connect(state.window, "configure-event", G_CALLBACK(on_configure), &state);
    g_signal_connect(state.window, "map-event", G_CALLBACK(on_map), &state);
    // The X window exists once realize has run its default handler but is not mapped yet, so the
    // extents are set before the manager first handles it. The handlers must be connected before
    // gtk_widget_show_all, which realizes the window.
    g_signal_connect(state.window, "realize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         set_frame_extents(static_cast<State*>(data));
                     }),
                     &state);
    g_signal_connect(state.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(state.window);
    gtk_main();
    return 0;
}
