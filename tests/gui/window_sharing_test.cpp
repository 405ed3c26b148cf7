// Copy and the About dialog on real windows: what another process reads
// from the CLIPBOARD selection, the Copy button's pause, and the dialog as
// it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.h"
#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/pixel_support.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

// Runs a command while this process keeps serving its own selections, and
// returns what it wrote to standard output; empty on failure.
std::string run_serving(const std::vector<const char*>& command) {
    std::vector<const char*> argv = command;
    argv.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GSubprocess) process =
        g_subprocess_newv(argv.data(),
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          &error);
    if (process == nullptr)
        return {};
    struct Result {
        bool done = false;
        GBytes* out = nullptr;
    } result;
    g_subprocess_communicate_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            g_subprocess_communicate_finish(G_SUBPROCESS(source), res, &r->out, nullptr, nullptr);
            r->done = true;
        },
        &result);
    if (!vxtest::pump_until([&] { return result.done; }, 10000)) {
        g_subprocess_force_exit(process);
        vxtest::pump_until([&] { return result.done; }, 2000);
    }
    std::string out;
    if (result.out != nullptr) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(result.out, &size));
        if (g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0)
            out.assign(data, size);
        g_bytes_unref(result.out);
    }
    return out;
}

// The clipboard's PNG as another program sees it; null when there is none.
GdkPixbuf* read_clipboard_png() {
    const std::string png =
        run_serving({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
    if (png.empty())
        return nullptr;
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                 nullptr) ||
        !gdk_pixbuf_loader_close(loader, nullptr))
        return nullptr;
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    return image != nullptr ? GDK_PIXBUF(g_object_ref(image)) : nullptr;
}

// With `shown_only` false, hidden windows that still exist count too.
template <typename T>
T* find_toplevel(GType type, bool shown_only = true) {
    GList* tops = gtk_window_list_toplevels();
    T* found = nullptr;
    for (GList* l = tops; l != nullptr && found == nullptr; l = l->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) &&
            (!shown_only || gtk_widget_get_visible(GTK_WIDGET(l->data))))
            found = static_cast<T*>(l->data);
    }
    g_list_free(tops);
    return found;
}

class WindowSharing : public vxtest::WindowTest {
protected:
    void open(bool with_image) {
        open_window(with_image ? vxtest::make_image(160, 90) : nullptr, 200, 200);
    }
    bool copy_sensitive() const { return gtk_widget_get_sensitive(fw->copy_button); }
};

// The shown entry, not the first one: after a rotation and a drawn entry
// the clipboard must hold what the window shows.
TEST_F(WindowSharing, CopyPutsTheShownImageOnTheClipboard) {
    open(true);
    fw->handle_rotate();
    fw->push_history(GObjectPtr<GdkPixbuf>(vxtest::make_image(33, 77)));
    fw->handle_undo();
    ASSERT_EQ(gdk_pixbuf_get_width(fw->shown_image()), 90);

    fw->handle_copy();
    g_autoptr(GdkPixbuf) pasted = read_clipboard_png();
    ASSERT_NE(pasted, nullptr);
    EXPECT_TRUE(vxtest::same_pixels(pasted, fw->shown_image()));
}

// Clicking the Copy button pauses it; Ctrl+C during the pause restarts it:
// the button comes back 1.5 s after the second copy, not after the first.
TEST_F(WindowSharing, CopyButtonPausesAfterTheLatestCopy) {
    open(true);
    gtk_window_present(fw->window);
    ASSERT_TRUE(vxtest::pump_until([&] { return gtk_window_is_active(fw->window); }));
    ASSERT_TRUE(copy_sensitive());
    int x = 0, y = 0;
    ASSERT_TRUE(vxtest::root_origin(fw->copy_button, &x, &y));
    x += gtk_widget_get_allocated_width(fw->copy_button) / 2;
    y += gtk_widget_get_allocated_height(fw->copy_button) / 2;
    ASSERT_EQ(run_serving({"xdotool", "mousemove", std::to_string(x).c_str(),
                           std::to_string(y).c_str(), "click", "1"}),
              "");
    ASSERT_TRUE(vxtest::pump_until([&] { return !copy_sensitive(); }));
    vxtest::pump_for(700);
    const guint first = fw->copy_feedback_timeout_id;
    ASSERT_TRUE(vxtest::xtest_key("ctrl+c"));
    ASSERT_TRUE(vxtest::pump_until([&] { return fw->copy_feedback_timeout_id != first; }));
    const gint64 second = g_get_monotonic_time();
    ASSERT_TRUE(vxtest::pump_until([&] { return copy_sensitive(); }, 5000));
    // Seen a little after the copy, so a little under 1.5 s from here.
    EXPECT_GE(g_get_monotonic_time() - second, 1400 * 1000);
    EXPECT_EQ(fw->copy_feedback_timeout_id, 0u);
}

TEST_F(WindowSharing, CopyWithoutAnImageLeavesTheClipboardAlone) {
    open(false);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "before", -1);
    fw->handle_copy();
    EXPECT_TRUE(copy_sensitive());
    EXPECT_EQ(fw->copy_feedback_timeout_id, 0u);
    EXPECT_EQ(run_serving({"xclip", "-selection", "clipboard", "-o"}), "before");
}

// Answers the About dialog once it is up: records what it shows, then
// closes it with Escape as a user would.
struct AboutSeen {
    bool found = false;
    std::string program, version, comments, website, copyright, licence, author;
    int authors = 0;
    GtkLicense licence_type = GTK_LICENSE_UNKNOWN;
    int logo_size = 0;
    std::string logo_icon;
    bool modal = false;
    GtkWindow* parent = nullptr;
};

gboolean answer_about(gpointer data) {
    auto* seen = static_cast<AboutSeen*>(data);
    auto* about = find_toplevel<GtkAboutDialog>(GTK_TYPE_ABOUT_DIALOG);
    if (about == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(about)))
        return G_SOURCE_CONTINUE;
    seen->found = true;
    auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
    seen->program = text(gtk_about_dialog_get_program_name(about));
    seen->version = text(gtk_about_dialog_get_version(about));
    seen->comments = text(gtk_about_dialog_get_comments(about));
    seen->website = text(gtk_about_dialog_get_website(about));
    seen->copyright = text(gtk_about_dialog_get_copyright(about));
    seen->licence = text(gtk_about_dialog_get_license(about));
    seen->licence_type = gtk_about_dialog_get_license_type(about);
    const gchar* const* authors = gtk_about_dialog_get_authors(about);
    for (; authors != nullptr && authors[seen->authors] != nullptr; ++seen->authors)
        seen->author = authors[seen->authors];
    if (GdkPixbuf* logo = gtk_about_dialog_get_logo(about))
        seen->logo_size = gdk_pixbuf_get_width(logo);
    seen->logo_icon = text(gtk_about_dialog_get_logo_icon_name(about));
    seen->modal = gtk_window_get_modal(GTK_WINDOW(about));
    seen->parent = gtk_window_get_transient_for(GTK_WINDOW(about));
    vxtest::pump_until([&] { return gtk_window_is_active(GTK_WINDOW(about)); });
    vxtest::xtest_key("Escape");
    return G_SOURCE_REMOVE;
}

// With and without the program's icon in the theme: the logo is the icon at
// 64 pixels, or absent.
TEST_F(WindowSharing, AboutDialogShowsTheProgramAndIsGoneAfterwards) {
    open(false);
    for (bool with_icon : {false, true}) {
        SCOPED_TRACE(with_icon ? "icon installed" : "no icon");
        if (with_icon)
            gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(),
                                              VELLUMIX_SOURCE_DIR "/data");
        AboutSeen seen;
        const guint source = g_timeout_add(20, answer_about, &seen);
        fw->handle_about();
        if (!seen.found)
            g_source_remove(source);
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.program, "Vellumix");
        EXPECT_EQ(seen.version, "0.6.2");
        EXPECT_EQ(seen.comments, "A simple screenshot capture and annotation tool for Linux.");
        EXPECT_EQ(seen.website, VELLUMIX_WEBSITE);
        EXPECT_FALSE(seen.copyright.empty());
        EXPECT_EQ(seen.copyright.find('\n'), std::string::npos);
        EXPECT_FALSE(seen.licence.empty());
        EXPECT_EQ(seen.licence_type, GTK_LICENSE_CUSTOM);
        EXPECT_EQ(seen.authors, 1);
        EXPECT_FALSE(seen.author.empty());
        EXPECT_EQ(seen.logo_size, with_icon ? 64 : 0);
        EXPECT_EQ(seen.logo_icon, "");  // not even a stand-in picture
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.parent, fw->window);
        EXPECT_EQ(find_toplevel<GtkAboutDialog>(GTK_TYPE_ABOUT_DIALOG, false), nullptr);
    }
}

}  // namespace
