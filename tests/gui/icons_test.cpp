// The program's symbolic icons come from the compiled-in bundle through the
// default icon theme, with no icon file installed anywhere, and GTK can draw
// every one of them in the widget's colour.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"

namespace {

// Looks up and draws the symbolic icons named here and judges them by where they are found, which
// colour they take, how much of the square they cover and how far they differ from one another.
// The suite's setup adds the resource paths to the default icon theme, an object shared by the
// whole process, before the first test runs. Two tests get their pixels from render_alpha, which
// reports its own failures and returns an empty vector. The last test takes a name outside the
// list and counts what GTK logs while showing it.
constexpr const char* kIconNames[] = {
    "vx-prev-symbolic",           "vx-next-symbolic",
    "vx-action-ocr-symbolic",     "vx-action-copy-symbolic",
    "vx-action-save-symbolic",    "vx-action-save-as-symbolic",
    "vx-delete-symbolic",         "vx-zoom-out-symbolic",
    "vx-zoom-in-symbolic",        "vx-zoom-reset-symbolic",
    "vx-drag-handle-symbolic",    "vx-pin-symbolic",
    "vx-taskbar-toggle-symbolic", "vx-menu-symbolic",
    "vx-tool-pen-symbolic",       "vx-tool-marker-symbolic",
    "vx-tool-line-symbolic",      "vx-tool-arrow-symbolic",
    "vx-tool-rectangle-symbolic", "vx-tool-filled-rectangle-symbolic",
    "vx-tool-text-symbolic",      "vx-tool-trim-symbolic",
    "vx-tool-mosaic-symbolic",    "vx-tool-blur-symbolic",
    "vx-undo-symbolic",           "vx-redo-symbolic",
    "vx-tool-rotate-symbolic",    "vx-action-settings-symbolic",
};

// The alpha channel of an icon drawn at `size` pixels in pure red, or empty
// (with a test failure) when it cannot be found or drawn.
std::vector<guint8> render_alpha(const char* name, int size, bool* only_red = nullptr) {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    // The forced size makes GTK scale the image to the asked size, so the size checks below hold
    // and two icons drawn at one size can be compared byte by byte.
    g_autoptr(GtkIconInfo) info =
        gtk_icon_theme_lookup_icon(theme, name, size, GTK_ICON_LOOKUP_FORCE_SIZE);
    if (info == nullptr) {
        ADD_FAILURE() << name << " not found";
        return {};
    }
    const GdkRGBA red = {1.0, 0.0, 0.0, 1.0};
    gboolean was_symbolic = FALSE;
    g_autoptr(GError) error = nullptr;
    // The three null colours are success, warning and error, which GTK then fills in itself; only
    // the foreground is set to red.
    g_autoptr(GdkPixbuf) pixbuf =
        gtk_icon_info_load_symbolic(info, &red, nullptr, nullptr, nullptr, &was_symbolic, &error);
    if (pixbuf == nullptr) {
        ADD_FAILURE() << name << ": " << (error ? error->message : "no image");
        return {};
    }
    EXPECT_TRUE(was_symbolic) << name;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), size) << name;
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), size) << name;
    // The loop below steps four bytes per pixel and takes the fourth as alpha, so any other layout
    // would be misread.
    if (!gdk_pixbuf_get_has_alpha(pixbuf) || gdk_pixbuf_get_n_channels(pixbuf) != 4) {
        ADD_FAILURE() << name << ": drawn without transparency";
        return {};
    }
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    // Rows may be padded, so a row starts at y * stride and not at y * w * 4.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<guint8> alpha;
    // Stays true until a solid pixel has the wrong colour. The early returns above leave the
    // caller's flag as it was, so the caller starts it at false.
    if (only_red != nullptr)
        *only_red = true;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // With a stride of 64, pixel x = 3, y = 2 starts at byte 2 * 64 + 3 * 4 = 140 and its
            // alpha is byte 143.
            const guint8* p = pixels + y * stride + x * 4;
            alpha.push_back(p[3]);
            // Antialiased edges may blend; a solid pixel must carry the colour we asked for.
            if (only_red != nullptr && p[3] >= 128 && (p[0] < 200 || p[1] > 60 || p[2] > 60))
                *only_red = false;
        }
    }
    return alpha;
}

class IconsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // What activation does to the default theme.
        add_icon_resource_paths(gtk_icon_theme_get_default());
    }
};

TEST_F(IconsTest, EveryIconIsFoundInTheCompiledBundle) {
    const std::string folder = application_resource_path() + "/icons/";
    EXPECT_EQ(folder, "/org/vellumix/Vellumix/icons/");
    for (const char* name : kIconNames) {
        SCOPED_TRACE(name);
        const std::string file = folder + name + ".svg";
        // Declared inside the loop because a GError pointer must be null before each call that may
        // set it.
        g_autoptr(GError) error = nullptr;
        EXPECT_TRUE(g_resources_get_info(file.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr,
                                         nullptr, &error))
            << (error ? error->message : "");

        for (int size : {16, 24}) {
            g_autoptr(GtkIconInfo) info =
                gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), name, size, {});
            ASSERT_NE(info, nullptr) << "at " << size << " px";
            // A resource icon reports its resource path; a file from disk would not.
            const char* found = gtk_icon_info_get_filename(info);
            EXPECT_EQ(std::string(found ? found : ""), file);
        }
    }
}

TEST_F(IconsTest, EveryIconDrawsInTheRequestedColourAt16Pixels) {
    for (const char* name : kIconNames) {
        SCOPED_TRACE(name);
        bool only_red = false;
        const std::vector<guint8> alpha = render_alpha(name, 16, &only_red);
        // A failed drawing returns no bytes, so this stops the test before the counts below are
        // judged.
        ASSERT_EQ(alpha.size(), 16u * 16u);
        int covered = 0;
        for (guint8 a : alpha)
            covered += a >= 128;
        // Neither empty nor a solid block: the drawing has a shape at toolbar size.
        EXPECT_GE(covered, 16 * 16 / 20);
        // In whole numbers the limits are 256 / 20 = 12 and 21760 / 100 = 217 solid pixels out of
        // 256.
        EXPECT_LE(covered, 16 * 16 * 85 / 100);
        EXPECT_TRUE(only_red) << "parts of the icon ignore the foreground colour";
    }
}

TEST_F(IconsTest, NoTwoIconsLookAlike) {
    std::vector<std::vector<guint8>> drawn;
    for (const char* name : kIconNames)
        drawn.push_back(render_alpha(name, 24));
    // Starting j after i compares each pair once. The drawings are in the order of kIconNames, so
    // the same indexes name the icons in the message.
    for (size_t i = 0; i < drawn.size(); ++i) {
        for (size_t j = i + 1; j < drawn.size(); ++j) {
            // Counts pixels whose alpha differs by more than 64 of 255; at least 9 of the 576
            // must. An icon that could not be drawn has no pixels to compare, so its pairs fail
            // here as well.
            int differing = 0;
            for (size_t k = 0; k < drawn[i].size() && k < drawn[j].size(); ++k)
                differing += std::abs(drawn[i][k] - drawn[j][k]) > 64;
            EXPECT_GT(differing, 8) << kIconNames[i] << " and " << kIconNames[j];
        }
    }
}

struct LogCount {
    int warnings = 0;
};

void count_log(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    ++static_cast<LogCount*>(data)->warnings;
    fprintf(stderr, "logged: %s\n", message);
}

TEST_F(IconsTest, AnUnknownNameFindsNothingAndRaisesNoError) {
    const char* unknown = "vx-no-such-icon-symbolic";
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    EXPECT_FALSE(gtk_icon_theme_has_icon(theme, unknown));
    g_autoptr(GtkIconInfo) info = gtk_icon_theme_lookup_icon(theme, unknown, 16, {});
    EXPECT_EQ(info, nullptr);

    // Shown in a window, the name just gets GTK's placeholder.
    LogCount count;
    const GLogLevelFlags levels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
    // Removing a log handler takes both its domain and its id, so the two are kept together.
    std::vector<std::pair<const char*, guint>> handlers;
    for (const char* domain :
         {static_cast<const char*>(nullptr), "Gtk", "Gdk", "GLib", "GLib-GObject", "GdkPixbuf"})
        handlers.emplace_back(domain, g_log_set_handler(domain, levels, count_log, &count));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_container_add(GTK_CONTAINER(box),
                      gtk_image_new_from_icon_name(unknown, GTK_ICON_SIZE_MENU));
    GtkToolItem* item = gtk_tool_button_new(nullptr, nullptr);
    gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(item), unknown);
    GtkWidget* toolbar = gtk_toolbar_new();
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), item, -1);
    gtk_container_add(GTK_CONTAINER(box), toolbar);
    gtk_widget_show_all(window);
    while (gtk_events_pending())
        gtk_main_iteration();
    gtk_widget_queue_draw(window);
    while (gtk_events_pending())
        gtk_main_iteration();
    gtk_widget_destroy(window);
    while (gtk_events_pending())
        gtk_main_iteration();
    // Removed only after the window is destroyed, so that messages from its teardown count too,
    // and before `count` goes out of scope, since the handlers hold its address.
    for (const auto& h : handlers)
        g_log_remove_handler(h.first, h.second);
    EXPECT_EQ(count.warnings, 0);
}

}  // namespace
