// The settings store against real key files in a private home folder.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/file_support.h"
#include "support/settings_support.h"

namespace {

// One log record as the tests need it: the level without its flag bits, whether a log domain was
// attached, and the message text.
struct Warning {
    GLogLevelFlags level;
    bool has_domain;
    std::string message;
};

// Filled by capture_writer and emptied in SetUp, and again inside loops that count the warnings of
// one load. A forked child works on its own copy, so what it collects never reaches the parent.
std::vector<Warning> g_warnings;

// Stands in for GLib's default output: it copies the wanted fields into g_warnings, because the
// field array belongs to the caller, and reports the record as handled so that nothing is printed.
GLogWriterOutput capture_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                                gpointer) {
    // The mask removes the fatal and recursion flags that GLib can set beside the level, so
    // warning_texts() can compare with G_LOG_LEVEL_WARNING directly.
    Warning warning{GLogLevelFlags(level & G_LOG_LEVEL_MASK), false, ""};
    for (gsize i = 0; i < n_fields; ++i) {
        const std::string key = fields[i].key;
        if (key == "GLIB_DOMAIN")
            warning.has_domain = true;
        // The field's length is not looked at, so the value is taken to be a string that ends in a
        // zero byte.
        if (key == "MESSAGE")
            warning.message = static_cast<const char*>(fields[i].value);
    }
    g_warnings.push_back(warning);
    return G_LOG_WRITER_HANDLED;
}

// A failed assertion here leaves this helper but not the test that called it. GLib writes a
// temporary file and renames it over the path, so a symbolic link at that path would itself be
// replaced; the link test therefore writes to the target.
void write_file(const std::string& path, const std::string& text) {
    // The explicit length lets zero bytes through, which the random contents need; a length of -1
    // would stop at the first one.
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), nullptr));
}

bool is_dir(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// The fixed seed gives the same bytes on each run with the same standard library, so a failure can
// be repeated.
std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    // The distribution is not defined for char, so it draws an int from 0 to 255 that is then
    // narrowed to one byte.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(byte(generator));
    return bytes;
}

// The text is compared whole, so the order of groups and keys, the blank lines and the number
// formats all count. The folder is inserted without key file escaping, so it must not hold a
// backslash, a newline or a leading space.
std::string defaults_text(const std::string& save_directory) {
    return "[General]\n"
           "delay_ms=120\n"
           "save_directory=" +
           save_directory +
           "\n"
           "\n"
           "[OCR]\n"
           "language=eng+jpn+chi_sim+kor\n"
           "\n"
           "[UI]\n"
           "language=system\n"
           "toolbars_visible=true\n"
           "\n"
           "[Drawing]\n"
           "line_width=8\n"
           "shadow_enabled=true\n"
           "outline_enabled=true\n"
           "shadow_offset=3\n"
           "shadow_color_r=0\n"
           "shadow_color_g=0\n"
           "shadow_color_b=0\n"
           "shadow_color_a=0.5\n"
           "outline_width=2\n"
           "outline_color_r=1\n"
           "outline_color_g=1\n"
           "outline_color_b=1\n"
           "outline_color_a=1\n"
           "pen_color_r=1\n"
           "pen_color_g=0\n"
           "pen_color_b=0\n"
           "pen_color_a=1\n"
           "\n"
           "[Capture]\n"
           "window_margin_top=0\n"
           "window_margin_bottom=0\n"
           "window_margin_left=0\n"
           "window_margin_right=0\n"
           "\n"
           "[Text]\n"
           "font_name=Sans\n"
           "font_size=24\n"
           "\n"
           "[Effects]\n"
           "mosaic_block_size=10\n"
           "blur_strength=3\n"
           "blur_radius=5\n"
           "\n"
           "[Behavior]\n"
           "auto_save_on_close=false\n"
           "auto_copy_on_close=false\n"
           "confirm_unsaved_edits=false\n";
}

// The store reads the home folder once, so the whole binary shares one private
// home; every case starts from the defaults with its own scratch folder.
class SettingsTest : public ::testing::Test {
protected:
    // The order matters: the home folder must be in place before GLib or the store asks for it,
    // and the log writer must be set before the store runs.
    static void SetUpTestSuite() {
        // The steps below suit one run per process: GLib remembers the home folder it first found
        // and accepts a log writer only once.
        if (!home_.empty())
            return;
        char tmpl[] = "/tmp/vx-settings-test-XXXXXX";
        // The X characters are replaced in place, hence the writable array. The new folder is open
        // to its owner alone, which is why its mode is widened next.
        ASSERT_NE(g_mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        // Readable by the unprivileged user of the write-denied case.
        g_chmod(home_.c_str(), 0755);
        g_setenv("HOME", home_.c_str(), TRUE);
        ASSERT_EQ(std::string(g_get_home_dir()), home_) << "the home folder was read too early";
        g_log_set_writer_func(capture_writer, nullptr, nullptr);
        vxtest::reset_settings();  // takes the defaults as they are now
    }

    static void TearDownTestSuite() {
        // With an error code passed in, a failing removal does not throw, so leftovers cannot turn
        // a passed run into a crash.
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // Resetting comes before clearing the warnings, so anything logged by the reset is not counted
    // against the case.
    void SetUp() override {
        vxtest::reset_settings();
        g_warnings.clear();
        const std::string tmpl = home_ + "/case-XXXXXX";
        std::vector<char> buffer(tmpl.begin(), tmpl.end());
        // The template must be a writable string ending in zero, which the characters copied from
        // tmpl do not include.
        buffer.push_back('\0');
        // Mode 0755 lets the child that gives up root enter the folder while still denying it the
        // right to write there.
        ASSERT_NE(g_mkdtemp_full(buffer.data(), 0755), nullptr);
        dir_ = buffer.data();
        path_ = dir_ + "/settings.ini";
    }

    // There is one store for the whole process, so a value set by one case stays until
    // reset_settings() runs.
    static Settings& settings() { return *Settings::instance(); }
    // Built from home_ and not from the store's own path, so the expected location does not depend
    // on the code under test.
    static std::string config_dir() { return home_ + "/.config/vellumix"; }

    // The store pointed at this case's own file.
    Settings& scratch() {
        // Nothing is loaded or saved here; the shared store is merely redirected. Tests that call
        // reset_settings() afterwards set the path once more.
        settings().settings_file_path = path_;
        return settings();
    }

    // Also checks that each captured record is a plain warning without a domain, so a stray
    // message of another level fails the case. The list is not emptied, and a second call returns
    // the same texts again.
    static std::vector<std::string> warning_texts() {
        std::vector<std::string> texts;
        for (const Warning& w : g_warnings) {
            EXPECT_EQ(w.level, G_LOG_LEVEL_WARNING) << w.message;
            EXPECT_FALSE(w.has_domain) << w.message;
            texts.push_back(w.message);
        }
        return texts;
    }

    static std::string home_;
    std::string dir_;
    std::string path_;
};

std::string SettingsTest::home_;

TEST_F(SettingsTest, FirstUseSetsPathsCreatesSaveFolderAndWritesDefaultsInOrder) {
    EXPECT_EQ(settings().settings_file_path, home_ + "/.config/vellumix/settings.ini");
    EXPECT_EQ(settings().save_directory, home_ + "/Pictures/Vellumix");
    EXPECT_TRUE(is_dir(home_ + "/Pictures/Vellumix"));

    // With the file gone, load() has nothing to read and must write a new one from the values the
    // reset left in place.
    g_remove(settings().settings_file_path.c_str());
    settings().load();

    EXPECT_EQ(vxtest::read_file(settings().settings_file_path),
              defaults_text(settings().save_directory));
    EXPECT_TRUE(warning_texts().empty());
}

TEST_F(SettingsTest, EveryKeySurvivesSaveAndLoad) {
    Settings& s = scratch();
    // Every value differs from its default, so a key that is not read back shows.
    s.delay_ms = 5;
    // Escapes, and a folder name in Latin-1 as the folder chooser gives it.
    s.save_directory = " /tmp/with spaces\\and\nnewline #x=y caf\xe9 ";
    s.ocr_language = "deu";
    s.ui_language = "ja";
    s.line_width = 1.5;
    s.shadow_enabled = false;
    s.outline_enabled = false;
    s.shadow_offset = 2.25;
    s.shadow_color_r = 0.2;
    s.shadow_color_g = 0.3;
    s.shadow_color_b = 0.4;
    // One third has no exact decimal form, so it comes back equal only if enough digits are
    // written.
    s.shadow_color_a = 1.0 / 3.0;
    s.outline_width = 7.5;
    s.outline_color_r = 0.9;
    s.outline_color_g = 0.8;
    s.outline_color_b = 0.7;
    s.outline_color_a = 0.6;
    // The values must also lie within the limits that load() applies, or the second file would
    // differ from the first. For the margins, 100 is the highest value that passes.
    s.window_margin_top = 1;
    s.window_margin_bottom = 2;
    s.window_margin_left = 3;
    s.window_margin_right = 100;
    s.pen_color_r = 0.5;
    s.pen_color_g = 0.25;
    s.pen_color_b = 0.125;
    s.pen_color_a = 0.0;
    s.font_name = "Noto Sans CJK JP Bold";
    s.font_size = 11.5;
    s.mosaic_block_size = 4;
    s.blur_strength = 9;
    s.blur_radius = 20;
    s.auto_save_on_close = true;
    s.auto_copy_on_close = true;
    s.confirm_unsaved_edits = true;
    s.toolbars_visible = false;
    s.save();
    const std::string written = vxtest::read_file(path_);

    // A full copy is needed because s refers to the shared store, and the reset below overwrites
    // it.
    const Settings changed = s;
    // Back at the defaults, a key that load() misses keeps its default and makes the second file
    // differ.
    vxtest::reset_settings();
    s.settings_file_path = path_;
    s.load();

    // Comparing the two files cannot show a loss in the first save: one third written as 0.333
    // would load and save as 0.333 again. These checks compare with the values that were set.
    EXPECT_EQ(s.save_directory, changed.save_directory);
    EXPECT_EQ(s.line_width, 1.5);
    EXPECT_EQ(s.shadow_color_a, 1.0 / 3.0);
    EXPECT_EQ(s.window_margin_right, 100);
    // Saving what was loaded gives the same file, so all 34 keys came back.
    s.settings_file_path = dir_ + "/again.ini";
    s.save();
    EXPECT_EQ(vxtest::read_file(dir_ + "/again.ini"), written);
    EXPECT_TRUE(warning_texts().empty());
}

// One file content with its expected outcome. The content is a C string, so it cannot hold a zero
// byte, and prepare may be null when the defaults are a good enough start.
struct TypeCase {
    const char* name;
    const char* file;
    void (*prepare)(Settings&);
    void (*check)(const Settings&);
};

// Two rules meet here: a missing or malformed delay_ms goes back to 120 whatever it was, while the
// other malformed values in the table leave the current setting alone.
const TypeCase kTypeCases[] = {
    {"delay_not_a_number_becomes_120", "[General]\ndelay_ms=abc\n",
     [](Settings& s) { s.delay_ms = 999; }, [](const Settings& s) { EXPECT_EQ(s.delay_ms, 120); }},
    {"delay_missing_becomes_120", "[OCR]\nlanguage=fra\n", [](Settings& s) { s.delay_ms = 999; },
     [](const Settings& s) {
         EXPECT_EQ(s.delay_ms, 120);
         EXPECT_EQ(s.ocr_language, "fra");
     }},
    {"delay_below_floor_is_kept", "[General]\ndelay_ms=5\n", nullptr,
     [](const Settings& s) { EXPECT_EQ(s.delay_ms, 5); }},
    {"line_width_not_a_number_keeps_value_others_load",
     "[General]\ndelay_ms=300\n[Drawing]\nline_width=abc\nshadow_enabled=false\n"
     "pen_color_g=0.75\n[Text]\nfont_size=30.5\n",
     nullptr,
     [](const Settings& s) {
         // One bad value must not stop the rest: keys in the same group and in later groups still
         // load.
         EXPECT_EQ(s.line_width, 8.0);
         EXPECT_EQ(s.delay_ms, 300);
         EXPECT_FALSE(s.shadow_enabled);
         EXPECT_EQ(s.pen_color_g, 0.75);
         EXPECT_EQ(s.font_size, 30.5);
     }},
    {"wrong_types_keep_values",
     "[Drawing]\nshadow_enabled=yes\noutline_width=\n[Effects]\nblur_radius=2.5\n"
     "mosaic_block_size=99999999999999\n",
     [](Settings& s) {
         // Both values differ from the defaults, true and 2, so the checks can tell a kept value
         // from a restored default.
         s.shadow_enabled = false;
         s.outline_width = 4.0;
     },
     [](const Settings& s) {
         EXPECT_FALSE(s.shadow_enabled);
         EXPECT_EQ(s.outline_width, 4.0);
         EXPECT_EQ(s.blur_radius, 5);
         // The number does not fit an int, so it counts as malformed and leaves 10 in place. A
         // number that fits but is too large is limited instead, as the range test shows.
         EXPECT_EQ(s.mosaic_block_size, 10);
     }},
    {"empty_string_value_loads_empty", "[General]\nsave_directory=\n[UI]\nlanguage=\n", nullptr,
     [](const Settings& s) {
         // An empty value is a valid string and replaces the default, unlike a missing key.
         EXPECT_EQ(s.save_directory, "");
         EXPECT_EQ(s.ui_language, "");
     }},
    {"string_not_utf8_keeps_value", "[Text]\nfont_name=\xff\xfe\n", nullptr,
     [](const Settings& s) { EXPECT_EQ(s.font_name, "Sans"); }},
    {"numeric_booleans", "[Behavior]\nauto_save_on_close=1\n[UI]\ntoolbars_visible=0\n", nullptr,
     [](const Settings& s) {
         // The digits 1 and 0 are accepted as booleans, while the word yes in the case above is
         // not.
         EXPECT_TRUE(s.auto_save_on_close);
         EXPECT_FALSE(s.toolbars_visible);
     }},
};

// SetUp runs once for the whole table, so each turn resets the store itself. The reset must come
// before prepare, or it would wipe out the values prepare sets.
TEST_F(SettingsTest, ValuesOfTheWrongTypeFollowThePerKeyRules) {
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.name);
        Settings& s = scratch();
        vxtest::reset_settings();
        s.settings_file_path = path_;
        if (c.prepare != nullptr)
            c.prepare(s);
        write_file(path_, c.file);

        s.load();

        c.check(s);
        // A readable file is never rewritten by loading.
        EXPECT_EQ(vxtest::read_file(path_), c.file);
    }
    // The list is not cleared between turns, so this one check covers the whole table: malformed
    // values are passed over silently.
    EXPECT_TRUE(warning_texts().empty());
}

// A folder name that is not UTF-8 is read past the string getter; its escapes
// must come out as the getter gives them for a name that is UTF-8.
TEST_F(SettingsTest, FolderNamesThatAreNotUtf8ReadLikeOtherStrings) {
    for (const char* rest : {"\\s/a b\\s", "x\\\\y\\n\\t\\rz", "bad\\qescape\\;", "end\\"}) {
        SCOPED_TRACE(rest);
        const std::string line = std::string("save_directory=") + rest + "\n";
        // GLib's own reading of the same text, without the odd byte, serves as the reference, so
        // the expected strings need not be spelled out.
        g_autoptr(GKeyFile) utf8 = g_key_file_new();
        const std::string utf8_text = "[General]\n" + line;
        ASSERT_TRUE(g_key_file_load_from_data(utf8, utf8_text.data(), utf8_text.size(),
                                              G_KEY_FILE_NONE, nullptr));
        // No error is asked for, because some of these values hold bad escapes; the string
        // returned is what counts.
        g_autofree char* expected =
            g_key_file_get_string(utf8, "General", "save_directory", nullptr);
        ASSERT_NE(expected, nullptr);

        Settings& s = scratch();
        vxtest::reset_settings();
        s.settings_file_path = path_;
        // A lone 0xe9 byte followed by ASCII is not valid UTF-8, so the whole value is invalid.
        // The escapes after it must still decode: \s/a b\s becomes a space, /a b and another
        // space, right after that byte.
        write_file(path_, "[General]\nsave_directory=\xe9" + std::string(rest) + "\n");
        s.load();
        EXPECT_EQ(s.save_directory, "\xe9" + std::string(expected));
    }
}

TEST_F(SettingsTest, ExtraGroupsAndCommentsAreIgnoredAndDroppedAtTheNextSave) {
    Settings& s = scratch();
    const std::string file = "# my notes\n[Plugins]\nfoo=bar\n[General]\ndelay_ms=250\nsurplus=1\n";
    write_file(path_, file);

    s.load();
    EXPECT_EQ(s.delay_ms, 250);
    // Loading leaves the unknown parts in the file; they go at the save below, which writes just
    // what the store knows.
    EXPECT_EQ(vxtest::read_file(path_), file);

    s.save();
    const std::string saved = vxtest::read_file(path_);
    EXPECT_EQ(saved.find("Plugins"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("foo"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("surplus"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("my notes"), std::string::npos) << saved;
    // A search that may match only at position 0 is a test for a prefix, so the file must now
    // begin with this group and the loaded value.
    EXPECT_EQ(saved.rfind("[General]\ndelay_ms=250\n", 0), 0u) << saved;
}

TEST_F(SettingsTest, FilesThatAreNotKeyFilesAreMovedAsideThenReplaced) {
    // The content is a std::string because random bytes include zeros, which would cut a C string
    // short.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"plain_text", "this is not a key file\n"},
        {"unterminated_group", "[General\ndelay_ms=5\n"},
        {"random_bytes", random_bytes(64 * 1024, 7)},
        {"several_megabytes_of_random_bytes", random_bytes(8 * 1024 * 1024, 11)},
    };
    // Every case after the first finds the previous case's .bad file and replaces it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings& s = scratch();
        vxtest::reset_settings();
        s.settings_file_path = path_;
        write_file(path_, c.content);
        // Cleared after the reset and the write, so the count below belongs to this load alone.
        g_warnings.clear();

        s.load();

        EXPECT_EQ(vxtest::read_file(path_), defaults_text(s.save_directory));
        // The original must survive byte for byte under the new name, whatever its size.
        EXPECT_EQ(vxtest::read_file(path_ + ".bad"), c.content);
        EXPECT_EQ(s.delay_ms, 120);
        const std::vector<std::string> texts = warning_texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("The settings file " + path_ + " does not parse (", 0), 0u)
            << texts[0];
        EXPECT_NE(texts[0].find("moved it aside to " + path_ + ".bad"), std::string::npos)
            << texts[0];
    }
}

// Numbers from a hand-edited file are limited to what the rest of the program
// can take: a huge delay_ms hides the capture for weeks, a huge blur_strength
// freezes the window, huge margins overflow the geometry.
TEST_F(SettingsTest, NumbersOutsideTheirRangeAreLimitedWithOneWarningEach) {
    // Exactly one of the two member pointers is set in each row, so one table can serve settings
    // of both number types. An infinity goes to the nearest end of the range, but nan has no
    // nearest end and becomes the default, 8.
    const struct {
        const char* group;
        const char* key;
        const char* value;
        double expected;  // read back through the member below
        double Settings::*dmember;
        int Settings::*imember;
    } cases[] = {
        {"General", "delay_ms", "2147483647", 10000, nullptr, &Settings::delay_ms},
        {"Drawing", "line_width", "nan", 8.0, &Settings::line_width, nullptr},
        {"Drawing", "shadow_offset", "1e308", 20, &Settings::shadow_offset, nullptr},
        {"Drawing", "shadow_color_a", "-1", 0, &Settings::shadow_color_a, nullptr},
        {"Drawing", "outline_width", "0", 0.5, &Settings::outline_width, nullptr},
        {"Drawing", "pen_color_r", "5", 1, &Settings::pen_color_r, nullptr},
        {"Drawing", "pen_color_b", "-inf", 0, &Settings::pen_color_b, nullptr},
        {"Capture", "window_margin_top", "-2147483648", 0, nullptr, &Settings::window_margin_top},
        {"Capture", "window_margin_left", "2147483647", 100, nullptr,
         &Settings::window_margin_left},
        {"Text", "font_size", "inf", 1000, &Settings::font_size, nullptr},
        {"Effects", "mosaic_block_size", "1", 2, nullptr, &Settings::mosaic_block_size},
        {"Effects", "blur_strength", "2147483647", 10, nullptr, &Settings::blur_strength},
        {"Effects", "blur_radius", "-7", 1, nullptr, &Settings::blur_radius},
    };
    // Values at the very ends of their ranges pass without a word.
    std::string text =
        "[Effects]\nblur_radius=-7\n[Capture]\nwindow_margin_bottom=100\nwindow_margin_right=0\n"
        "[Drawing]\nshadow_color_r=1\n";
    // Collects the lines by group, so that each group in the map gets one header in the text.
    std::map<std::string, std::string> groups;
    // The blur_radius line already stands at the top of the text. Effects, Capture and Drawing
    // thus appear twice in the file, and the keys from both places must load, since GLib merges
    // groups of the same name.
    for (const auto& c : cases)
        if (std::string(c.key) != "blur_radius")
            groups[c.group] += std::string(c.key) + "=" + c.value + "\n";
    for (const auto& [group, lines] : groups)
        text += "[" + group + "]\n" + lines;
    Settings& s = scratch();
    write_file(path_, text);

    s.load();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // An int fits a double exactly, so one comparison serves both kinds of member.
        EXPECT_EQ(c.dmember != nullptr ? s.*c.dmember : double(s.*c.imember), c.expected);
    }
    EXPECT_EQ(s.window_margin_bottom, 100);
    EXPECT_EQ(s.window_margin_right, 0);
    EXPECT_EQ(s.shadow_color_r, 1.0);
    const std::vector<std::string> texts = warning_texts();
    // The total rules out extra warnings, such as one for a value at the end of its range; the
    // count by prefix below then ties one warning to each row.
    ASSERT_EQ(texts.size(), std::size(cases));
    for (const auto& c : cases) {
        const std::string prefix =
            std::string("Setting ") + c.group + "/" + c.key + "=" + c.value + " is outside ";
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }),
                  1)
            << prefix;
    }
    // The limits apply in memory only; the file keeps the numbers the user typed.
    EXPECT_EQ(vxtest::read_file(path_), text);
}

// Whatever stands at the settings path and cannot be read as a regular file is
// reported and left exactly as it is, also by later saves; a FIFO must not
// block start-up waiting for a writer.
TEST_F(SettingsTest, UnreadableFilesAreReportedAndNeverOverwritten) {
    // Each row puts an obstacle at a path and later checks that it is still the same thing. An
    // assertion that fails inside make leaves just that lambda.
    const struct {
        const char* name;
        void (*make)(const std::string& path);
        bool (*intact)(const std::string& path);
    } cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         [](const std::string& p) {
             struct stat st;
             // lstat looks at the path itself and does not open it, so the check cannot block on
             // the FIFO.
             return lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
        {"folder", [](const std::string& p) { ASSERT_EQ(g_mkdir(p.c_str(), 0755), 0); },
         [](const std::string& p) { return is_dir(p); }},
        // Reading the process's own memory file at offset 0 fails with EIO.
        {"input_output_error",
         [](const std::string& p) { ASSERT_EQ(symlink("/proc/self/mem", p.c_str()), 0); },
         [](const std::string& p) {
             // Reads the link's own text without following it, so a link replaced by a regular
             // file gives null and fails.
             g_autofree char* target = g_file_read_link(p.c_str(), nullptr);
             return target != nullptr && std::string(target) == "/proc/self/mem";
         }},
        {"link_loop", [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); },
         [](const std::string& p) {
             g_autofree char* target = g_file_read_link(p.c_str(), nullptr);
             return target != nullptr && std::string(target) == p;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings& s = scratch();
        vxtest::reset_settings();
        // Each row has its own path, so what the earlier rows leave behind is not in the way.
        s.settings_file_path = dir_ + "/" + c.name + ".ini";
        c.make(s.settings_file_path);
        g_warnings.clear();

        alarm(20);  // a blocking open ends the test instead of hanging it
        s.load();
        // Cancels the pending signal, which would otherwise end the process during a later step.
        alarm(0);

        std::vector<std::string> texts = warning_texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Cannot read the settings file ", 0), 0u) << texts[0];
        EXPECT_EQ(s.delay_ms, 120);

        s.pen_color_g = 0.5;  // the annotation window saves after picking a colour
        std::string error;
        // The refusal must carry over from the failed load: a save here would replace the user's
        // file with little more than defaults.
        EXPECT_FALSE(s.save(&error));
        EXPECT_NE(error.find(" could not be read at start"), std::string::npos) << error;
        EXPECT_TRUE(c.intact(s.settings_file_path));
        // Moving aside is for files that were read but do not parse, not for those that could not
        // be read.
        EXPECT_FALSE(g_file_test((s.settings_file_path + ".bad").c_str(), G_FILE_TEST_EXISTS));
    }
}

// A link at the settings path stays a link: the file it points to is read and
// replaced, in its own folder; a dangling link is a missing file whose target
// is created.
TEST_F(SettingsTest, SymbolicLinksAreReadAndWrittenThroughAtTheirTarget) {
    // The targets get a folder apart from the links, so the listing at the end can show a
    // temporary file left beside them.
    const std::string store = dir_ + "/store";
    ASSERT_EQ(g_mkdir(store.c_str(), 0755), 0);
    const struct {
        const char* name;
        // A relative text is resolved from the folder that holds the link, so store/b.ini means
        // the one under dir_. The chain row goes from path_ to chain-link and from there to c.ini.
        std::string link_text;  // what the link at path_ holds
        std::string target;     // where the file really lives
        bool exists;
    } cases[] = {
        {"absolute", store + "/a.ini", store + "/a.ini", true},
        {"relative", "store/b.ini", store + "/b.ini", true},
        {"chain", "chain-link", store + "/c.ini", true},
        {"dangling", store + "/d.ini", store + "/d.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings& s = scratch();
        vxtest::reset_settings();
        s.settings_file_path = path_;
        // Removes the previous turn's links and not their targets; symlink() fails if the name is
        // still taken. On the first turn there is nothing to remove, so the result is ignored.
        g_remove(path_.c_str());
        g_remove((dir_ + "/chain-link").c_str());
        ASSERT_EQ(symlink(c.link_text.c_str(), path_.c_str()), 0);
        if (std::string(c.name) == "chain") {
            ASSERT_EQ(symlink(c.target.c_str(), (dir_ + "/chain-link").c_str()), 0);
        }
        if (c.exists)
            write_file(c.target, "[General]\ndelay_ms=444\n");

        s.load();
        EXPECT_EQ(s.delay_ms, c.exists ? 444 : 120);
        if (!c.exists) {
            EXPECT_EQ(vxtest::read_file(c.target), defaults_text(s.save_directory));
        }

        s.delay_ms = 555;
        EXPECT_TRUE(s.save());

        EXPECT_TRUE(g_file_test(path_.c_str(), G_FILE_TEST_IS_SYMLINK));
        g_autofree char* link_text = g_file_read_link(path_.c_str(), nullptr);
        // The link text is null if the path is no longer a link, and a std::string must not be
        // built from null.
        EXPECT_EQ(std::string(link_text != nullptr ? link_text : ""), c.link_text);
        EXPECT_NE(vxtest::read_file(c.target).find("delay_ms=555\n"), std::string::npos);
    }
    // Nothing but the targets in their folder: the temporary files were renamed there.
    std::vector<std::string> names;
    g_autoptr(GDir) folder = g_dir_open(store.c_str(), 0, nullptr);
    // GLib owns the returned name and may reuse it at the next read, so it is copied into the
    // list.
    while (const char* name = g_dir_read_name(folder))
        names.push_back(name);
    // A folder is listed in no particular order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"a.ini", "b.ini", "c.ini", "d.ini"}));
    EXPECT_TRUE(warning_texts().empty());
}

TEST_F(SettingsTest, SeveralMegabyteKeyFileLoadsAndIsKept) {
    Settings& s = scratch();
    std::string file =
        "[General]\ndelay_ms=333\n[Text]\nfont_name=" + std::string(1 << 20, 'F') + "\n[Padding]\n";
    for (int i = 0; i < 300000; ++i)
        file += "key" + std::to_string(i) + "=value\n";
    // Guards the point of the test: the font name adds 1,048,576 bytes and the numbered keys about
    // 4.7 million, well above the 4,194,304 asked for.
    ASSERT_GT(file.size(), 4u << 20);
    write_file(path_, file);

    s.load();

    EXPECT_EQ(s.delay_ms, 333);
    EXPECT_EQ(s.font_name.size(), 1u << 20);
    // Comparing sizes makes a failure print two numbers instead of megabytes of text.
    EXPECT_EQ(vxtest::read_file(path_).size(), file.size());
}

TEST_F(SettingsTest, ConfigurationFolderThatIsAPlainFileWarnsAndWritesNothing) {
    // Uses the real location: the folder save() creates is the home folder's.
    ASSERT_EQ(g_mkdir_with_parents((home_ + "/.config").c_str(), 0755), 0);
    // The file goes first because g_rmdir removes only an empty folder. Either may be absent, so
    // the results are ignored.
    g_remove((config_dir() + "/settings.ini").c_str());
    g_rmdir(config_dir().c_str());
    write_file(config_dir(), "not a folder");

    settings().delay_ms = 42;
    settings().load();  // no readable file, so it tries to write one
    // The new path lies in a good folder, yet save() still tries to create the one under the home
    // folder and must give up before writing here.
    settings().settings_file_path = path_;
    settings().save();

    // The same text is expected twice, once from load() trying to write a file and once from
    // save().
    const std::string expected =
        "Failed to create the settings directory: " + config_dir() + ": " + g_strerror(ENOTDIR);
    EXPECT_EQ(warning_texts(), std::vector<std::string>({expected, expected}));
    EXPECT_EQ(vxtest::read_file(path_), "<missing>");
    EXPECT_EQ(vxtest::read_file(config_dir()), "not a folder");
    // With no file to read, load() keeps the current values; the fallback to 120 applies to a file
    // that lacks the key.
    EXPECT_EQ(settings().delay_ms, 42);

    // The home folder is shared by the whole suite, so a real folder is put back for the cases
    // that follow.
    g_remove(config_dir().c_str());
    ASSERT_EQ(g_mkdir(config_dir().c_str(), 0755), 0);
}

// Runs `body` in a child process as a user that permission bits apply to (root
// reads and writes through them); the child's exit code is the body's.
#define AS_UNPRIVILEGED(prepare_as_user, body, matcher)                                         \
    EXPECT_EXIT(                                                                                \
        {                                                                                       \
            if (geteuid() == 0) {                                                               \
                if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) \
                    _exit(3);                                                                   \
            } else if (!(prepare_as_user)) {                                                    \
                _exit(3);                                                                       \
            }                                                                                   \
            body;                                                                               \
        },                                                                                      \
        ::testing::ExitedWithCode(0), matcher)

// The file does not parse and its folder denies writing, so it can neither be
// moved aside nor replaced: it is kept, and so are later saves from it.
TEST_F(SettingsTest, DamagedFileThatCannotBeMovedAsideIsLeftAlone) {
    // The child loads and saves on its own copy of the store and prints its warnings for the
    // matcher to read. Two are expected, one from load() and one from save(). Exit code 4 means a
    // check failed, 3 that the user or folder could not be prepared.
    Settings& s = scratch();
    write_file(path_, "damaged\n");
    AS_UNPRIVILEGED(
        g_chmod(dir_.c_str(), 0555) == 0,
        {
            s.load();
            const bool saved = s.save();
            for (const Warning& w : g_warnings)
                std::fprintf(stderr, "[%s]\n", w.message.c_str());
            _exit(g_warnings.size() == 2 && !saved ? 0 : 4);
        },
        "\\[The settings file .*does not parse .* cannot be moved aside to .*\\.bad: "
        "Permission denied; .*\\]");
    // The mode set by the child outlives it, so write permission is given back for the clean-up at
    // the end.
    g_chmod(dir_.c_str(), 0755);
    EXPECT_EQ(vxtest::read_file(path_), "damaged\n");
    EXPECT_EQ(vxtest::read_file(path_ + ".bad"), "<missing>");
}

TEST_F(SettingsTest, FileWithoutReadPermissionIsReportedAndKept) {
    Settings& s = scratch();
    write_file(path_, "[General]\ndelay_ms=777\n");
    // Done before the child starts, so nothing is left to prepare there. Mode 0 denies reading
    // even to the file's owner, unless that is root.
    ASSERT_EQ(g_chmod(path_.c_str(), 0), 0);
    AS_UNPRIVILEGED(
        true,
        {
            s.load();
            std::string error;
            const bool saved = s.save(&error);
            for (const Warning& w : g_warnings)
                std::fprintf(stderr, "[%s]\n", w.message.c_str());
            _exit(g_warnings.size() == 2 && !saved && s.delay_ms == 120 && !error.empty() ? 0 : 4);
        },
        "\\[Cannot read the settings file .*: Permission denied; ");
    // The parent may itself be an ordinary user, who needs the read permission back to compare the
    // content.
    ASSERT_EQ(g_chmod(path_.c_str(), 0644), 0);
    EXPECT_EQ(vxtest::read_file(path_), "[General]\ndelay_ms=777\n");
}

}  // namespace
