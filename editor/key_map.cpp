// The annotation window's key table.
#include "editor/key_map.h"

#include <gdk/gdkkeysyms.h>

namespace {

// Turns a key press into a KeyAction without keeping any state. map_key folds letter case, settles
// the closing keys, then picks one of two switch tables by whether Control is held. A key that the
// chosen table lacks gives a default KeyAction, whose command is None. latin_keyval_for_key only
// proposes another key value, so its caller has to pass that to map_key itself.
KeyAction command(KeyCommand c) {
    return KeyAction{c, Tool::Pen};
}

KeyAction tool(Tool value) {
    return KeyAction{KeyCommand::Tool, value};
}

// Letters are one key whatever their case: Caps Lock or Shift may have turned
// the key value upper-case, and only the rows that name Shift look at it.
guint fold_case(guint keyval) {
    // Both alphabets are contiguous and in the same order in GDK, so the offset from A carries
    // over: B is 1 past A and becomes b. Capitals outside A to Z pass through unchanged.
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return keyval - GDK_KEY_A + GDK_KEY_a;
    return keyval;
}

// Letter labels must be lower case, since the key arrives folded and an upper-case label would
// never match. Shift matters only for s and z, so Ctrl+Shift+C still copies.
KeyAction control_table(guint key, bool shift) {
    switch (key) {
        // Where plus is Shift with the equals key, listing both lets Ctrl zoom in with or without
        // Shift.
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            return command(KeyCommand::ZoomIn);
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            return command(KeyCommand::ZoomOut);
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            return command(KeyCommand::ZoomReset);
        case GDK_KEY_comma:
            return command(KeyCommand::Settings);
        case GDK_KEY_c:
            return command(KeyCommand::Copy);
        case GDK_KEY_o:
            return command(KeyCommand::Ocr);
        case GDK_KEY_p:
            return command(KeyCommand::Print);
        case GDK_KEY_s:
            return command(shift ? KeyCommand::SaveAs : KeyCommand::Save);
        case GDK_KEY_t:
            return command(KeyCommand::ToolbarToggle);
        case GDK_KEY_z:
            return command(shift ? KeyCommand::Redo : KeyCommand::Undo);
        case GDK_KEY_y:
            return command(KeyCommand::Redo);
        default:
            return {};
    }
}

KeyAction plain_table(guint key, bool shift) {
    switch (key) {
        case GDK_KEY_p:
            return tool(Tool::Pen);
        case GDK_KEY_m:
            return tool(Tool::Marker);
        case GDK_KEY_l:
            return tool(Tool::Line);
        case GDK_KEY_r:
            // The choice rests on the Shift bit, not on the letter's case, so R typed with Caps
            // Lock alone still gives Rectangle.
            return tool(shift ? Tool::FilledRect : Tool::Rectangle);
        case GDK_KEY_a:
            return tool(Tool::Arrow);
        case GDK_KEY_c:
            return tool(Tool::Trim);
        case GDK_KEY_o:
            return tool(Tool::Mosaic);
        case GDK_KEY_b:
            return tool(Tool::Blur);
        case GDK_KEY_t:
            return tool(Tool::Text);
        case GDK_KEY_bracketleft:
            return command(KeyCommand::LineWidthThinner);
        case GDK_KEY_bracketright:
            return command(KeyCommand::LineWidthThicker);
        case GDK_KEY_Left:
            return command(KeyCommand::PrevImage);
        case GDK_KEY_Right:
            return command(KeyCommand::NextImage);
        case GDK_KEY_Page_Up:
            return command(KeyCommand::OpacityUp);
        case GDK_KEY_Page_Down:
            return command(KeyCommand::OpacityDown);
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            return command(KeyCommand::Delete);
        case GDK_KEY_F1:
            return command(KeyCommand::About);
        case GDK_KEY_F11:
            return command(KeyCommand::ToolbarToggle);
        default:
            return {};
    }
}

}  // namespace

KeyAction map_key(guint keyval, guint state) {
    const bool control = (state & GDK_CONTROL_MASK) != 0;
    const bool shift = (state & GDK_SHIFT_MASK) != 0;
    const bool alt = (state & GDK_MOD1_MASK) != 0;
    const guint key = fold_case(keyval);

    // Tested before the Control split, so Escape closes whatever modifiers are held.
    if (key == GDK_KEY_Escape)
        return command(KeyCommand::Close);
    if (control) {
        if (key == GDK_KEY_w)
            return command(KeyCommand::Close);
        // The Control branch always returns, so the Alt+F4 test further down is not reached with
        // Control held.
        if (key == GDK_KEY_F4 && alt)
            return command(KeyCommand::Close);
        return control_table(key, shift);
    }
    if (key == GDK_KEY_F4 && alt)
        return command(KeyCommand::Close);
    return plain_table(key, shift);
}

guint latin_keyval_for_key(guint keyval, const GdkKeymapKey* keys, const guint* keyvals,
                           int n_entries) {
    guint found = 0;
    int found_group = G_MAXINT;
    for (int i = 0; i < n_entries; ++i) {
        // Basic Latin key values equal their characters, from "!" to "~".
        const bool latin = keyvals[i] >= GDK_KEY_exclam && keyvals[i] <= GDK_KEY_asciitilde;
        // Entries may come in any group order: with c in group 2 listed before c in group 1, the
        // later entry replaces the earlier one. On equal groups the first entry stays.
        if (keys[i].level == 0 && latin && keys[i].group < found_group) {
            found = keyvals[i];
            found_group = keys[i].group;
        }
    }
    // Folding both sides makes C and c count as the same key, because map_key would only repeat
    // its first answer. With no match, found is still 0 and is returned as such.
    return fold_case(found) == fold_case(keyval) ? 0 : found;
}
