// Save folder rescans and saving a PNG, the work behind every save, load and
// step through the folder.
//
//   files_bench --benchmark_filter='Scan|Listing'   rescans at 1,000 and 10,000 files
//   files_bench --benchmark_filter='Save|Convert'   Ctrl+S to a PNG on the disk
//
// The save cases write into a folder under $TMPDIR (or /tmp); the convert
// cases run ImageMagick's `convert` on the same pixels as the anchor.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <glib/gstdio.h>

#include "files/image_folder.h"
#include "files/save_file.h"
#include "files/save_name.h"

namespace {

const std::string& temp_root() {
    // Never destroyed: the removal at exit needs it.
    static const std::string* root = [] {
        const char* base = g_getenv("TMPDIR");
        auto* path =
            new std::string(std::string(base != nullptr ? base : "/tmp") + "/vx-bench-XXXXXX");
        if (g_mkdtemp(path->data()) == nullptr)
            abort();
        atexit([] {
            const std::string command = "rm -rf '" + *root + "'";
            if (system(command.c_str()) != 0)
                fprintf(stderr, "could not remove %s\n", root->c_str());
        });
        return path;
    }();
    return *root;
}

// A folder of `count` small PNG files with automatic names, made once.
const std::string& image_folder(int count) {
    static std::map<int, std::string> folders;
    auto found = folders.find(count);
    if (found != folders.end())
        return found->second;
    const std::string folder = temp_root() + "/folder-" + std::to_string(count);
    g_mkdir_with_parents(folder.c_str(), 0755);
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
    gdk_pixbuf_fill(image, 0x3366aaff);
    gchar* data = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(image, &data, &size, "png", nullptr, nullptr);
    g_object_unref(image);
    for (int i = 0; i < count; ++i) {
        const std::string stamp = save_time_stamp(1700000000 + i / 3);
        const std::string path = save_candidate_path(folder, stamp, unsigned(i % 3));
        g_file_set_contents(path.c_str(), data, gssize(size), nullptr);
    }
    g_free(data);
    return folders.emplace(count, folder).first->second;
}

// The floor the rescan is measured against: every entry's name, one stat each.
void BM_PlainListing(benchmark::State& state) {
    const std::string& folder = image_folder(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> names;
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fdopendir(fd);
        while (const dirent* entry = readdir(dir)) {
            struct stat st;
            if (fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
                names.push_back(entry->d_name);
        }
        closedir(dir);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_PlainListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The first scan, which probes every file (what every scan cost without the cache).
void BM_FirstScan(benchmark::State& state) {
    const std::string& folder = image_folder(int(state.range(0)));
    for (auto _ : state) {
        ImageFolderScanner scanner;
        std::vector<std::string> files;
        std::string error;
        scanner.scan(folder, &files, &error);
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_FirstScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every later scan of an unchanged folder.
void BM_Rescan(benchmark::State& state) {
    const std::string& folder = image_folder(int(state.range(0)));
    ImageFolderScanner scanner;
    std::vector<std::string> files;
    std::string error;
    scanner.scan(folder, &files, &error);
    for (auto _ : state) {
        scanner.scan(folder, &files, &error);
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_Rescan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The two pictures of the Ctrl+S cases: random noise (the worst case for the
// encoder) and a screen-like 1920 x 1080 picture with flat areas, bars and text.
GdkPixbuf* picture(int which) {
    if (which == 0) {
        GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 600, 445);
        std::mt19937 random(7);
        guint8* pixels = gdk_pixbuf_get_pixels(image);
        const int stride = gdk_pixbuf_get_rowstride(image);
        for (int y = 0; y < 445; ++y) {
            for (int x = 0; x < 600 * 3; ++x)
                pixels[y * stride + x] = guint8(random());
        }
        return image;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 1920, 1080);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.15, 0.25, 0.45);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.55, 0.35, 0.60);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
    cairo_rectangle(cr, 0, 0, 1920, 32);
    cairo_fill(cr);
    for (int w = 0; w < 3; ++w) {
        const double x = 120 + w * 560;
        const double y = 120 + w * 90;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, x, y, 640, 700);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.88);
        cairo_rectangle(cr, x, y, 640, 40);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        for (int line = 0; line < 38; ++line) {
            cairo_move_to(cr, x + 16, y + 70 + line * 17);
            cairo_show_text(cr, "The quick brown fox jumps over the lazy dog 0123456789 {}();");
        }
    }
    cairo_destroy(cr);
    GdkPixbuf* image = gdk_pixbuf_get_from_surface(surface, 0, 0, 1920, 1080);
    cairo_surface_destroy(surface);
    return image;
}

const char* kPictureNames[] = {"noise600x445", "screen1920x1080"};

// What Ctrl+S does on the disk: encode, write under the next free automatic
// name, rescan the (small) save folder.
void BM_Save(benchmark::State& state) {
    GdkPixbuf* image = picture(int(state.range(0)));
    const std::string folder = temp_root() + "/save-" + std::to_string(state.range(0));
    ImageFolderScanner scanner;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string data;
        std::string path;
        std::string error;
        if (!encode_png(image, &data, &error) ||
            !write_new_save_file(folder, save_time_stamp(time(nullptr)), data, &path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        std::vector<std::string> files;
        scanner.scan(folder, &files, &error);
        bytes = data.size();
        state.PauseTiming();
        g_unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetLabel(kPictureNames[state.range(0)]);
    state.counters["png_KiB"] = double(bytes) / 1024.0;
    g_object_unref(image);
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoder alone at the zlib levels 1, 3, 6 (libpng's default) and 9: the
// pixels are the same at every level, the time and size are not.
void BM_EncodeLevel(benchmark::State& state) {
    GdkPixbuf* image = picture(int(state.range(0)));
    const std::string level = std::to_string(state.range(1));
    gsize size = 0;
    for (auto _ : state) {
        gchar* data = nullptr;
        gdk_pixbuf_save_to_buffer(image, &data, &size, "png", nullptr, "compression", level.c_str(),
                                  nullptr);
        g_free(data);
    }
    state.SetLabel(kPictureNames[state.range(0)]);
    state.counters["png_KiB"] = double(size) / 1024.0;
    g_object_unref(image);
}
BENCHMARK(BM_EncodeLevel)
    ->ArgsProduct({{0, 1}, {1, 3, 6, 9}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The anchor: ImageMagick's convert writing the same pixels as PNG, from a
// raw RGB file (process start, reading and encoding included).
void BM_Convert(benchmark::State& state) {
    GdkPixbuf* image = picture(int(state.range(0)));
    const int w = gdk_pixbuf_get_width(image);
    const int h = gdk_pixbuf_get_height(image);
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.append(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(image)) +
                       y * gdk_pixbuf_get_rowstride(image),
                   size_t(w) * 3);
    }
    const std::string input = temp_root() + "/convert-" + std::to_string(state.range(0)) + ".rgb";
    const std::string output = temp_root() + "/convert-" + std::to_string(state.range(0)) + ".png";
    g_file_set_contents(input.c_str(), raw.data(), gssize(raw.size()), nullptr);
    const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " -depth 8 rgb:'" + input + "' '" + output + "'";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    }
    struct stat st;
    if (stat(output.c_str(), &st) == 0)
        state.counters["png_KiB"] = double(st.st_size) / 1024.0;
    state.SetLabel(kPictureNames[state.range(0)]);
    g_object_unref(image);
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
