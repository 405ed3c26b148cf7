// Answering the modal dialogs a command opens, as a user would: a poll on the
// main loop finds the dialog among the toplevels once it is on screen and
// presses one of its buttons. Works from inside the dialog's nested loop.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace vxtest {

// What one answered dialog showed.
struct SeenDialog {
    std::string title;
    std::string text;  // a message dialog's text, or the labels of the content area
    GtkMessageType message_type = GTK_MESSAGE_OTHER;  // GTK_MESSAGE_OTHER: not a message dialog
    std::vector<std::string> buttons;                 // labels of the action buttons, in order
    bool file_chooser = false;
};

// While alive, answers the dialogs that appear with the entries of
// `responses` in turn (one each; later dialogs are left alone), pressing the
// button for that response,
// or closing the dialog as the window manager would for
// GTK_RESPONSE_DELETE_EVENT. `prepare`, when set, runs on a dialog before its
// button is pressed (to fill in a file chooser, say).
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::vector<int> responses,
                            std::function<void(GtkDialog*)> prepare = nullptr);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    const std::vector<SeenDialog>& seen() const { return seen_dialogs; }

private:
    static gboolean poll(gpointer self);
    std::vector<int> responses;
    std::function<void(GtkDialog*)> prepare;
    std::vector<SeenDialog> seen_dialogs;
    GtkWidget* last_answered = nullptr;  // not referenced: compared only
    guint source = 0;
};

// Types `name` into the chooser in `folder`, and waits until the chooser
// has taken both in (it changes folders asynchronously).
bool choose_file(GtkFileChooser* chooser, const std::string& folder, const std::string& name);

// Mnemonic-free label of a button ("_Save" -> "Save").
std::string button_text(GtkWidget* button);

// A mapped top-level of the type named `type_name`, or null. By name: GTK
// registers some dialog types (the print dialog's) only once they are used.
GtkWidget* find_mapped_toplevel(const char* type_name);

}  // namespace vxtest
