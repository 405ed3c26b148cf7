// Text recognition and its result dialog.
#include <string>

#include "app/i18n.h"
#include "editor/floating_window.h"
#include "ocr/text_recognizer.h"
#include "settings/settings.h"

namespace {

constexpr int kResponseCopy = 1;
constexpr int kResponseClose = 0;

// Without it a failed start looks the same as an image without text.
void show_engine_failure(GtkWindow* parent, const std::string& language) {
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
        /* TRANSLATORS: %s is the language setting, for example eng+jpn. */
        _("Text recognition could not start with the languages \"%s\"."), language.c_str());
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        _("The language data may be missing or unreadable. Install it, or choose another OCR "
          "language in the Settings."));
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// A program installed without its recognition module, or with one from
// another build, says so rather than failing without a word.
void show_module_missing(GtkWindow* parent, const std::string& error) {
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                               _("Text recognition is not available."));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog),
        /* TRANSLATORS: %s is the system's own description of the problem, in English. */
        _("Its module could not be loaded: %s"), error.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace

void FloatingWindow::handle_ocr() {
    const GdkPixbuf* image = shown_image();
    if (image == nullptr)
        return;
    const std::string language = Settings::instance()->ocr_language;
    const TextRecognizer::Result result = TextRecognizer::shared().recognize(image, language);
    if (result.status == TextRecognizer::Status::NoText)
        return;

    enter_nested_loop();
    if (result.status == TextRecognizer::Status::ModuleMissing) {
        g_printerr("Vellumix: Text recognition is not available: %s\n", result.error.c_str());
        show_module_missing(window, result.error);
    } else if (result.status == TextRecognizer::Status::EngineFailed) {
        show_engine_failure(window, language);
    } else {
        show_ocr_result_dialog(window, result.text.c_str());
    }
    leave_nested_loop();
}

void FloatingWindow::show_ocr_result_dialog(GtkWindow* parent, const char* text) {
    GtkWidget* dialog =
        gtk_dialog_new_with_buttons(_("OCR Result"), parent, GTK_DIALOG_MODAL, _("_Copy"),
                                    kResponseCopy, _("_Close"), kResponseClose, nullptr);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scrolled, 400, 300);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scrolled, TRUE,
                       TRUE, 0);
    gtk_widget_show_all(dialog);

    // The text as recognised, not as edited in the view.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == kResponseCopy)
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
    gtk_widget_destroy(dialog);
}
