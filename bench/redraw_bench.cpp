// One redraw of the drawing area during a drag: a 3840 x 2160 image at zoom
// 1.0 with a 5,000-point pen preview, painted by the same code on_draw uses
// (create_view_surface once per image, render_view per frame) onto an image
// surface the size of the drawing area. The parts are measured separately to
// show where a frame's time goes, and the old way of painting (converting the
// pixbuf on every frame) as the baseline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "editor/shape_render.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kPoints = 5000;

// A screenshot-like opaque image: RGB, or RGBA as every commit leaves it.
GdkPixbuf* make_image(bool alpha) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, kWidth, kHeight);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    guint8* pixels = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            guint8* p = pixels + static_cast<size_t>(y) * stride + x * channels;
            p[0] = static_cast<guint8>(x);
            p[1] = static_cast<guint8>(y);
            p[2] = static_cast<guint8>(x ^ y);
            if (alpha)
                p[3] = 0xff;
        }
    }
    return image;
}

// A hand-drawn scribble: a wandering loop over most of the image, one point
// per motion event a few pixels apart.
std::vector<Point> scribble() {
    std::vector<Point> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double t = i / static_cast<double>(kPoints);
        points.push_back({1920 + 1500 * std::sin(2 * M_PI * 3 * t) + 200 * std::sin(97 * t),
                          1080 + 800 * std::sin(2 * M_PI * 2 * t + 0.5) + 150 * std::cos(61 * t)});
    }
    return points;
}

struct Fixture {
    explicit Fixture(bool alpha)
        : image(make_image(alpha)),
          cached(create_view_surface(image).release()),  // destroyed by ~Fixture
          target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)),
          cr(cairo_create(target)),
          points(scribble()) {
        frame.image = cached;
        frame.image_width = kWidth;
        frame.image_height = kHeight;
        frame.zoom = 1.0;
        frame.is_drawing = true;
        frame.preview = PreviewKind::Pen;
        frame.points = &points;
    }
    ~Fixture() {
        cairo_destroy(cr);
        cairo_surface_destroy(target);
        cairo_surface_destroy(cached);
        g_object_unref(image);
    }
    void finish() {
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }

    GdkPixbuf* image;
    cairo_surface_t* cached;
    cairo_surface_t* target;
    cairo_t* cr;
    std::vector<Point> points;
    ViewFrame frame;
};

// The whole frame as on_draw paints it, shadow on (the default style).
void BM_Frame(benchmark::State& state) {
    Fixture f(state.range(0) != 0);
    f.frame.style.shadow_enabled = state.range(1) != 0;
    for (auto _ : state) {
        render_view(f.cr, f.frame);
        f.finish();
    }
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"rgba", "shadow"})
    ->Unit(benchmark::kMillisecond);

// Background and image only, no drag in progress.
void BM_FrameImageOnly(benchmark::State& state) {
    Fixture f(true);
    f.frame.is_drawing = false;
    for (auto _ : state) {
        render_view(f.cr, f.frame);
        f.finish();
    }
}
BENCHMARK(BM_FrameImageOnly)->Unit(benchmark::kMillisecond);

// The pen preview alone (shadow and stroke), on top of whatever is there.
void BM_PenStrokeOnly(benchmark::State& state) {
    Fixture f(true);
    ShapeStyle style;
    style.shadow_enabled = state.range(0) != 0;
    for (auto _ : state) {
        render_pen(f.cr, f.points, style, false);
        f.finish();
    }
}
BENCHMARK(BM_PenStrokeOnly)->Arg(0)->Arg(1)->ArgName("shadow")->Unit(benchmark::kMillisecond);

// A frame during a pen drag when only the area around the newest segment is
// repainted (the clip GTK sets for a redraw of that area).
void BM_FrameNewestSegmentOnly(benchmark::State& state) {
    Fixture f(true);
    const Point& a = f.points[kPoints - 2];
    const Point& b = f.points[kPoints - 1];
    const double margin = 2 * f.frame.style.line_width + f.frame.style.shadow_offset + 2;
    for (auto _ : state) {
        cairo_save(f.cr);
        cairo_rectangle(f.cr, std::floor(std::fmin(a.x, b.x) - margin),
                        std::floor(std::fmin(a.y, b.y) - margin),
                        std::ceil(std::fabs(a.x - b.x) + 2 * margin),
                        std::ceil(std::fabs(a.y - b.y) + 2 * margin));
        cairo_clip(f.cr);
        render_view(f.cr, f.frame);
        cairo_restore(f.cr);
        f.finish();
    }
}
BENCHMARK(BM_FrameNewestSegmentOnly)->Unit(benchmark::kMillisecond);

// The baseline: converting the pixbuf on every frame, as painting it with
// gdk_cairo_set_source_pixbuf does (create_view_surface is that conversion
// without the display lookup GDK makes).
void BM_FrameConvertingEveryTime(benchmark::State& state) {
    Fixture f(true);
    for (auto _ : state) {
        CairoSurfacePtr fresh = create_view_surface(f.image);
        f.frame.image = fresh.get();
        render_view(f.cr, f.frame);
        f.finish();
    }
}
BENCHMARK(BM_FrameConvertingEveryTime)->Unit(benchmark::kMillisecond);

// Renewing the cache once per commit.
void BM_CreateViewSurface(benchmark::State& state) {
    Fixture f(true);
    for (auto _ : state) {
        CairoSurfacePtr fresh = create_view_surface(f.image);
        benchmark::DoNotOptimize(fresh.get());
    }
}
BENCHMARK(BM_CreateViewSurface)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
