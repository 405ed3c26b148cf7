// Answering modal dialogs from a main-loop poll.
#include "support/dialog_support.h"

#include <algorithm>

#include "support/window_support.h"

namespace vxtest {

namespace {

// Walks the widget tree depth first and puts each label's text on its own line, so labels "A" and
// "B" give "A\nB". Buttons are not entered, which keeps their captions out of the text; describe
// lists those separately.
void collect_labels(GtkWidget* widget, std::string* text) {
    if (GTK_IS_LABEL(widget)) {
        if (!text->empty())
            *text += "\n";
        *text += gtk_label_get_text(GTK_LABEL(widget));
        return;
    }
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l != nullptr; l = l->next)
            collect_labels(GTK_WIDGET(l->data), text);
        // Frees the list's links only; the widgets still belong to their container.
        g_list_free(children);
    }
}

SeenDialog describe(GtkDialog* dialog) {
    SeenDialog seen;
    if (const char* title = gtk_window_get_title(GTK_WINDOW(dialog)))
        seen.title = title;
    seen.file_chooser = GTK_IS_FILE_CHOOSER(dialog);
    if (GTK_IS_MESSAGE_DIALOG(dialog)) {
        g_autofree char* text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        // g_object_get hands out a copy of the string, which g_autofree releases. The pointer can
        // come back null, and a std::string must not be built from null.
        g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
        seen.text = text != nullptr ? text : "";
        seen.message_type = type;
    } else if (!seen.file_chooser) {
        collect_labels(gtk_dialog_get_content_area(dialog), &seen.text);
    }
    // The action area is the parent of any of the dialog's response buttons.
    GtkWidget* area = nullptr;
    // The first response that has a button settles the area. A dialog whose buttons use none of
    // these responses is returned with an empty button list.
    for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_YES, GTK_RESPONSE_NO,
                         GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CLOSE}) {
        if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response)) {
            area = gtk_widget_get_parent(button);
            break;
        }
    }
    if (area == nullptr)
        return seen;
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* l = children; l != nullptr; l = l->next) {
        if (GTK_IS_BUTTON(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            seen.buttons.push_back(button_text(GTK_WIDGET(l->data)));
    }
    g_list_free(children);
    return seen;
}

}  // namespace

bool choose_file(GtkFileChooser* chooser, const std::string& folder, const std::string& name) {
    // Both setters come first, then the chooser is polled until its getters agree. The comparison
    // is textual, so the folder has to be spelled as the chooser reports it: "/tmp/a" with "x.png"
    // waits for "/tmp/a/x.png".
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    const std::string wanted = folder + "/" + name;
    return pump_until([&] {
        g_autofree char* current = gtk_file_chooser_get_current_folder(chooser);
        g_autofree char* chosen = gtk_file_chooser_get_filename(chooser);
        return current != nullptr && folder == current && chosen != nullptr && wanted == chosen;
    });
}

std::string button_text(GtkWidget* button) {
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    std::string text = label != nullptr ? label : "";
    // Drops every underscore, a doubled one included: "Save _As" becomes "Save As", and "a__b"
    // becomes "ab".
    text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
    return text;
}

DialogAnswerer::DialogAnswerer(std::vector<int> responses_,
                               std::function<void(GtkDialog*)> prepare_)
    : responses(std::move(responses_)), prepare(std::move(prepare_)) {
    // The timer holds a bare pointer to this object, so the object must stay at one address; that
    // is why copying is deleted.
    source = g_timeout_add(20, poll, this);
}

DialogAnswerer::~DialogAnswerer() {
    // The id is still valid here because poll returns G_SOURCE_CONTINUE on every path, even once
    // all responses are used up.
    g_source_remove(source);
}

// A dialog that has a dialog of its own on screen waits for that one.
static bool has_shown_child(GtkWidget* dialog, GList* toplevels) {
    for (GList* l = toplevels; l != nullptr; l = l->next) {
        GtkWidget* other = GTK_WIDGET(l->data);
        // Only direct children that are mapped count; a hidden one does not hold up its parent.
        if (other != dialog && gtk_widget_get_mapped(other) &&
            gtk_window_get_transient_for(GTK_WINDOW(other)) == GTK_WINDOW(dialog))
            return true;
    }
    return false;
}

// The number of dialogs seen doubles as the index of the next response. GLib does not dispatch a
// timeout from inside its own callback, so main-loop turns taken by prepare cannot re-enter this.
gboolean DialogAnswerer::poll(gpointer self) {
    auto* answerer = static_cast<DialogAnswerer*>(self);
    if (answerer->seen_dialogs.size() >= answerer->responses.size())
        return G_SOURCE_CONTINUE;  // the script is done
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next) {
        GtkWidget* widget = GTK_WIDGET(l->data);
        // The dialog answered last may still be on screen, working on the
        // answer; a dialog shown again after a child closed is answered anew.
        if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_mapped(widget) ||
            widget == answerer->last_answered || has_shown_child(widget, toplevels))
            continue;
        GtkDialog* dialog = GTK_DIALOG(widget);
        // Remembering just one dialog is what allows a second answer: after parent, then child,
        // this points at the child, and the parent is eligible again.
        answerer->last_answered = widget;
        // Described before prepare and the answer, since either may change the dialog or destroy
        // it.
        answerer->seen_dialogs.push_back(describe(dialog));
        const int response = answerer->responses[answerer->seen_dialogs.size() - 1];
        if (answerer->prepare)
            answerer->prepare(dialog);
        if (response == GTK_RESPONSE_DELETE_EVENT) {
            gtk_window_close(GTK_WINDOW(dialog));  // the delete-event a manager's close sends
        } else if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response)) {
            gtk_button_clicked(GTK_BUTTON(button));
        } else {
            // Reached when no button carries the response, for example GTK_RESPONSE_CANCEL on a
            // dialog with only an OK button.
            gtk_dialog_response(dialog, response);
        }
        break;  // one per poll: the answer may open the next dialog
    }
    // The list holds no references, and the answer may have destroyed a window in it, so only the
    // links are touched from here on.
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
}

GtkWidget* find_mapped_toplevel(const char* type_name) {
    // The lookup gives 0 until the type is registered, so a caller may simply ask again later. The
    // widget returned is borrowed, not referenced.
    const GType type = g_type_from_name(type_name);
    if (type == 0)
        return nullptr;
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = tops; l != nullptr && found == nullptr; l = l->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    }
    g_list_free(tops);
    return found;
}

}  // namespace vxtest
