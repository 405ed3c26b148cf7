// The annotation window's key table: a key value and the Control, Shift and
// Alt bits map to one command. No widgets, so it is tested without a display.
#pragma once

#include <gdk/gdk.h>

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
    int tool = 0;  // a FloatingWindow::Tool value when command is Tool
};

// Only GDK_CONTROL_MASK, GDK_SHIFT_MASK and GDK_MOD1_MASK of `state` count;
// Caps Lock, Num Lock, Super and the rest are ignored.
KeyAction map_key(guint keyval, guint state);
