// Timings of the pixel effects on a 3840 x 2160 RGBA image: ours, the plain
// reference versions, OpenCV's box filter and area-resize mosaic (when the
// build found OpenCV), and a memcpy of the image as the floor. The commit
// cases also report how much memory one commit keeps.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/owned.h"
#include "editor/image_effects.h"
#include "tests/support/effects_reference.h"

#ifdef VX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times each effect in a loop that the benchmark library sizes. One random image is built on first
// use and shared, and the cases that write pixels work on a copy so that the shared one stays as
// it was. Blur and mosaic run on the whole image, and most cases turn their iterations into a byte
// rate once the loop has ended. The Sse2 cases switch a global setting around another case's body,
// and the commit cases compare heap use before and after their work.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kPasses = 3;  // the default blur strength

using PixbufPtr = GObjectPtr<GdkPixbuf>;

// A screenshot-sized image with random samples (the timings do not depend
// on the content).
GdkPixbuf* source_image() {
    // Built once and kept until exit. Callers borrow the pointer: they must neither unref it nor
    // write to its pixels, since every later case copies from it.
    static PixbufPtr image = [] {
        PixbufPtr p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kWidth, kHeight));
        // The fixed seed gives every run the same samples.
        std::mt19937 rng(1);
        guint len = 0;
        guint8* pixels = gdk_pixbuf_get_pixels_with_length(p.get(), &len);
        for (guint i = 0; i < len; ++i) {
            pixels[i] = static_cast<guint8>(rng());
        }
        return p;
    }();
    return image.get();
}

size_t image_bytes() {
    return static_cast<size_t>(gdk_pixbuf_get_rowstride(source_image())) * kHeight;
}

// Call it after the timed loop, when the iteration count is final. Each pass counts as a whole
// image, so three passes report three times the bytes and the rate stays comparable with a single
// pass.
void set_bytes(benchmark::State& state, int passes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * passes *
                            static_cast<int64_t>(image_bytes()));
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<guint8> dst(image_bytes());
    const guint8* src = gdk_pixbuf_get_pixels(source_image());
    for (auto _ : state) {
        std::memcpy(dst.data(), src, dst.size());
        benchmark::ClobberMemory();
    }
    set_bytes(state, 1);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The blur works in place, so each iteration starts from the previous one's output. Every pass is
// a call of its own here, while BM_BlurCapture hands the pass count to a single call.
void BM_BlurOurs(benchmark::State& state) {
    PixbufPtr image(gdk_pixbuf_copy(source_image()));
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            ImageEffects::apply_blur(image.get(), 0, 0, kWidth, kHeight, radius);
        }
        benchmark::ClobberMemory();
    }
    set_bytes(state, kPasses);
}
BENCHMARK(BM_BlurOurs)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Arg(90)
    ->Arg(91)
    ->Arg(128)
    ->Arg(129)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

// A capture as the X11 grab delivers it: three channels, no alpha, at the
// radii the settings allow (1 to 20).
void BM_BlurCapture(benchmark::State& state) {
    PixbufPtr image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight));
    // Drops the alpha channel by blending over a checkerboard whose two colours are both black, at
    // scale 1 and without an offset.
    gdk_pixbuf_composite_color(source_image(), image.get(), 0, 0, kWidth, kHeight, 0, 0, 1, 1,
                               GDK_INTERP_NEAREST, 255, 0, 0, 8, 0, 0);
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ImageEffects::apply_blur(image.get(), 0, 0, kWidth, kHeight, radius, kPasses);
        benchmark::ClobberMemory();
    }
    // set_bytes() would count four channels. This image has rows of 3840 * 3 = 11520 bytes, so its
    // own row stride is used.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPasses *
                            gdk_pixbuf_get_rowstride(image.get()) * kHeight);
}
BENCHMARK(BM_BlurCapture)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_BlurCaptureSse2(benchmark::State& state) {
    // The level outlives this call, so it is set back to Widest below; otherwise the cases that
    // run later would be timed with the SSE2 loops too.
    ImageEffects::set_vector_level(ImageEffects::VectorLevel::Sse2);
    BM_BlurCapture(state);
    ImageEffects::set_vector_level(ImageEffects::VectorLevel::Widest);
}
BENCHMARK(BM_BlurCaptureSse2)->Arg(5)->Unit(benchmark::kMillisecond);

// The same on processors without AVX2: the SSE2 loops.
void BM_BlurOursSse2(benchmark::State& state) {
    ImageEffects::set_vector_level(ImageEffects::VectorLevel::Sse2);
    BM_BlurOurs(state);
    ImageEffects::set_vector_level(ImageEffects::VectorLevel::Widest);
}
BENCHMARK(BM_BlurOursSse2)->Arg(5)->Arg(90)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_BlurReference(benchmark::State& state) {
    PixbufPtr image(gdk_pixbuf_copy(source_image()));
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            effects_reference::blur(image.get(), 0, 0, kWidth, kHeight, radius);
        }
        benchmark::ClobberMemory();
    }
    set_bytes(state, kPasses);
}
// Exactly two iterations, instead of as many as the library would choose to fill its minimum time.
BENCHMARK(BM_BlurReference)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MosaicOurs(benchmark::State& state) {
    PixbufPtr image(gdk_pixbuf_copy(source_image()));
    const int block = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ImageEffects::apply_mosaic(image.get(), 0, 0, kWidth, kHeight, block);
        benchmark::ClobberMemory();
    }
    set_bytes(state, 1);
}
// Blocks of 2 and 10 divide the image evenly. 50 and 300 leave partial blocks at the edges: with
// 300, the last column is 3840 - 12 * 300 = 240 wide and the last row 2160 - 7 * 300 = 60 high.
BENCHMARK(BM_MosaicOurs)->Arg(2)->Arg(10)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_MosaicReference(benchmark::State& state) {
    PixbufPtr image(gdk_pixbuf_copy(source_image()));
    const int block = static_cast<int>(state.range(0));
    for (auto _ : state) {
        effects_reference::mosaic(image.get(), 0, 0, kWidth, kHeight, block);
        benchmark::ClobberMemory();
    }
    set_bytes(state, 1);
}
BENCHMARK(BM_MosaicReference)->Arg(10)->Unit(benchmark::kMillisecond);

#ifdef VX_HAVE_OPENCV
// The image as an OpenCV matrix sharing the pixbuf's samples.
cv::Mat as_mat(GdkPixbuf* p) {
    // The matrix does not own the samples, so the pixbuf must outlive it. OpenCV takes rows before
    // columns, hence height first, and CV_8UC4 fits only a pixbuf with four channels.
    return cv::Mat(gdk_pixbuf_get_height(p), gdk_pixbuf_get_width(p), CV_8UC4,
                   gdk_pixbuf_get_pixels(p), static_cast<size_t>(gdk_pixbuf_get_rowstride(p)));
}

// Argument: OpenCV's thread count (0 = its default).
void set_opencv_threads(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    // OpenCV reads 0 as "no threading" and a negative number as "back to the default", so the
    // argument 0 has to become -1.
    cv::setNumThreads(threads == 0 ? -1 : threads);
    state.counters["cv_threads"] = cv::getNumThreads();
}

void BM_BlurOpenCV(benchmark::State& state) {
    set_opencv_threads(state);
    PixbufPtr image(gdk_pixbuf_copy(source_image()));
    cv::Mat a = as_mat(image.get());
    cv::Mat b(a.size(), a.type());
    for (auto _ : state) {
        // The window of 11 is 2 * 5 + 1, five pixels to each side. The passes alternate between
        // the two buffers, so none has to filter in place.
        cv::boxFilter(a, b, -1, cv::Size(11, 11));
        cv::boxFilter(b, a, -1, cv::Size(11, 11));
        cv::boxFilter(a, b, -1, cv::Size(11, 11));
        benchmark::ClobberMemory();
    }
    set_bytes(state, kPasses);
}
BENCHMARK(BM_BlurOpenCV)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_MosaicOpenCV(benchmark::State& state) {
    set_opencv_threads(state);
    PixbufPtr image(gdk_pixbuf_copy(source_image()));
    cv::Mat src = as_mat(image.get());
    cv::Mat small;
    cv::Mat dst(src.size(), src.type());
    for (auto _ : state) {
        // Shrinking to 384 x 216 averages each 10 x 10 block into one pixel, and the
        // nearest-neighbour enlargement repeats it over the block. The source is never written, so
        // each iteration reads the same pixels.
        cv::resize(src, small, cv::Size(kWidth / 10, kHeight / 10), 0, 0, cv::INTER_AREA);
        cv::resize(small, dst, src.size(), 0, 0, cv::INTER_NEAREST);
        benchmark::ClobberMemory();
    }
    set_bytes(state, 1);
}
BENCHMARK(BM_MosaicOpenCV)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

// --- one commit each, as the window makes them: the memory counters give the
// bytes still allocated after the commit (the new image) in MiB. The peak
// while it runs is measured with valgrind's massif (see README.md).
double heap_in_use() {
    // malloc counts blocks it maps separately (hblkhd) apart from those in its arenas (uordblks).
    // An image may land in either, so only the sum is meaningful.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void BM_CommitBlur(benchmark::State& state) {
    double kept = 0;
    for (auto _ : state) {
        const double before = heap_in_use();
        PixbufPtr copy(gdk_pixbuf_copy(source_image()));
        for (int pass = 0; pass < kPasses; ++pass) {
            ImageEffects::apply_blur(copy.get(), 0, 0, kWidth, kHeight, 5);
        }
        // Read while the copy is still alive, so the copy is counted. It is freed at the end of
        // the iteration, and the counter shows the last iteration's figure.
        kept = heap_in_use() - before;
    }
    state.counters["kept_MiB"] = kept / (1024.0 * 1024.0);
    state.counters["image_MiB"] = static_cast<double>(image_bytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CommitBlur)->Unit(benchmark::kMillisecond);

void BM_CommitDraw(benchmark::State& state) {
    double kept = 0;
    for (auto _ : state) {
        const double before = heap_in_use();
        // Declared outside the inner block so that it outlives the copy: by the time the heap is
        // read again the copy's reference is gone and the drawn image is still held.
        PixbufPtr result;
        {
            PixbufPtr copy(gdk_pixbuf_copy(source_image()));
            result = (ImageEffects::draw_on_pixbuf(copy.get(), [](cairo_t* cr) {
                cairo_set_line_width(cr, 8);
                cairo_move_to(cr, 100, 100);
                cairo_line_to(cr, 3000, 2000);
                cairo_stroke(cr);
            }));
        }
        kept = heap_in_use() - before;
    }
    state.counters["kept_MiB"] = kept / (1024.0 * 1024.0);
    state.counters["image_MiB"] = static_cast<double>(image_bytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CommitDraw)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main(), so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
