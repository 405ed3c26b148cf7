// The key handler and the one-line adapters from widgets to commands.
#include "editor/floating_window.h"
#include "editor/key_map.h"

namespace {

// Turns key presses and widget signals into calls on the window's command handlers. A key press
// goes through action_for, which yields a KeyAction, and on_key_press switches on its command; the
// button and menu adapters call the same handlers directly, so a command behaves alike from either
// route. The window travels as GTK's untyped user data and self_of casts it back without a check,
// so these callbacks must be connected with a FloatingWindow pointer.
FloatingWindow* self_of(gpointer data) {
    return static_cast<FloatingWindow*>(data);
}

// The key's command, or else the command of its letter in the Latin layout
// group, as GTK's own accelerators match keys on any layout.
KeyAction action_for(const GdkEventKey* event) {
    const KeyAction action = map_key(event->keyval, event->state);
    // A match on the reported key wins; the keymap is searched just for keys without a command.
    // The search needs the event's window to find the display, so without one the result stays
    // None.
    if (action.command != KeyCommand::None || event->window == nullptr)
        return action;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    // Both arrays are freed on every return path; starting at null keeps the early return after a
    // failed lookup harmless.
    g_autofree GdkKeymapKey* keys = nullptr;
    g_autofree guint* keyvals = nullptr;
    gint n_entries = 0;
    if (!gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals,
                                            &n_entries))
        return action;
    // With a Russian and a Latin layout group, the C key may report Cyrillic_es, while its
    // keycode's entries also hold c. That letter is then mapped with the same modifiers, so Ctrl
    // still counts.
    const guint latin = latin_keyval_for_key(event->keyval, keys, keyvals, n_entries);
    return latin != 0 ? map_key(latin, event->state) : action;
}

}  // namespace

// TRUE ends the key's handling here, before the window passes it to the focused widget; FALSE lets
// keys without a command go on to that widget.
gboolean FloatingWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    FloatingWindow* fw = self_of(data);
    const KeyAction action = action_for(event);
    switch (action.command) {
        case KeyCommand::None:
            return FALSE;
        case KeyCommand::Close:
            // Destroying the window deletes the object at once when no nested loop is running, so
            // nothing after the switch may touch fw.
            fw->handle_close();  // may delete fw
            break;
        case KeyCommand::ZoomIn:
            fw->handle_zoom_in();
            break;
        case KeyCommand::ZoomOut:
            fw->handle_zoom_out();
            break;
        case KeyCommand::ZoomReset:
            fw->handle_zoom_reset();
            break;
        case KeyCommand::Settings:
            fw->handle_settings();
            break;
        case KeyCommand::Copy:
            fw->handle_copy();
            break;
        case KeyCommand::Ocr:
            fw->handle_ocr();
            break;
        case KeyCommand::Print:
            fw->handle_print();
            break;
        case KeyCommand::Save:
            fw->handle_save();
            break;
        case KeyCommand::SaveAs:
            fw->handle_save_as();
            break;
        case KeyCommand::ToolbarToggle:
            fw->handle_toolbar_toggle();
            break;
        case KeyCommand::Undo:
            // The relayout runs pending events, which may close the window; deletion is then put
            // off to an idle callback, so fw outlives this call.
            fw->handle_undo();
            break;
        case KeyCommand::Redo:
            fw->handle_redo();
            break;
        case KeyCommand::Tool:
            fw->handle_tool_change(action.tool);
            break;
        case KeyCommand::LineWidthThinner:
            fw->handle_line_width_change(false);
            break;
        case KeyCommand::LineWidthThicker:
            fw->handle_line_width_change(true);
            break;
        case KeyCommand::PrevImage:
            fw->handle_prev_image();
            break;
        case KeyCommand::NextImage:
            fw->handle_next_image();
            break;
        case KeyCommand::OpacityUp:
            fw->handle_opacity_change(true);
            break;
        case KeyCommand::OpacityDown:
            fw->handle_opacity_change(false);
            break;
        case KeyCommand::Delete:
            fw->handle_delete();
            break;
        case KeyCommand::About:
            fw->handle_about();
            break;
    }
    // Reached even when the handler had nothing to do, such as undo at the oldest entry: the key
    // is still consumed.
    return TRUE;
}

void FloatingWindow::on_button_prev(GtkWidget*, gpointer self) {
    self_of(self)->handle_prev_image();
}

void FloatingWindow::on_button_next(GtkWidget*, gpointer self) {
    self_of(self)->handle_next_image();
}

void FloatingWindow::on_button_ocr(GtkWidget*, gpointer self) {
    self_of(self)->handle_ocr();
}

void FloatingWindow::on_button_copy(GtkWidget*, gpointer self) {
    self_of(self)->handle_copy();
}

void FloatingWindow::on_button_save(GtkWidget*, gpointer self) {
    self_of(self)->handle_save();
}

void FloatingWindow::on_button_save_as(GtkWidget*, gpointer self) {
    self_of(self)->handle_save_as();
}

void FloatingWindow::on_button_delete(GtkWidget*, gpointer self) {
    self_of(self)->handle_delete();
}

void FloatingWindow::on_button_undo(GtkWidget*, gpointer self) {
    self_of(self)->handle_undo();
}

void FloatingWindow::on_button_redo(GtkWidget*, gpointer self) {
    self_of(self)->handle_redo();
}

// Rotation has no case in the key switch, unlike undo and redo.
void FloatingWindow::on_button_rotate(GtkWidget*, gpointer self) {
    self_of(self)->handle_rotate();
}

void FloatingWindow::on_zoom_out_clicked(GtkWidget*, gpointer self) {
    self_of(self)->handle_zoom_out();
}

void FloatingWindow::on_zoom_in_clicked(GtkWidget*, gpointer self) {
    self_of(self)->handle_zoom_in();
}

void FloatingWindow::on_zoom_reset_clicked(GtkWidget*, gpointer self) {
    self_of(self)->handle_zoom_reset();
}

void FloatingWindow::on_menu_copy(GtkWidget*, gpointer self) {
    self_of(self)->handle_copy();
}

void FloatingWindow::on_menu_save(GtkWidget*, gpointer self) {
    self_of(self)->handle_save();
}

void FloatingWindow::on_menu_ocr(GtkWidget*, gpointer self) {
    self_of(self)->handle_ocr();
}

void FloatingWindow::on_menu_print(GtkWidget*, gpointer self) {
    self_of(self)->handle_print();
}

void FloatingWindow::on_menu_settings(GtkWidget*, gpointer self) {
    self_of(self)->handle_settings();
}

void FloatingWindow::on_menu_about(GtkWidget*, gpointer self) {
    self_of(self)->handle_about();
}

// As with the close key, self may be gone when the handler returns, so this call must stay last.
void FloatingWindow::on_menu_close(GtkWidget*, gpointer self) {
    self_of(self)->handle_close();
}
