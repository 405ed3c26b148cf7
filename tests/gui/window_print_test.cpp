// Printing through GTK's own print dialog: the test answers the dialog as a
// user would (the "Print to File" printer, a paper and margins, a file name,
// then the Print button) and reads the PDF back with pdftoppm.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/dialog_support.h"
#include "support/file_support.h"
#include "support/pixel_support.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

// Four flat quadrants, so that every corner of the printed image can be
// told apart: red top-left, green top-right, blue bottom-left, black
// bottom-right.
GdkPixbuf* make_quadrants(int width, int height) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    const int stride = gdk_pixbuf_get_rowstride(image);
    guchar* pixels = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            p[0] = (!right && !bottom) ? 255 : 0;
            p[1] = (right && !bottom) ? 255 : 0;
            p[2] = (!right && bottom) ? 255 : 0;
        }
    }
    return image;
}

GtkWidget* find_print_dialog() {
    return vxtest::find_mapped_toplevel("GtkPrintUnixDialog");
}

GtkWidget* find_message_dialog(std::string* text) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = tops; l != nullptr && found == nullptr; l = l->next) {
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
            found = GTK_WIDGET(l->data);
            g_autofree char* shown = nullptr;
            g_object_get(found, "text", &shown, nullptr);
            *text = shown != nullptr ? shown : "";
        }
    }
    g_list_free(tops);
    return found;
}

// What the user picks in the print dialog.
struct Answer {
    std::string output_uri;                   // empty: press Cancel instead of Print
    double margins_mm[4] = {10, 15, 20, 30};  // top, right, bottom, left
    bool settings_given = false;
    bool answered = false;
};

gboolean answer_print_dialog(gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GtkWidget* dialog = find_print_dialog();
    if (dialog == nullptr)
        return G_SOURCE_CONTINUE;
    if (answer->output_uri.empty()) {
        gtk_button_clicked(GTK_BUTTON(
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
        answer->answered = true;
        return G_SOURCE_REMOVE;
    }
    if (!answer->settings_given) {
        g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, answer->output_uri.c_str());
        g_autoptr(GtkPageSetup) setup = gtk_page_setup_new();
        g_autoptr(GtkPaperSize) a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
        gtk_page_setup_set_paper_size(setup, a4);
        gtk_page_setup_set_top_margin(setup, answer->margins_mm[0], GTK_UNIT_MM);
        gtk_page_setup_set_right_margin(setup, answer->margins_mm[1], GTK_UNIT_MM);
        gtk_page_setup_set_bottom_margin(setup, answer->margins_mm[2], GTK_UNIT_MM);
        gtk_page_setup_set_left_margin(setup, answer->margins_mm[3], GTK_UNIT_MM);
        g_object_set(dialog, "print-settings", settings, "page-setup", setup, nullptr);
        answer->settings_given = true;
    }
    // The printer list fills in asynchronously; Print once the file printer is chosen.
    GObject* printer = nullptr;
    g_object_get(dialog, "selected-printer", &printer, nullptr);
    if (printer == nullptr)
        return G_SOURCE_CONTINUE;
    g_autofree char* name = nullptr;
    g_object_get(printer, "name", &name, nullptr);
    g_object_unref(printer);
    if (g_strcmp0(name, "Print to File") != 0)
        return G_SOURCE_CONTINUE;
    gtk_button_clicked(
        GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)));
    answer->answered = true;
    return G_SOURCE_REMOVE;
}

// Renders page 1 at 72 dpi (one pixel per point); null on failure.
GdkPixbuf* render_first_page(const std::string& pdf, const std::string& folder) {
    const std::string prefix = folder + "/page";
    const char* argv[] = {"pdftoppm", "-r", "72",        "-png",         "-singlefile",
                          "-f",       "1",  pdf.c_str(), prefix.c_str(), nullptr};
    gint status = 0;
    // Quiet: it complains about every poll before the file is complete.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
        return nullptr;
    return gdk_pixbuf_new_from_file((prefix + ".png").c_str(), nullptr);
}

using vxtest::Rgb;

// The page pixel under a point given in points (one pixel each at 72 dpi).
Rgb pixel_at(GdkPixbuf* page, double x, double y) {
    return vxtest::rgb_at(page, static_cast<int>(x), static_cast<int>(y));
}

::testing::AssertionResult near(Rgb a, Rgb b) {
    return vxtest::within(a, b, 39);
}

// The box of all pixels that are not white.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box ink_box(GdkPixbuf* page) {
    Box box;
    for (int y = 0; y < gdk_pixbuf_get_height(page); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(page); ++x) {
            const Rgb c = pixel_at(page, x, y);
            if (c.r < 200 || c.g < 200 || c.b < 200) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
        }
    }
    return box;
}

class WindowPrint : public vxtest::WindowTest {
protected:
    void open(GdkPixbuf* image) { open_window(image, 100, 100); }
    // Runs the Print command with the answer given by a repeating timeout.
    void print(Answer* answer) {
        const guint source = g_timeout_add(50, answer_print_dialog, answer);
        fw->handle_print();
        if (!answer->answered)
            g_source_remove(source);
    }

    vxtest::ScratchFolder scratch{"vx-print"};
    const std::string folder = scratch.path();
};

// A4 is 595.28 x 841.89 pt; the margins leave a printable area of
// 165 x 267 mm (467.72 x 756.85 pt) from (30 mm, 10 mm) = (85.04, 28.35) pt.
TEST_F(WindowPrint, ImageFillsThePrintableAreaFromItsTopLeftCorner) {
    struct Case {
        const char* name;
        int width, height;
        double drawn_width, drawn_height;  // pt
    };
    const Case kCases[] = {
        // The width limits: 467.72 / 200 = 2.339.
        {"wide", 200, 100, 467.72, 233.86},
        // The height limits, and a small image is enlarged: 756.85 / 80 = 9.461.
        {"tall", 40, 80, 378.43, 756.85},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        open(make_quadrants(c.width, c.height));
        Answer answer;
        const std::string pdf = folder + "/" + c.name + ".pdf";
        g_autofree char* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
        answer.output_uri = uri;
        print(&answer);
        ASSERT_TRUE(answer.answered);
        g_autoptr(GdkPixbuf) page = nullptr;
        // The file printer may finish writing after the command returned.
        ASSERT_TRUE(vxtest::pump_until(
            [&] { return (page = render_first_page(pdf, folder)) != nullptr; }, 10000));
        EXPECT_NEAR(gdk_pixbuf_get_width(page), 595.28, 1);
        EXPECT_NEAR(gdk_pixbuf_get_height(page), 841.89, 1);

        const double left = 85.04;
        const double top = 28.35;
        const Box box = ink_box(page);
        EXPECT_NEAR(box.x0, left, 1.5);
        EXPECT_NEAR(box.y0, top, 1.5);
        EXPECT_NEAR(box.x1, left + c.drawn_width, 1.5);
        EXPECT_NEAR(box.y1, top + c.drawn_height, 1.5);
        const double qx = c.drawn_width / 4;
        const double qy = c.drawn_height / 4;
        EXPECT_TRUE(near(pixel_at(page, left + qx, top + qy), {255, 0, 0}));
        EXPECT_TRUE(near(pixel_at(page, left + 3 * qx, top + qy), {0, 255, 0}));
        EXPECT_TRUE(near(pixel_at(page, left + qx, top + 3 * qy), {0, 0, 255}));
        EXPECT_TRUE(near(pixel_at(page, left + 3 * qx, top + 3 * qy), {0, 0, 0}));
        fw->handle_close();
        fw = nullptr;
    }
}

// The print system's reason reaches the user in an error dialog, which
// the user dismisses with OK.
TEST_F(WindowPrint, PrintErrorIsShownWithItsReason) {
    open(make_quadrants(60, 40));
    Answer answer;
    answer.output_uri = "file://" + folder + "/missing-folder/page.pdf";
    struct Seen {
        bool found = false;
        std::string text;
    } seen;
    const guint watch = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            GtkWidget* dialog = find_message_dialog(&s->text);
            if (dialog == nullptr)
                return G_SOURCE_CONTINUE;
            s->found = true;
            gtk_button_clicked(GTK_BUTTON(
                gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)));
            return G_SOURCE_REMOVE;
        },
        &seen);
    print(&answer);
    if (!seen.found)
        g_source_remove(watch);
    ASSERT_TRUE(answer.answered);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text.rfind("Failed to print:\n", 0), 0u) << seen.text;
    EXPECT_NE(seen.text.find("missing-folder/page.pdf"), std::string::npos) << seen.text;
    std::string text;
    EXPECT_EQ(find_message_dialog(&text), nullptr) << "not destroyed";
    EXPECT_NE(fw->window, nullptr);
}

TEST_F(WindowPrint, CancelledDialogPrintsNothing) {
    open(make_quadrants(60, 40));
    Answer answer;  // no output: Cancel
    print(&answer);
    ASSERT_TRUE(answer.answered);
    std::string text;
    vxtest::pump_for(200);
    EXPECT_EQ(find_message_dialog(&text), nullptr) << text;
    EXPECT_EQ(find_print_dialog(), nullptr);
}

}  // namespace
