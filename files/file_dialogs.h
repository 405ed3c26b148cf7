// The modal message dialogs of the file commands. Each runs a nested main
// loop on `owner`'s behalf: the caller must check `owner->window` afterwards,
// because a handler run meanwhile may have closed the window.
#pragma once

#include <gtk/gtk.h>

#include <string>

class FloatingWindow;

// An error message with one OK button.
void run_error_dialog(FloatingWindow* owner, const std::string& text);

// A question with Yes and No; true only for Yes.
bool run_yes_no_dialog(FloatingWindow* owner, const std::string& text);

// "Failed to save file:\n%s" filled with `reason`.
void run_save_error_dialog(FloatingWindow* owner, const std::string& reason);
