// Resident memory of one annotation window through a long run of rotations of
// a 4K capture: every rotation is a whole new image in the edit history, so
// without a budget this grows by one image per step. Prints its figures;
// run it inside a display session, e.g.
//   tools/session --screen 1920x1080x24 -- build-bench/bench/history_memory_bench [rotations]
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/floating_window.h"
#include "settings/settings.h"

namespace {

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    double kib = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kib = std::atof(line + n + 1);
    }
    std::fclose(f);
    return kib / 1024.0;
}

void pump() {
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const int rotations = argc > 1 ? std::atoi(argv[1]) : 1000;
    Settings::instance()->toolbars_visible = true;

    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3840, 2160);
    gdk_pixbuf_fill(image, 0x336699ff);
    auto* fw = new FloatingWindow(nullptr, image, 0, 0);  // owned by its window
    g_object_unref(image);
    fw->show();
    pump();
    const double image_mib = gdk_pixbuf_get_byte_length(fw->shown_image()) / 1048576.0;
    std::printf("image 3840x2160 RGB: %.1f MiB; history budget %.0f MiB\n", image_mib,
                fw->history_budget / 1048576.0);
    std::printf("before: RSS %.0f MiB\n", status_mib("VmRSS"));
    for (int i = 1; i <= rotations; ++i) {
        fw->handle_rotate();
        pump();
        if (i % 250 == 0 || i == rotations)
            std::printf("after %4d rotations: RSS %.0f MiB, peak %.0f MiB, %zu entries\n", i,
                        status_mib("VmRSS"), status_mib("VmHWM"), fw->history.size());
    }
    fw->handle_close();
    pump();
    return 0;
}
