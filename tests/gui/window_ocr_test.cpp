// The OCR command of a real annotation window on rendered text, with the
// installed language data: the result dialog answered as a user would, the
// clipboard read back by another process, and the failure dialog.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <clocale>

#include <algorithm>

#include <functional>
#include <string>

#include "app/i18n.h"
#include "app/owned.h"
#include "editor/floating_window.h"
#include "ocr/text_recognizer.h"
#include "settings/settings.h"
#include "support/text_image.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

using Tool = FloatingWindow::Tool;

// Plain ASCII, so the tests can compare the recognised text with it byte for byte.
const char kLine[] = "The quick brown fox jumps over the lazy dog";

// Finds a visible dialog among this process's toplevels; a null title matches any dialog. If
// several match, the last one in the list wins. The pointer is borrowed: only the list itself is
// freed here, not the windows in it.
GtkWindow* find_dialog(const char* title) {
    GtkWindow* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
            (title == nullptr || g_strcmp0(gtk_window_get_title(w), title) == 0))
            found = w;
    }
    g_list_free(tops);
    return found;
}

// Depth-first search that tests the widget itself before its children and stops at the first
// match. T must be the C struct that belongs to `type`, because the cast is unchecked. Returns
// null when nothing matches.
template <typename T>
T* find_child(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        return reinterpret_cast<T*>(widget);
    T* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l != nullptr && found == nullptr; l = l->next)
            found = find_child<T>(GTK_WIDGET(l->data), type);
        // GTK hands over the list but not the widgets in it, so the result stays valid after this.
        g_list_free(children);
    }
    return found;
}

// What a user does with the next dialog of a title, and what it showed.
struct Answer {
    // Null accepts a dialog of any title, which the tests of the failure dialog rely on.
    const char* title = "OCR Result";
    enum class How { Copy, Close, WindowManagerClose } how = How::Copy;
    const char* edit = nullptr;  // typed into the text view before answering

    // From here on the fields are filled in by answer_dialog. While `seen` is false its timer is
    // still running and has to be removed by whoever started it.
    bool seen = false;
    std::string shown;  // the text view's text, or the message dialog's texts
    bool modal = false;
    GtkWindow* transient_for = nullptr;
    std::string copy_label;
    std::string close_label;
    int view_width = 0;
    int view_height = 0;
    // The defaults of `wraps` and `editable` are the opposite of what the first test expects, so a
    // text view that was never found cannot pass for a correct one.
    bool wraps = true;
    bool editable = false;
};

std::string label_of(GtkDialog* dialog, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    const char* label = button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
    return label != nullptr ? label : "<none>";
}

// Timer callback that polls until the dialog is there, records what it shows and then answers it.
// It keeps its timer while waiting and ends it after answering, so the source id is no longer
// valid once `seen` is true.
gboolean answer_dialog(gpointer data) {
    auto* a = static_cast<Answer*>(data);
    GtkWindow* dialog = find_dialog(a->title);
    // A dialog counts only once it is mapped; until then the next tick tries again.
    if (dialog == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(dialog)))
        return G_SOURCE_CONTINUE;
    a->seen = true;
    a->modal = gtk_window_get_modal(dialog);
    a->transient_for = gtk_window_get_transient_for(dialog);
    a->copy_label = label_of(GTK_DIALOG(dialog), 1);
    a->close_label = label_of(GTK_DIALOG(dialog), 0);
    // The failure report is a message dialog, whose texts are properties; the result dialog keeps
    // its text in a text view. g_object_get returns copies of the strings, hence the automatic
    // frees.
    if (GTK_IS_MESSAGE_DIALOG(dialog)) {
        g_autofree char* primary = nullptr;
        g_autofree char* secondary = nullptr;
        g_object_get(dialog, "text", &primary, "secondary-text", &secondary, nullptr);
        a->shown = std::string(primary != nullptr ? primary : "") + "\n" +
                   (secondary != nullptr ? secondary : "");
    } else if (auto* view = find_child<GtkTextView>(GTK_WIDGET(dialog), GTK_TYPE_TEXT_VIEW)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        g_autofree char* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
        a->shown = text;
        a->wraps = gtk_text_view_get_wrap_mode(view) != GTK_WRAP_NONE;
        a->editable = gtk_text_view_get_editable(view);
        // The size request is read from the view's parent, so the view has to stay a direct child
        // of the widget that carries the 400 x 300 request.
        GtkWidget* scrolled = gtk_widget_get_parent(GTK_WIDGET(view));
        gtk_widget_get_size_request(scrolled, &a->view_width, &a->view_height);
        // The edit comes after `shown` was read and before the button is pressed. `shown`
        // therefore keeps the recognised text, and a Copy that took the view's current content
        // would put the edit on the clipboard.
        if (a->edit != nullptr)
            gtk_text_buffer_set_text(buffer, a->edit, -1);
    }
    switch (a->how) {
        case Answer::How::Copy:
            // Needs a dialog that has a button for response 1, so tests that expect a message
            // dialog choose Close instead.
            gtk_button_clicked(
                GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1)));
            break;
        case Answer::How::Close:
            // The two dialogs number their close buttons differently: GTK_RESPONSE_CLOSE in the
            // message dialog, 0 in the result dialog.
            gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(
                GTK_DIALOG(dialog), GTK_IS_MESSAGE_DIALOG(dialog) ? GTK_RESPONSE_CLOSE : 0)));
            break;
        case Answer::How::WindowManagerClose:
            // Takes the delete-event path, as the title bar's close button does, without pressing
            // any button of the dialog.
            gtk_window_close(dialog);
            break;
    }
    return G_SOURCE_REMOVE;
}

// Watchdog that keeps a dialog nobody answered from blocking the test run: it records a failure
// and ends each visible dialog.
gboolean end_stray_dialogs(gpointer) {
    while (GtkWindow* dialog = find_dialog(nullptr)) {
        ADD_FAILURE() << "a dialog did not end as answered: " << gtk_window_get_title(dialog);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        // A response alone leaves the dialog visible, and find_dialog would then return it again
        // without end.
        gtk_widget_hide(GTK_WIDGET(dialog));
    }
    return G_SOURCE_REMOVE;
}

// The clipboard as another process reads it.
std::string clipboard_from_xclip() {
    gchar* argv[] = {const_cast<gchar*>("xclip"), const_cast<gchar*>("-selection"),
                     const_cast<gchar*>("clipboard"), const_cast<gchar*>("-o"), nullptr};
    // DO_NOT_REAP_CHILD is required for the child watch below, which reports the exit and collects
    // the child.
    GPid pid = 0;
    gint out_fd = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                  nullptr, nullptr, &pid, nullptr, &out_fd, nullptr, nullptr))
        return "<xclip did not start>";
    bool exited = false;
    g_child_watch_add(
        pid, [](GPid, gint, gpointer done) { *static_cast<bool*>(done) = true; }, &exited);
    // We own the selection, so our main loop must run while xclip asks for it.
    std::string text;
    GIOChannel* channel = g_io_channel_unix_new(out_fd);
    g_io_channel_set_close_on_unref(channel, TRUE);
    // A null encoding passes the bytes through unconverted. Together with the non-blocking flag, a
    // read with no data ready returns at once instead of stopping the main loop that has to serve
    // xclip.
    g_io_channel_set_encoding(channel, nullptr, nullptr);
    g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
    vxtest::pump_until(
        [&] {
            // Each poll empties the pipe. With a large text xclip would otherwise block on a full
            // pipe and never exit.
            char buffer[65536];
            gsize got = 0;
            while (g_io_channel_read_chars(channel, buffer, sizeof buffer, &got, nullptr) ==
                       G_IO_STATUS_NORMAL &&
                   got > 0)
                text.append(buffer, got);
            // `exited` changes only when the main loop dispatches the child watch, not during this
            // function. On the poll that sees it true, the loop above has therefore already read
            // whatever xclip wrote before exiting.
            return exited;
        },
        10000);
    // Also closes the pipe's descriptor, as set by close_on_unref.
    g_io_channel_unref(channel);
    g_spawn_close_pid(pid);
    return exited ? text : "<xclip did not finish>";
}

// Makes this process the clipboard owner. Tests store a known text first, so that an untouched
// clipboard can be told from a copied result.
void set_clipboard(const char* text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
}

// Removes bytes, not characters. That is sound for UTF-8, where the bytes of a multi-byte
// character are never equal to an ASCII space or newline.
std::string without_spaces(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
        text.end());
    return text;
}

class WindowOcr : public vxtest::DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        Settings::instance()->ocr_language = "eng";
    }

    // Takes over the caller's reference to the image, so the window must hold its own. Null opens
    // a window without an image.
    FloatingWindow* open(GdkPixbuf* image) {
        fw_ = new FloatingWindow(nullptr, image, 0, 0);
        if (image != nullptr)
            g_object_unref(image);
        fw_->show();
        // Later drags are computed from the window's position on the screen, so it has to be
        // settled first.
        EXPECT_TRUE(vxtest::wait_until_placed(fw_->window));
        return fw_;
    }

    // Runs the OCR command with `answer` given to the dialog it opens.
    void run_ocr(Answer* answer) {
        // Both timers must exist before the command starts, since they fire while handle_ocr is
        // still waiting for its dialog. Callers read the answer as soon as this returns.
        const guint answering = g_timeout_add(20, answer_dialog, answer);
        const guint watchdog = g_timeout_add(60000, end_stray_dialogs, nullptr);
        fw_->handle_ocr();
        g_source_remove(watchdog);
        // After an answer the timer has already ended itself, and removing it again would make
        // GLib complain.
        if (!answer->seen)
            g_source_remove(answering);
    }

    // A drag through XTest on the drawing area, in image pixels at zoom 1.
    void xtest_drag(int x0, int y0, int x1, int y1) {
        int ox = 0, oy = 0;
        ASSERT_TRUE(vxtest::root_origin(fw_->drawing_area, &ox, &oy));
        // Taken before the drag, because the finished drag is recognised by exactly one new
        // history entry.
        const size_t before = fw_->history.size();
        g_autofree char* cmd = g_strdup_printf(
            "xdotool mousemove %d %d mousedown 1 mousemove %d %d mousemove %d %d mouseup 1",
            ox + x0, oy + y0, ox + (x0 + x1) / 2, oy + (y0 + y1) / 2, ox + x1, oy + y1);
        gint status = -1;
        ASSERT_TRUE(g_spawn_command_line_sync(cmd, nullptr, nullptr, &status, nullptr));
        // xdotool has finished by now, but its events are handled only when this process runs its
        // main loop.
        ASSERT_TRUE(vxtest::pump_until([&] { return fw_->history.size() == before + 1; }));
    }
};

TEST_F(WindowOcr, EnglishLineShownExactlyAndCopyPutsTheRecognisedTextOnTheClipboard) {
    open(vxtest::render_text_image(kLine));
    set_clipboard("before");
    Answer answer;
    answer.edit = "edited in the view";
    run_ocr(&answer);
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.shown, std::string(kLine) + "\n");
    EXPECT_TRUE(answer.modal);
    EXPECT_EQ(answer.transient_for, fw_->window);
    EXPECT_EQ(answer.copy_label, "_Copy");
    EXPECT_EQ(answer.close_label, "_Close");
    EXPECT_EQ(answer.view_width, 400);
    EXPECT_EQ(answer.view_height, 300);
    EXPECT_FALSE(answer.wraps);
    EXPECT_TRUE(answer.editable);
    // The dialog has to be gone by the time the command returns.
    EXPECT_EQ(find_dialog("OCR Result"), nullptr);  // Copy also closed it
    EXPECT_EQ(clipboard_from_xclip(), std::string(kLine) + "\n");
}

TEST_F(WindowOcr, CloseAndTheWindowManagersCloseCopyNothing) {
    open(vxtest::render_text_image(kLine));
    for (Answer::How how : {Answer::How::Close, Answer::How::WindowManagerClose}) {
        // Set anew for each way of closing, so the second round does not depend on the first.
        set_clipboard("before");
        Answer answer;
        answer.how = how;
        run_ocr(&answer);
        ASSERT_TRUE(answer.seen);
        EXPECT_EQ(find_dialog("OCR Result"), nullptr);
        EXPECT_EQ(clipboard_from_xclip(), "before");
    }
    // Closing the dialog must leave the annotation window open.
    EXPECT_NE(fw_->window, nullptr);
}

TEST_F(WindowOcr, JapaneseLineWithJapaneseData) {
    Settings::instance()->ocr_language = "jpn+eng";
    open(vxtest::render_text_image("日本語の文章を読み取ります", "Droid Sans Fallback 32"));
    Answer answer;
    answer.how = Answer::How::Close;
    run_ocr(&answer);
    ASSERT_TRUE(answer.seen);
    // Spaces and line breaks that recognition puts between the characters are ignored; the
    // characters themselves must match.
    EXPECT_EQ(without_spaces(answer.shown), "日本語の文章を読み取ります");
}

TEST_F(WindowOcr, DefaultMultilingualStringReadsEnglish) {
    Settings::instance()->ocr_language = "eng+jpn+chi_sim+kor";
    open(vxtest::render_text_image(kLine));
    Answer answer;
    answer.how = Answer::How::Close;
    run_ocr(&answer);
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.shown, std::string(kLine) + "\n");
}

TEST_F(WindowOcr, RecognisesTheImageAsShownAfterAnArrowAndATrim) {
    // The line above and a second line below: the arrow, drawn through the
    // pointer, covers the end of the first; the trim then keeps the first only,
    // leaving an RGBA image whose rows are longer than its width.
    open(vxtest::render_text_image("The quick brown fox jumps\nover the lazy dog"));
    const GdkPixbuf* plain = fw_->shown_image();
    const int width = gdk_pixbuf_get_width(plain);
    const int height = gdk_pixbuf_get_height(plain);
    Settings::instance()->line_width = 40;
    // The window is already open, so its own style is set along with the stored setting.
    fw_->style.line_width = 40;
    fw_->handle_tool_change(Tool::Arrow);
    // On a 600 x 100 image this runs from (330, 30) to (595, 30), level with the first line of
    // text.
    xtest_drag(width * 55 / 100, height * 30 / 100, width - 5, height * 30 / 100);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(fw_->shown_image()));

    fw_->handle_tool_change(Tool::Trim);
    // Keeps the upper half: on a 600 x 100 image, from (2, 2) to (598, 50).
    xtest_drag(2, 2, width - 2, height / 2);
    const GdkPixbuf* shown = fw_->shown_image();
    // Checks that the case really arises. A 600 pixel wide RGBA image has rows of 2400 bytes; a
    // trim to about 596 pixels needs only 2384, so code that took rows as tightly packed would
    // read a skewed image.
    ASSERT_GT(gdk_pixbuf_get_rowstride(shown), gdk_pixbuf_get_width(shown) * 4);

    Answer answer;
    answer.how = Answer::How::Close;
    run_ocr(&answer);
    ASSERT_TRUE(answer.seen);
    EXPECT_NE(answer.shown.find("The quick"), std::string::npos) << answer.shown;
    // "jumps" missing shows that the arrow was part of the recognised image; "lazy" missing shows
    // that the trim was.
    EXPECT_EQ(answer.shown.find("jumps"), std::string::npos) << answer.shown;
    EXPECT_EQ(answer.shown.find("lazy"), std::string::npos) << answer.shown;
}

TEST_F(WindowOcr, EngineThatCannotStartIsReportedWithTheLanguageString) {
    open(vxtest::render_text_image(kLine));
    for (const char* language : {"xyz", "eng jpn", "klingon+tlh"}) {
        SCOPED_TRACE(language);
        Settings::instance()->ocr_language = language;
        Answer answer;
        answer.title = nullptr;
        answer.how = Answer::How::Close;
        run_ocr(&answer);
        ASSERT_TRUE(answer.seen);
        // The quotes are part of the search, so the message must contain the whole language string
        // as it was set, including the space in "eng jpn".
        EXPECT_NE(answer.shown.find(std::string("\"") + language + "\""), std::string::npos)
            << answer.shown;
        EXPECT_TRUE(answer.modal);
        EXPECT_EQ(answer.transient_for, fw_->window);
    }
    // The window keeps working: the next request with usable data succeeds.
    Settings::instance()->ocr_language = "eng";
    Answer answer;
    answer.how = Answer::How::Close;
    run_ocr(&answer);
    EXPECT_EQ(answer.shown, std::string(kLine) + "\n");
}

TEST_F(WindowOcr, EngineFailureIsReportedInTheInterfaceLanguage) {
    // The catalogue compiled into the build folder, as a start with
    // UI/language=ja finds it; gettext honours LANGUAGE outside the C locale.
    const std::string locale = setlocale(LC_MESSAGES, nullptr);
    ASSERT_NE(setlocale(LC_MESSAGES, "C.UTF-8"), nullptr);
    g_setenv("LANGUAGE", "ja", TRUE);
    bindtextdomain(GETTEXT_DOMAIN, VELLUMIX_BINARY_DIR);
    bind_textdomain_codeset(GETTEXT_DOMAIN, "UTF-8");
    textdomain(GETTEXT_DOMAIN);
    open(vxtest::render_text_image(kLine));
    Settings::instance()->ocr_language = "eng jpn";
    Answer answer;
    answer.title = nullptr;
    answer.how = Answer::How::Close;
    run_ocr(&answer);
    // The language is put back before the assertions, since a failing ASSERT leaves the test at
    // once and later tests would then see Japanese messages.
    g_unsetenv("LANGUAGE");
    setlocale(LC_MESSAGES, locale.c_str());
    textdomain(GETTEXT_DOMAIN);
    ASSERT_TRUE(answer.seen);
    EXPECT_NE(answer.shown.find("言語「eng jpn」で文字認識を開始できませんでした。"),
              std::string::npos)
        << answer.shown;
}

TEST_F(WindowOcr, LanguageDataMissingFromTheDataFolderIsReported) {
    open(vxtest::render_text_image(kLine));
    TextRecognizer::shared().drop();  // a kept engine would not look again
    g_autofree char* empty = g_dir_make_tmp("vx-tessdata-XXXXXX", nullptr);
    // Points the engine at an empty folder, so even "eng" has no data there. It is unset again
    // before the first ASSERT for the sake of later tests.
    g_setenv("TESSDATA_PREFIX", empty, TRUE);
    Answer answer;
    answer.title = nullptr;
    answer.how = Answer::How::Close;
    run_ocr(&answer);
    g_unsetenv("TESSDATA_PREFIX");
    g_rmdir(empty);
    ASSERT_TRUE(answer.seen);
    EXPECT_NE(answer.shown.find("\"eng\""), std::string::npos) << answer.shown;
}

TEST_F(WindowOcr, WindowWithoutAnImageDoesNothing) {
    open(nullptr);
    Answer answer;
    answer.title = nullptr;
    // run_ocr is not used, because no dialog is expected. Any dialog would set `seen`, and the
    // timer normally never ends itself, so it is removed by hand.
    const guint answering = g_timeout_add(20, answer_dialog, &answer);
    fw_->handle_ocr();
    // Gives the 20 ms timer several chances to fire; without this a dialog that appears late would
    // go unnoticed.
    vxtest::pump_for(100);
    g_source_remove(answering);
    EXPECT_FALSE(answer.seen);
}

TEST(OcrResultDialog, MegabyteOfTextOpensAndCopiesWhole) {
    std::string text;
    while (text.size() < (1u << 20))
        text += "Line " + std::to_string(text.size()) + " of a long recognised page\n";
    GtkWindow* parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_show(GTK_WIDGET(parent));
    Answer answer;
    const gint64 start = g_get_monotonic_time();
    const guint answering = g_timeout_add(20, answer_dialog, &answer);
    const guint watchdog = g_timeout_add(60000, end_stray_dialogs, nullptr);
    // A static call with a plain window as parent, so neither an annotation window nor the engine
    // is involved.
    FloatingWindow::show_ocr_result_dialog(parent, text.c_str());
    g_source_remove(watchdog);
    if (!answer.seen)
        g_source_remove(answering);
    printf("1 MB result dialog: open to answered in %.0f ms\n",
           (g_get_monotonic_time() - start) / 1000.0);
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.shown.size(), text.size());
    // The text has to come back whole through the other process, which a comparison of sizes would
    // not prove.
    EXPECT_EQ(clipboard_from_xclip(), text);
    gtk_widget_destroy(GTK_WIDGET(parent));
}

}  // namespace
