// The text tool's entry dialog, answered from a timeout while it runs, and
// the text commit that uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

// What to do with the next "Text" dialog, and what was seen in it.
struct DialogAnswer {
    // Ok and Cancel click the buttons of responses 1 and 0, EnterInEntry activates the text entry,
    // and Close asks the window to close without touching a button.
    enum class How { Ok, Cancel, EnterInEntry, Close };
    How how = How::Ok;
    const char* text = "";
    const char* font = nullptr;  // null: leave the font button alone

    // Filled in by answer_dialog before it changes or ends the dialog. If seen is still false
    // after the dialog has returned, the timeout never found it and the fields below hold only
    // their defaults.
    bool seen = false;
    // The font button's font as the dialog opened with it, read before the font field above
    // replaces it.
    std::string preset;
    std::string ok_label;
    std::string cancel_label;
    bool modal = false;
    // Borrowed, for comparing with the parent only.
    GtkWindow* transient_for = nullptr;
};

// Walks the widget tree depth first and writes each match through the pointers, so a later match
// replaces an earlier one. Both targets must start as null, because a widget that is not found
// leaves its target untouched.
void find_children(GtkWidget* widget, GtkWidget** entry, GtkWidget** font_button) {
    if (GTK_IS_ENTRY(widget))
        *entry = widget;
    if (GTK_IS_FONT_BUTTON(widget))
        *font_button = widget;
    // A font button is a container too; stopping there keeps its inner widgets out of the search.
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_FONT_BUTTON(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l != nullptr; l = l->next)
            find_children(GTK_WIDGET(l->data), entry, font_button);
        // The list belongs to the caller, the widgets in it do not, so only the list is freed.
        g_list_free(children);
    }
}

std::string button_label(GtkDialog* dialog, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    if (button == nullptr || !GTK_IS_BUTTON(button))
        return "<none>";
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    return label != nullptr ? label : "";
}

// Runs every 20 ms from the main loop that the open dialog keeps going. It asks to be called again
// until a visible dialog titled "Text" exists, then answers that one and removes itself, so one
// armed answer serves one dialog.
gboolean answer_dialog(gpointer data) {
    auto* a = static_cast<DialogAnswer*>(data);
    GtkWidget* dialog = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        // The dialog may exist before it is shown, so an invisible one is left for the next tick.
        // g_strcmp0 also accepts windows without a title.
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
            g_strcmp0(gtk_window_get_title(w), "Text") == 0)
            dialog = GTK_WIDGET(w);
    }
    g_list_free(tops);
    if (dialog == nullptr)
        return G_SOURCE_CONTINUE;

    // Everything is read before the answer is given, since the answer can end the dialog and its
    // widgets with it. The labels are copied into strings for the same reason.
    a->seen = true;
    a->ok_label = button_label(GTK_DIALOG(dialog), 1);
    a->cancel_label = button_label(GTK_DIALOG(dialog), 0);
    a->modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    a->transient_for = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    GtkWidget* entry = nullptr;
    GtkWidget* font_button = nullptr;
    find_children(gtk_dialog_get_content_area(GTK_DIALOG(dialog)), &entry, &font_button);
    EXPECT_NE(entry, nullptr);
    EXPECT_NE(font_button, nullptr);
    // Without both widgets no answer can be typed. Response 0 ends the dialog at once, so the two
    // failed expectations are reported without waiting for the watchdog.
    if (entry == nullptr || font_button == nullptr) {
        gtk_dialog_response(GTK_DIALOG(dialog), 0);
        return G_SOURCE_REMOVE;
    }
    g_autofree char* preset = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(font_button));
    a->preset = preset != nullptr ? preset : "<null>";
    // Text and font are set whatever the answer will be. This way Cancel and Close have edited
    // contents to discard, and the tests can see that none of them leaks out.
    gtk_entry_set_text(GTK_ENTRY(entry), a->text);
    if (a->font != nullptr)
        gtk_font_chooser_set_font(GTK_FONT_CHOOSER(font_button), a->font);
    switch (a->how) {
        case DialogAnswer::How::Ok:
            gtk_button_clicked(
                GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1)));
            break;
        case DialogAnswer::How::Cancel:
            gtk_button_clicked(
                GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0)));
            break;
        case DialogAnswer::How::EnterInEntry:
            // Activating the entry emits the signal that the Enter key emits there; whether that
            // ends the dialog as OK is up to the dialog, and this is what EnterInTheEntryIsOk
            // tests.
            gtk_widget_activate(entry);
            break;
        case DialogAnswer::How::Close:
            // Goes the way of the title bar's close button, so the dialog ends without the 0 or 1
            // of its own buttons.
            gtk_window_close(GTK_WINDOW(dialog));
            break;
    }
    return G_SOURCE_REMOVE;
}

// Fires once, 5 seconds after it was armed, and only if nobody removed it before. It does not look
// at visibility as answer_dialog does, so every dialog titled "Text" gets response 0.
gboolean cancel_text_dialogs(gpointer) {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
        if (GTK_IS_DIALOG(l->data) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Text") == 0) {
            ADD_FAILURE() << "the dialog did not end as answered";
            gtk_dialog_response(GTK_DIALOG(l->data), 0);
        }
    }
    g_list_free(tops);
    return G_SOURCE_REMOVE;
}

// Answers the next dialog while it runs; a watchdog cancels a dialog that the
// answer did not end, so a broken dialog fails the test instead of hanging.
// Remove the returned watchdog once the dialog has returned.
guint answer_next_dialog(DialogAnswer* answer) {
    // The source keeps the bare pointer, so the answer must stay alive until the dialog has been
    // answered. Its id is not returned because the source ends itself then.
    g_timeout_add(20, answer_dialog, answer);
    return g_timeout_add(5000, cancel_text_dialogs, nullptr);
}

// Gives each test a shown parent window, which the dialog is expected to be transient for.
class TextDialog : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_widget_show(GTK_WIDGET(parent_));
    }
    void TearDown() override { gtk_widget_destroy(GTK_WIDGET(parent_)); }

    // Arms the answer first, because the dialog call blocks until the dialog has ended. The caller
    // owns the returned text and must free it; it is null when the dialog was cancelled or closed.
    char* run(DialogAnswer* answer, double* size, char** family) {
        const guint watchdog = answer_next_dialog(answer);
        char* text = FloatingWindow::show_text_input_dialog(parent_, size, family);
        // Left in place, the watchdog would still be pending and could cancel the dialog of a
        // later test.
        g_source_remove(watchdog);
        EXPECT_TRUE(answer->seen);
        return text;
    }

    GtkWindow* parent_ = nullptr;
};

// No font is chosen here, so size 24 and "Sans" travel into the button as "Sans 24" and back again
// unchanged.
TEST_F(TextDialog, LooksAsSpecifiedAndReturnsTextAndFont) {
    DialogAnswer answer;
    answer.text = "Hello, wörld";
    double size = 24.0;
    char* family = g_strdup("Sans");
    g_autofree char* text = run(&answer, &size, &family);
    EXPECT_EQ(answer.preset, "Sans 24");
    EXPECT_EQ(answer.ok_label, "OK");
    EXPECT_EQ(answer.cancel_label, "Cancel");
    EXPECT_TRUE(answer.modal);
    EXPECT_EQ(answer.transient_for, parent_);
    EXPECT_STREQ(text, "Hello, wörld");
    EXPECT_DOUBLE_EQ(size, 24.0);
    EXPECT_STREQ(family, "Sans");
    g_free(family);
}

// The size comes back from the button and not from the argument: 16.9 is preset as "Sans 16" and
// returned as 16.0 even though nobody touched the font. A null family is replaced by an allocated
// "Sans", which the caller then frees.
TEST_F(TextDialog, PresetWithoutAFamilyIsSansAndTheTruncatedSize) {
    DialogAnswer answer;
    double size = 16.9;
    char* family = nullptr;
    g_free(run(&answer, &size, &family));
    EXPECT_EQ(answer.preset, "Sans 16");
    EXPECT_DOUBLE_EQ(size, 16.0);
    EXPECT_STREQ(family, "Sans");
    g_free(family);

    // No family variable at all.
    DialogAnswer second;
    second.font = "Serif 30";
    size = 12.0;
    // The family argument itself may be null; the chosen size 30 is still reported.
    g_free(run(&second, &size, nullptr));
    EXPECT_EQ(second.preset, "Sans 12");
    EXPECT_DOUBLE_EQ(size, 30.0);
}

TEST_F(TextDialog, AFamilyWhoseNameEndsLikeAStyleComesBackAsItWas) {
    // Installed families of these names exist (fontconfig lists "DejaVu Serif
    // Condensed" beside "DejaVu Serif"); read back from a plain "family size"
    // name, the last word would become a style and the family another one.
    for (const char* name : {"DejaVu Serif Condensed", "DejaVu Sans Light", "Sans"}) {
        DialogAnswer answer;
        answer.text = "x";
        double size = 24.0;
        char* family = g_strdup(name);
        g_free(run(&answer, &size, &family));
        EXPECT_STREQ(family, name) << answer.preset;
        EXPECT_DOUBLE_EQ(size, 24.0) << name;
        g_free(family);
    }
}

// Both starting values differ from the choice, so the result must come from "Serif Bold 18":
// family "Serif", size 18, and "Bold" is dropped.
TEST_F(TextDialog, ChosenFontGivesFamilyAndSizeButNoWeight) {
    DialogAnswer answer;
    answer.text = "x";
    answer.font = "Serif Bold 18";
    double size = 24.0;
    char* family = g_strdup("Sans");
    g_autofree char* text = run(&answer, &size, &family);
    EXPECT_STREQ(text, "x");
    EXPECT_DOUBLE_EQ(size, 18.0);
    EXPECT_STREQ(family, "Serif");
    g_free(family);
}

TEST_F(TextDialog, EnterInTheEntryIsOk) {
    DialogAnswer answer;
    answer.how = DialogAnswer::How::EnterInEntry;
    answer.text = "typed";
    answer.font = "Monospace 11";
    double size = 24.0;
    char* family = nullptr;
    g_autofree char* text = run(&answer, &size, &family);
    EXPECT_STREQ(text, "typed");
    EXPECT_DOUBLE_EQ(size, 11.0);
    EXPECT_STREQ(family, "Monospace");
    g_free(family);
}

TEST_F(TextDialog, CancelOrCloseLeaveEverythingAsItWas) {
    for (auto how : {DialogAnswer::How::Cancel, DialogAnswer::How::Close}) {
        DialogAnswer answer;
        answer.how = how;
        answer.text = "discarded";
        answer.font = "Serif Bold 18";
        double size = 24.0;
        char* family = g_strdup("Sans");
        // Kept to compare addresses. An equal string at another address would mean that the family
        // had been freed and replaced, although the dialog was cancelled.
        char* original = family;
        char* text = run(&answer, &size, &family);
        EXPECT_EQ(text, nullptr);
        EXPECT_DOUBLE_EQ(size, 24.0);
        EXPECT_EQ(family, original);
        EXPECT_STREQ(family, "Sans");
        g_free(family);
        g_free(text);
    }
}

// Null means cancelled and "" means OK with nothing typed, so callers have to check for both.
TEST_F(TextDialog, EmptyTextIsEmptyNotNull) {
    DialogAnswer answer;
    answer.font = "Sans 20";
    double size = 24.0;
    char* family = nullptr;
    g_autofree char* text = run(&answer, &size, &family);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_DOUBLE_EQ(size, 20.0);  // updated all the same; the caller drops it
    g_free(family);
}

TEST_F(TextDialog, AFontNameWithoutAUsableSizeChangesNothing) {
    // The font button hands such names back as they are; Pango reads them
    // as a family without a size, which would draw the text at size 0.
    for (const char* font : {"Serif", "no such font at all", "", "Sans 0"}) {
        DialogAnswer answer;
        answer.text = "kept";
        answer.font = font;
        double size = 24.0;
        char* family = g_strdup("Sans");
        g_autofree char* text = run(&answer, &size, &family);
        EXPECT_STREQ(text, "kept") << font;
        EXPECT_DOUBLE_EQ(size, 24.0) << font;
        EXPECT_STREQ(family, "Sans") << font;
        g_free(family);
    }
}

// --- the text commit through a real window

class TextCommit : public vxtest::DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Opaque white without an alpha channel, so every darker or coloured pixel found later was
        // drawn by the commit.
        GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 300, 150);
        gdk_pixbuf_fill(image, 0xffffffff);
        fw_ = new FloatingWindow(nullptr, image, 0, 0);  // owned by its window
        g_object_unref(image);
        fw_->handle_tool_change(FloatingWindow::Tool::Text);
    }

    // Calls the handlers directly with an event that has only type, button and position set. The
    // dialog runs inside these calls, so an answer must be armed before click(), and click()
    // returns after the dialog has ended. Positions are in the drawing area, not in the image.
    void click(double x, double y) {
        GdkEventButton event = {};
        event.type = GDK_BUTTON_PRESS;
        event.button = 1;
        event.x = x;
        event.y = y;
        FloatingWindow::on_drawing_area_button_press(fw_->drawing_area, &event, fw_);
        event.type = GDK_BUTTON_RELEASE;
        FloatingWindow::on_drawing_area_button_release(fw_->drawing_area, &event, fw_);
    }
};

TEST_F(TextCommit, CancelledOrEmptyTextAddsNothingAndSavesNothing) {
    Settings* s = Settings::instance();
    // Size 0 and an empty name stand for "nothing saved yet", which makes the dialog open with the
    // default font.
    s->font_size = 0;
    s->font_name = "";
    for (auto how : {DialogAnswer::How::Cancel, DialogAnswer::How::Ok}) {
        DialogAnswer answer;
        answer.how = how;
        // The OK round needs the empty text to be refused, while the Cancel round types real text
        // that must be dropped. Both choose "Serif 40", so a font saved by mistake would show in
        // the settings.
        answer.text = how == DialogAnswer::How::Ok ? "" : "not wanted";
        answer.font = "Serif 40";
        const guint watchdog = answer_next_dialog(&answer);
        click(30, 100);
        g_source_remove(watchdog);
        EXPECT_TRUE(answer.seen);
        EXPECT_EQ(answer.preset, "Sans 16");  // 2 x line_width
        // The one entry is the image the window was opened with.
        EXPECT_EQ(fw_->history.size(), 1u);
        EXPECT_FALSE(fw_->has_unsaved_changes);
        EXPECT_EQ(s->font_name, "");
        EXPECT_EQ(s->font_size, 0.0);
    }
}

// The window is wider than a small image: a press in the dark part right of
// it would place text on no pixel of the image.
TEST_F(TextCommit, TextBesideTheImageAddsNothingAndSavesNothing) {
    Settings* s = Settings::instance();
    s->font_size = 0;
    s->font_name = "";
    // The image ends at x = 300. The area has to reach past the press at x = 320, or the test
    // would not press on the dark part at all.
    ASSERT_GT(gtk_widget_get_allocated_width(fw_->drawing_area), 400);
    DialogAnswer answer;
    answer.text = "beside";
    answer.font = "Serif 40";
    const guint watchdog = answer_next_dialog(&answer);
    click(320, 100);
    g_source_remove(watchdog);
    // The dialog still opens for such a press; the text is dropped afterwards.
    EXPECT_TRUE(answer.seen);
    EXPECT_EQ(fw_->history.size(), 1u);
    EXPECT_FALSE(fw_->has_unsaved_changes);
    EXPECT_EQ(s->font_name, "");
    EXPECT_EQ(s->font_size, 0.0);
}

TEST_F(TextCommit, TextLandsWithItsBaselineAtThePressPointAndTheFontIsSaved) {
    Settings* s = Settings::instance();
    s->font_size = 24;
    s->font_name = "Sans";
    DialogAnswer answer;
    answer.text = "HH";
    answer.font = "Sans 40";
    const guint watchdog = answer_next_dialog(&answer);
    fw_->zoom_level = 2.0;
    // The press is divided by the zoom: 60 / 2 = 30 and 200 / 2 = 100. The zoom must therefore be
    // set before the click.
    click(60, 200);  // image point (30, 100)
    g_source_remove(watchdog);
    EXPECT_EQ(answer.preset, "Sans 24");
    ASSERT_EQ(fw_->history.size(), 2u);
    const GdkPixbuf* image = fw_->shown_image();
    // A count above 1 would mean that the commit kept a reference it should have given up.
    EXPECT_EQ(G_OBJECT(image)->ref_count, 1u);
    // The scan below steps 4 bytes per pixel and relies on this alpha channel.
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
    // -1 marks "no row found yet", and 1000 lies beyond the width of 300, so the first match
    // replaces it.
    int top = -1, bottom = -1, left = 1000;
    for (int y = 0; y < 150; ++y) {
        const guint8* row = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image);
        for (int x = 0; x < 300; ++x) {
            const guint8* p = row + 4 * x;
            // Accepts strong red only: white fails on green and blue, dark pixels fail on red.
            if (p[0] > 200 && p[1] < 80 && p[2] < 80) {
                if (top < 0)
                    top = y;
                bottom = y;
                left = std::min(left, x);
            }
        }
    }
    // H has no part below the baseline, so with the baseline at y = 100 the last inked row is 99.
    EXPECT_EQ(bottom, 99);
    // About 29 rows of capital height at size 40, which accepts a top between 67 and 75.
    EXPECT_NEAR(top, 100 - 29, 4);
    EXPECT_GE(left, 30);
    EXPECT_LE(left, 36);
    EXPECT_EQ(s->font_name, "Sans");
    EXPECT_DOUBLE_EQ(s->font_size, 40.0);
    g_autoptr(GKeyFile) file = g_key_file_new();
    // Reads the file back from disk, since the settings object alone would not show that the font
    // was saved.
    ASSERT_TRUE(
        g_key_file_load_from_file(file, s->settings_file_path.c_str(), G_KEY_FILE_NONE, nullptr));
    EXPECT_DOUBLE_EQ(g_key_file_get_double(file, "Text", "font_size", nullptr), 40.0);
}

// Japanese text with the default font: its glyphs, inside its box, and the
// very pixels the same text gets on a surface made for the window, with the
// screen's font options (what the drawing area paints on).
TEST_F(TextCommit, JapaneseTextCommitsAsDrawnOnTheWindow) {
    Settings* s = Settings::instance();
    s->font_size = 0;
    s->font_name = "";
    DialogAnswer answer;
    answer.text = "日本語のテキスト";
    answer.font = "Sans 28";
    const guint watchdog = answer_next_dialog(&answer);
    click(20, 100);
    g_source_remove(watchdog);
    ASSERT_EQ(fw_->history.size(), 2u);
    const GdkPixbuf* image = fw_->shown_image();

    GdkWindow* area = gtk_widget_get_window(fw_->drawing_area);
    ASSERT_NE(area, nullptr);
    // Scale 1 gives exactly 300 x 150 pixels, so this surface can be compared with the image pixel
    // by pixel.
    cairo_surface_t* surface =
        gdk_window_create_similar_image_surface(area, CAIRO_FORMAT_ARGB32, 300, 150, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    if (const cairo_font_options_t* screen = gdk_screen_get_font_options(gdk_screen_get_default()))
        cairo_font_options_merge(options, screen);
    // Set after the merge, so that it overrides the hint style coming from the screen.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    // Null family for the default font, and the same size, point and style as the commit: the
    // press at (20, 100) is the image point because the zoom is untouched.
    render_text(cr, answer.text, nullptr, 28, 20, 100, fw_->style);
    cairo_destroy(cr);
    GdkPixbuf* drawn = gdk_pixbuf_get_from_surface(surface, 0, 0, 300, 150);
    cairo_surface_destroy(surface);

    int differing = 0;
    int ink = 0;
    int outside = 0;
    for (int y = 0; y < 150; ++y) {
        const guint8* a = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image);
        const guint8* b = gdk_pixbuf_read_pixels(drawn) + y * gdk_pixbuf_get_rowstride(drawn);
        for (int x = 0; x < 300; ++x) {
            // Compares red, green and blue and leaves out the alpha byte.
            differing += memcmp(a + 4 * x, b + 4 * x, 3) != 0;
            if (a[4 * x + 1] < 128) {
                // In numbers the box runs from x = 20 to 20 + 224 + 2 = 246 and from y = 72 to
                // 109.
                ++ink;
                // Eight characters of about one em from the press point,
                // on the baseline y = 100.
                outside += x < 20 || x > 20 + 8 * 28 + 2 || y < 100 - 28 || y > 100 + 9;
            }
        }
    }
    g_object_unref(drawn);
    EXPECT_EQ(differing, 0);
    // Two blank images would pass the other two checks, so at least some 40 pixels per character
    // are demanded.
    EXPECT_GT(ink, 8 * 40);
    EXPECT_EQ(outside, 0);
}

}  // namespace
