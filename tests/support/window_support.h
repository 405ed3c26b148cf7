// Helpers for tests that open real annotation windows: main-loop pumping,
// test images, screen positions and the program's icons. Plain functions,
// usable from every test binary (they need a display only when called).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace vxtest {

// Makes the program's own icons from the linked resource bundle findable by
// name in the default icon theme, as the application does at activation.
void register_program_icons();

// Runs the default main context for `ms` milliseconds.
void pump_for(int ms);
// Runs the main context until `done` holds or `timeout_ms` passes; returns
// whether it holds.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000);

// An opaque RGB test image with a horizontal gradient; caller owns it.
GdkPixbuf* make_image(int width, int height);

// An edit as the tools make it: a copy of `image` with an alpha channel and
// the block `area` filled with `rgba` (0xRRGGBBAA); caller owns it.
GdkPixbuf* edited_copy(const GdkPixbuf* image, GdkRectangle area, guint32 rgba);

// Top-left corner of the widget's area on the root window, in screen pixels,
// asked of the X server (the window manager's placement included).
bool root_origin(GtkWidget* widget, int* x, int* y);

// Waits until the top-level is mapped and its frame stops moving.
bool wait_until_placed(GtkWindow* window, int timeout_ms = 5000);

// Sends keys through the XTest extension (xdotool key --clearmodifiers is
// not used, so the given modifiers are exact). `keys` is xdotool syntax,
// e.g. "ctrl+plus". Returns whether xdotool succeeded.
bool xtest_key(const std::string& keys);

// Sends the keys as xtest_key does, then runs the main loop until this
// process has seen as many key releases as presses since, at least one of
// each: every press has then been handled, whatever it did. Keys that close
// the focused window lose their releases; wait for the window to go instead.
// The key values of the presses, as GDK reported them, go to `pressed`.
bool press_keys(const std::string& keys, std::vector<guint>* pressed = nullptr,
                int timeout_ms = 5000);

// Reads the atoms of _NET_WM_STATE of the top-level's X window.
bool has_net_wm_state(GtkWindow* window, const char* state_atom);

// The item of `menu` whose label is `label`, or nullptr.
GtkWidget* menu_item_labelled(GtkWidget* menu, const char* label);

}  // namespace vxtest
