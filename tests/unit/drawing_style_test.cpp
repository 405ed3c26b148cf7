// The window's drawing style against the settings store and its key file, in
// a private home folder.
#include "editor/drawing_style.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <string>

#include "settings/settings.h"

namespace {

class DrawingStyle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/vx-drawing-style-test-XXXXXX";
        ASSERT_NE(g_mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        g_setenv("HOME", home_.c_str(), TRUE);
        defaults_ = new Settings(*Settings::instance());
        defaults_->settings_file_path = home_ + "/settings.ini";
    }

    static void TearDownTestSuite() {
        delete defaults_;
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // The store as a new process finds it after loading `text` as its file.
    static Settings& loaded_from(const std::string& text) {
        Settings& s = *Settings::instance();
        s = *defaults_;
        EXPECT_TRUE(g_file_set_contents(s.settings_file_path.c_str(), text.data(),
                                        gssize(text.size()), nullptr));
        s.load();
        return s;
    }

    static std::string home_;
    static Settings* defaults_;
};

std::string DrawingStyle::home_;
Settings* DrawingStyle::defaults_ = nullptr;

void expect_same_color(const GdkRGBA& got, const GdkRGBA& want) {
    EXPECT_DOUBLE_EQ(got.red, want.red);
    EXPECT_DOUBLE_EQ(got.green, want.green);
    EXPECT_DOUBLE_EQ(got.blue, want.blue);
    EXPECT_DOUBLE_EQ(got.alpha, want.alpha);
}

// Every Drawing key has a value of its own, so a key read into the wrong
// member, or a member written to the wrong key, shows.
const char kDrawingKeys[] =
    "[Drawing]\n"
    "line_width=11\n"
    "shadow_enabled=false\n"
    "outline_enabled=false\n"
    "shadow_offset=4.5\n"
    "shadow_color_r=0.125\n"
    "shadow_color_g=0.25\n"
    "shadow_color_b=0.375\n"
    "shadow_color_a=0.625\n"
    "outline_width=1.5\n"
    "outline_color_r=0.75\n"
    "outline_color_g=0.5\n"
    "outline_color_b=0.0625\n"
    "outline_color_a=0.875\n"
    "pen_color_r=0.3125\n"
    "pen_color_g=0.4375\n"
    "pen_color_b=0.5625\n"
    "pen_color_a=0.9375\n";

TEST_F(DrawingStyle, IsReadFromTheDrawingKeysAndWrittenBackToThem) {
    const ShapeStyle read = style_from_settings(loaded_from(kDrawingKeys));
    expect_same_color(read.color, {0.3125, 0.4375, 0.5625, 0.9375});
    EXPECT_DOUBLE_EQ(read.line_width, 11);
    EXPECT_FALSE(read.shadow_enabled);
    EXPECT_DOUBLE_EQ(read.shadow_offset, 4.5);
    expect_same_color(read.shadow_color, {0.125, 0.25, 0.375, 0.625});
    EXPECT_FALSE(read.outline_enabled);
    EXPECT_DOUBLE_EQ(read.outline_width, 1.5);
    expect_same_color(read.outline_color, {0.75, 0.5, 0.0625, 0.875});

    // Written over the defaults, saved and loaded again: the same style.
    const ShapeStyle defaults = style_from_settings(*defaults_);
    Settings& s = *Settings::instance();
    s = *defaults_;
    store_style_changes(s, defaults, read);
    ASSERT_TRUE(s.save());
    s = *defaults_;
    s.load();
    EXPECT_EQ(style_from_settings(s), read);
}

// A window writes back only what its controls changed: the members the
// settings dialog has changed since the window was built stay as the dialog
// left them.
TEST_F(DrawingStyle, WritesOnlyTheMembersThatChanged) {
    const ShapeStyle window = style_from_settings(*defaults_);
    struct Case {
        const char* name;
        void (*change)(ShapeStyle&);
    };
    const Case cases[] = {
        {"colour",
         [](ShapeStyle& st) {
             st.color = {0, 0.5, 0.25, 0.75};
         }},
        {"colour alpha only",
         [](ShapeStyle& st) {
             st.color = {1, 0, 0, 0.5};
         }},
        {"width", [](ShapeStyle& st) { st.line_width = 23; }},
        {"shadow", [](ShapeStyle& st) { st.shadow_enabled = false; }},
        {"outline", [](ShapeStyle& st) { st.outline_enabled = false; }},
        {"nothing", [](ShapeStyle&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeStyle changed = window;
        c.change(changed);

        // The store as the window found it: the change arrives.
        Settings& s = *Settings::instance();
        s = *defaults_;
        store_style_changes(s, window, changed);
        EXPECT_EQ(style_from_settings(s), changed);

        // Another writer (the settings dialog, another window) has changed
        // every key since the window took its copy: only the change lands.
        loaded_from(kDrawingKeys);
        ShapeStyle expected = style_from_settings(s);
        c.change(expected);
        store_style_changes(s, window, changed);
        EXPECT_EQ(style_from_settings(s), expected);
    }
}

}  // namespace
