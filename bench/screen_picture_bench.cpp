// What the overlay's picture of the screen costs (the overlay takes one
// before it maps when no compositing manager runs), against pulling the same
// pixels into the program as an image. Needs an X display:
//   tools/session --screen 3840x2160x24 -- build-bench/bench/screen_picture_bench
// Each iteration ends with a round trip, so the X server's work is counted.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "app/owned.h"
#include "capture/screen_picture.h"

namespace {

void BM_ScreenPicture(benchmark::State& state) {
    GdkWindow* root = gdk_get_default_root_window();
    for (auto _ : state) {
        CairoSurfacePtr picture = take_screen_picture(root);
        cairo_surface_flush(picture.get());
        gdk_display_sync(gdk_display_get_default());
        benchmark::DoNotOptimize(picture.get());
    }
    state.counters["pixels"] = gdk_window_get_width(root) * gdk_window_get_height(root);
}
BENCHMARK(BM_ScreenPicture)->Unit(benchmark::kMillisecond);

// The grab the backend makes after the release, for the whole screen.
void BM_PixbufFromRoot(benchmark::State& state) {
    GdkWindow* root = gdk_get_default_root_window();
    const int width = gdk_window_get_width(root), height = gdk_window_get_height(root);
    for (auto _ : state) {
        GObjectPtr<GdkPixbuf> image(gdk_pixbuf_get_from_window(root, 0, 0, width, height));
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_PixbufFromRoot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display: run this through tools/session\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
