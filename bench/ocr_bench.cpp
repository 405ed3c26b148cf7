// Text recognition through an annotation window's OCR command against the
// `tesseract` command-line program, on the same image with the same language
// strings. Run inside a display session:
//   tools/session -- build-bench/bench/ocr_bench [runs] [--bad-input]
// It prints, per language string, the median of `runs` (default 5) for: the
// command-line program; the first request of a language string (a fresh
// engine); a repeated request (the kept engine). The in-process figures run
// from the command's start to the moment the result dialog serves the main
// loop again, which is how long the window does not respond.
// --bad-input also times a 1 x 1 and a 10000 x 10000 image (about 1.1 GB at
// the peak) and a result dialog holding 1 MB of text.
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/floating_window.h"
#include "ocr/text_recognizer.h"
#include "settings/settings.h"

namespace {

// The main benchmark reads this text in every round. Its three lines are separated by newlines, so
// the layout in render needs no wrapping width.
const char kText[] =
    "Recognition speed is measured on this paragraph of plain English text,\n"
    "rendered at a common screen size in a sans-serif face, three lines long,\n"
    "as a user would capture it from a web page or a document viewer.";

// Draws the text black on white and returns a new pixbuf that the caller must unref. An RGB24
// surface has no alpha, so the pixbuf comes out as plain RGB.
GdkPixbuf* render(const char* text) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 130);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A new surface starts out zeroed, which is black here, so without this fill the black text
    // would be invisible.
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 15");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text, -1);
    cairo_move_to(cr, 16, 16);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    // This copies the pixels, which is why the surface can be destroyed before the image is
    // returned.
    GdkPixbuf* image = gdk_pixbuf_get_from_surface(surface, 0, 0, 900, 130);
    cairo_surface_destroy(surface);
    return image;
}

double now_ms() {
    return g_get_monotonic_time() / 1000.0;
}

// Takes the vector by value, so sorting leaves the caller's order alone. It must not be empty. An
// even count yields the upper of the two middle values: 4 samples give index 2, the third
// smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Filled by close_result while a command runs. A responding value of 0 means that no dialog has
// been seen.
struct Probe {
    double start = 0;
    double responding = 0;  // when the main loop ran again with the dialog up
    std::string text;
};

// Timer callback that polls for a visible dialog, notes the time, copies out its text and answers
// it. It keeps its source alive until a dialog turns up, then removes it by its return value.
gboolean close_result(gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            // The time is taken before the widget walk and the text copy, so neither counts
            // towards the figure.
            if (probe->responding == 0)
                probe->responding = now_ms();
            GtkTextView* view = nullptr;
            std::vector<GtkWidget*> stack = {GTK_WIDGET(l->data)};
            // Depth-first search with an explicit stack, ending at the first text view. If there
            // is none, the probe's text stays empty.
            while (!stack.empty() && view == nullptr) {
                GtkWidget* w = stack.back();
                stack.pop_back();
                if (GTK_IS_TEXT_VIEW(w))
                    view = GTK_TEXT_VIEW(w);
                else if (GTK_IS_CONTAINER(w)) {
                    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
                    for (GList* c = children; c != nullptr; c = c->next)
                        stack.push_back(GTK_WIDGET(c->data));
                    // Frees only the list cells; the widgets still belong to their container.
                    g_list_free(children);
                }
            }
            if (view != nullptr) {
                GtkTextIter a, b;
                gtk_text_buffer_get_bounds(gtk_text_view_get_buffer(view), &a, &b);
                g_autofree char* text =
                    gtk_text_buffer_get_text(gtk_text_view_get_buffer(view), &a, &b, TRUE);
                probe->text = text;
            }
            gtk_dialog_response(GTK_DIALOG(l->data), 0);
            g_list_free(tops);
            return G_SOURCE_REMOVE;
        }
    }
    g_list_free(tops);
    return G_SOURCE_CONTINUE;
}

// Runs the window's OCR command with a 1 ms poll armed beforehand. The poll cannot fire while
// recognition blocks this thread, so its first sight of the dialog marks the end of the wait.
Probe run_command(FloatingWindow* fw) {
    Probe probe;
    const guint source = g_timeout_add(1, close_result, &probe);
    probe.start = now_ms();
    fw->handle_ocr();
    // If a dialog was seen, the source has already removed itself and its id is no longer valid.
    // If not, it must go now, because it points at a probe on this stack frame.
    if (probe.responding == 0)
        g_source_remove(source);
    return probe;
}

// Returns the wall time of one complete tesseract process, including its start-up and reading the
// PNG, or -1 if it could not be spawned. On that failure the text is left untouched.
double run_cli(const std::string& png, const std::string& language, std::string* text) {
    gchar* argv[] = {const_cast<gchar*>("tesseract"),      const_cast<gchar*>(png.c_str()),
                     const_cast<gchar*>("stdout"),         const_cast<gchar*>("-l"),
                     const_cast<gchar*>(language.c_str()), nullptr};
    g_autofree char* out = nullptr;
    const double start = now_ms();
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv, nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                      nullptr, &out, nullptr, &status, nullptr))
        return -1;
    const double elapsed = now_ms() - start;
    if (text != nullptr && out != nullptr)
        *text = out;
    return elapsed;
}

void time_bad_input() {
    // The main loop leaves its last, four-language string in the settings, so the language is set
    // again here.
    Settings::instance()->ocr_language = "eng";
    for (int size : {1, 10000}) {
        GdkPixbuf* blank = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size, size);
        gdk_pixbuf_fill(blank, 0xffffffff);
        auto* fw = new FloatingWindow(nullptr, blank, 0, 0);
        g_object_unref(blank);
        const Probe probe = run_command(fw);
        printf("%d x %d blank image: %.0f ms until the window responds (%s)\n", size, size,
               (probe.responding != 0 ? probe.responding : now_ms()) - probe.start,
               probe.responding != 0 ? "result dialog" : "no text");
        gtk_widget_destroy(GTK_WIDGET(fw->window));
    }
    std::string text;
    // Adds whole lines until the size reaches 1048576 bytes, so the text may end slightly above
    // that. The running size in each line makes every line different.
    while (text.size() < (1u << 20))
        text += "Line " + std::to_string(text.size()) + " of a long recognised page\n";
    GtkWindow* parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    Probe probe;
    g_timeout_add(1, close_result, &probe);
    probe.start = now_ms();
    FloatingWindow::show_ocr_result_dialog(parent, text.c_str());
    printf("result dialog with 1 MB of text: %.0f ms until it responds\n",
           probe.responding - probe.start);
    gtk_widget_destroy(GTK_WIDGET(parent));
}

}  // namespace

int main(int argc, char** argv) {
    // GTK removes the options it recognises from argv here, so the loop below does not mistake
    // them for run counts.
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "ocr_bench: no display; run it through tools/session\n");
        return 1;
    }
    int runs = 5;
    bool bad_input = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--bad-input")
            bad_input = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    GdkPixbuf* image = render(kText);
    g_autofree char* dir = g_dir_make_tmp("vx-ocr-bench-XXXXXX", nullptr);
    const std::string png = std::string(dir) + "/text.png";
    gdk_pixbuf_save(image, png.c_str(), "png", nullptr, nullptr);

    auto* fw = new FloatingWindow(nullptr, image, 0, 0);
    fw->show();
    // Handles the pending events from showing the window now, so that they do not fall into the
    // first measurement.
    while (gtk_events_pending())
        gtk_main_iteration();

    printf("%d x %d RGB image, %d runs each, medians in ms\n", gdk_pixbuf_get_width(image),
           gdk_pixbuf_get_height(image), runs);
    printf("%-22s %10s %10s %8s %10s %8s %8s  %s\n", "languages", "CLI", "first", "/CLI",
           "repeated", "/CLI", "engine", "same text");
    for (const char* language : {"eng", "jpn+eng", "eng+jpn+chi_sim+kor"}) {
        // run_command takes no language, so the in-process requests depend on this setting, while
        // the command-line program and the direct recognize call receive the string as an
        // argument.
        Settings::instance()->ocr_language = language;
        std::vector<double> cli, first, repeated;
        std::string cli_text, first_text, repeated_text;
        // Interleaved rounds, so that a change in the machine's load falls on
        // all three alike; the repeated request keeps the round's first engine.
        for (int i = 0; i < runs; ++i) {
            cli.push_back(run_cli(png, language, &cli_text));
            // Must come before the cold request in every round; otherwise the engine kept from the
            // previous round would serve it.
            TextRecognizer::shared().drop();
            const Probe cold = run_command(fw);
            first.push_back(cold.responding - cold.start);
            first_text = cold.text;
            const Probe warm = run_command(fw);
            repeated.push_back(warm.responding - warm.start);
            repeated_text = warm.text;
        }
        // The kept engine alone, without the command and its dialog.
        std::vector<double> engine;
        // There is no drop in this loop, so it continues with the engine left by the last warm
        // request.
        for (int i = 0; i < runs; ++i) {
            const double start = now_ms();
            TextRecognizer::shared().recognize(image, language);
            engine.push_back(now_ms() - start);
        }
        const double c = median(cli), f = median(first), r = median(repeated);
        // The ratios are relative to the command line: 150 ms against 200 ms prints 0.75, and
        // below 1 means faster than the program.
        printf("%-22s %10.0f %10.0f %8.2f %10.0f %8.2f %8.0f  %s\n", language, c, f, f / c, r,
               r / c, median(engine),
               (cli_text == first_text && first_text == repeated_text) ? "yes" : "NO");
    }
    gtk_widget_destroy(GTK_WIDGET(fw->window));
    if (bad_input)
        time_bad_input();
    g_object_unref(image);
    // The file goes first, because g_rmdir removes only an empty directory.
    g_unlink(png.c_str());
    g_rmdir(dir);
    return 0;
}
