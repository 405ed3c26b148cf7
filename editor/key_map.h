// The annotation window's key table: a key value and the Control, Shift and
// Alt bits map to one command. No widgets, so it is tested without a display.
#pragma once

#include <gdk/gdk.h>

#include "editor/tool.h"

enum class KeyCommand {
    None,  // not handled: the key goes on to the focused widget
    Close,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Settings,
    Copy,
    Ocr,
    Print,
    Save,
    SaveAs,
    ToolbarToggle,
    Undo,
    Redo,
    Tool,  // KeyAction::tool says which
    LineWidthThinner,
    LineWidthThicker,
    PrevImage,
    NextImage,
    OpacityUp,
    OpacityDown,
    Delete,
    About,
};

struct KeyAction {
    KeyCommand command = KeyCommand::None;
    Tool tool = Tool::Pen;  // meaningful only when command is Tool
};

// Only GDK_CONTROL_MASK, GDK_SHIFT_MASK and GDK_MOD1_MASK of `state` count;
// Caps Lock, Num Lock, Super and the rest are ignored.
KeyAction map_key(guint keyval, guint state);

// The key value to look up when `keyval` maps to nothing: what the same
// hardware key gives, unshifted, in the lowest layout group where that is a
// Basic Latin character. With a Cyrillic, Greek, Hebrew or Arabic layout
// active, Ctrl+C and the tool letters then still work on the keys that carry
// those letters in the Latin layout. `keys` and `keyvals` are the keymap's
// `n_entries` entries for the hardware key (gdk_keymap_get_entries_for_keycode).
// 0 when no group has one there, or when it is `keyval` itself.
guint latin_keyval_for_key(guint keyval, const GdkKeymapKey* keys, const guint* keyvals,
                           int n_entries);
