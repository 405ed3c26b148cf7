// The settings loader on arbitrary bytes: whatever the file holds, loading
// ends with every number inside its range, and what is saved then loads back
// to the same values.
// fuzz-sources: settings/settings.cpp
#include <glib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/settings.h"

namespace {

// Set once in LLVMFuzzerInitialize; each input overwrites the file at this path before it is
// loaded.
std::string g_path;
// A copy of the settings taken before the first input is loaded and kept until the process ends.
// load_fresh() starts from it, so no input sees values left by the one before.
Settings* g_defaults = nullptr;

GLogWriterOutput drop_log(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// reports the failing input as a crash.
void require(bool condition) {
    if (!condition)
        std::abort();
}

// Both ends are allowed: a line width of 50 passes and 51 aborts.
void require_within(double value, double lo, double hi) {
    require(!std::isnan(value) && value >= lo && value <= hi);
}

// These limits are written out by hand, so a range changed in the loader has to be changed here
// too.
void require_in_range(const Settings& s) {
    require_within(s.delay_ms, 0, 10000);
    require_within(s.line_width, 1, 50);
    require_within(s.shadow_offset, 0, 20);
    require_within(s.outline_width, 0.5, 10);
    require_within(s.font_size, 1, 1000);
    require_within(s.mosaic_block_size, 2, 50);
    require_within(s.blur_strength, 1, 10);
    require_within(s.blur_radius, 1, 20);
    for (int margin :
         {s.window_margin_top, s.window_margin_bottom, s.window_margin_left, s.window_margin_right})
        require_within(margin, 0, 100);
    for (double c : {s.shadow_color_r, s.shadow_color_g, s.shadow_color_b, s.shadow_color_a,
                     s.outline_color_r, s.outline_color_g, s.outline_color_b, s.outline_color_a,
                     s.pen_color_r, s.pen_color_g, s.pen_color_b, s.pen_color_a})
        require_within(c, 0, 1);
}

// Numbers are compared exactly, so a double that comes back from the file even slightly different
// fails. NaN, which never equals itself, cannot get here because require_in_range() runs first. A
// new setting has to be added by hand, or its loss in a round trip goes unnoticed.
bool same(const Settings& a, const Settings& b) {
    return a.delay_ms == b.delay_ms && a.save_directory == b.save_directory &&
           a.ocr_language == b.ocr_language && a.ui_language == b.ui_language &&
           a.line_width == b.line_width && a.shadow_enabled == b.shadow_enabled &&
           a.outline_enabled == b.outline_enabled && a.shadow_offset == b.shadow_offset &&
           a.shadow_color_r == b.shadow_color_r && a.shadow_color_g == b.shadow_color_g &&
           a.shadow_color_b == b.shadow_color_b && a.shadow_color_a == b.shadow_color_a &&
           a.outline_width == b.outline_width && a.outline_color_r == b.outline_color_r &&
           a.outline_color_g == b.outline_color_g && a.outline_color_b == b.outline_color_b &&
           a.outline_color_a == b.outline_color_a && a.window_margin_top == b.window_margin_top &&
           a.window_margin_bottom == b.window_margin_bottom &&
           a.window_margin_left == b.window_margin_left &&
           a.window_margin_right == b.window_margin_right && a.pen_color_r == b.pen_color_r &&
           a.pen_color_g == b.pen_color_g && a.pen_color_b == b.pen_color_b &&
           a.pen_color_a == b.pen_color_a && a.font_name == b.font_name &&
           a.font_size == b.font_size && a.mosaic_block_size == b.mosaic_block_size &&
           a.blur_strength == b.blur_strength && a.blur_radius == b.blur_radius &&
           a.auto_save_on_close == b.auto_save_on_close &&
           a.auto_copy_on_close == b.auto_copy_on_close &&
           a.confirm_unsaved_edits == b.confirm_unsaved_edits &&
           a.toolbars_visible == b.toolbars_visible;
}

// The path is set after the assignment, which would otherwise overwrite it with the path held in
// the defaults.
void load_fresh(Settings& s) {
    s = *g_defaults;
    s.settings_file_path = g_path;
    s.load();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A home of its own: the store creates folders and writes files there. In
    // memory when it can be: every save syncs the file it replaces.
    if (g_file_test("/dev/shm", G_FILE_TEST_IS_DIR))
        g_setenv("TMPDIR", "/dev/shm", TRUE);
    // TMPDIR has to be set before this call, since GLib looks up the temporary folder once and
    // keeps the answer.
    g_autofree char* home = g_dir_make_tmp("vx-fuzz-settings-XXXXXX", nullptr);
    require(home != nullptr);
    g_setenv("HOME", home, TRUE);
    g_log_set_writer_func(drop_log, nullptr, nullptr);
    // First use of the store, so HOME must already point at the temporary folder.
    g_defaults = new Settings(*Settings::instance());
    g_path = std::string(home) + "/settings.ini";
    // The exit handler captures nothing and the local home is freed on return, so the path needs
    // static storage. Being constructed before atexit() is called, it is also destroyed only after
    // the handler has run.
    static std::string g_home = home;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_home, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(g_path.c_str(), "wb");
    require(file != nullptr);
    require(std::fwrite(data, 1, size, file) == size);
    // Buffered bytes may reach the file only at the close, so a failed write can show up here.
    require(std::fclose(file) == 0);
    Settings& s = *Settings::instance();
    load_fresh(s);
    require_in_range(s);

    require(s.save());
    const Settings loaded = s;
    // Going back to the defaults first means that a value save() did not write shows up as a
    // difference, instead of surviving in memory.
    load_fresh(s);
    require(same(s, loaded));
    return 0;
}
