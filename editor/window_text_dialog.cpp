// The text tool's entry dialog.
#include <string>

#include "app/i18n.h"
#include "editor/commit_geometry.h"
#include "editor/floating_window.h"

namespace {

// Asks for the text and font of an annotation in a modal dialog, returning the text and writing
// the font through the caller's pointers.
constexpr int kResponseOk = 1;
constexpr int kResponseCancel = 0;

}  // namespace

// Returns a copy the caller must g_free, or null on Cancel or when the dialog is closed; OK on an
// empty entry gives an empty string, not null. size must not be null, as it is read for the
// preset; family may be.
char* FloatingWindow::show_text_input_dialog(GtkWindow* parent, double* size, char** family) {
    GtkWidget* dialog =
        gtk_dialog_new_with_buttons(_("Text"), parent, GTK_DIALOG_MODAL, _("OK"), kResponseOk,
                                    _("Cancel"), kResponseCancel, nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box);

    GtkWidget* entry = gtk_entry_new();
    // Enter in the entry acts as OK only together with the default response set below.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

    GtkWidget* font_button = gtk_font_button_new();
    const char* preset_family = (family != nullptr) ? *family : nullptr;
    const std::string preset = text_font_preset(preset_family, *size);
    gtk_font_chooser_set_font(GTK_FONT_CHOOSER(font_button), preset.c_str());
    gtk_box_pack_start(GTK_BOX(box), font_button, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kResponseOk);

    char* result = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == kResponseOk) {
        // Copied because the entry owns its text, which goes when the dialog is destroyed.
        result = g_strdup(gtk_entry_get_text(GTK_ENTRY(entry)));
        g_autofree char* font_name = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(font_button));
        // An unusable name leaves the caller's size and family as they were.
        parse_font_choice(font_name, size, family);
    }
    gtk_widget_destroy(dialog);
    return result;
}
