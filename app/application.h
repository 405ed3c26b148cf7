// The application shell: activation, the capture backend's owner and the
// hand-over of a finished capture to an annotation window. The helpers below
// need no display, so the tests call them directly.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "capture/screen_capture.h"

// The one owner of the capture backend: filled at the first capture-mode
// activation, kept for later activations, emptied at the end of main. Its
// static destructor deletes a backend that an early exit left behind.
extern std::unique_ptr<IScreenCapture> g_capture_backend;

// The "startup" handler, run after GTK's: the process outlives its session bus,
// and says so before it ends on a lost X display.
void on_app_startup(GApplication* app, gpointer user_data);

// The "activate" handler: presents an open modal dialog of ours if there is
// one; otherwise browse mode with Shift held, capture mode without.
void on_app_activate(GtkApplication* app, gpointer user_data);

// The start theme: an empty theme for the selection overlay's first frame,
// named in the environment before GTK starts unless the user names a theme
// there. forget_start_theme_variable() clears the variable once GTK has read
// it; load_user_theme() reads the user's theme in its place, and must run
// before any window but the overlay is shown. Both are idempotent.
void use_start_theme();
void forget_start_theme_variable();
void load_user_theme();

// Has the first display that opens copy the screen for the first overlay at
// once, while the rest of the start-up goes on (see take_screen_picture_ahead):
// on X11 without a compositor, unless the session is a Wayland one.
void take_screen_picture_on_display_open();

// Copies the interface-language setting into "LANGUAGE", replacing the
// caller's value; "" and "system" leave the environment alone.
void apply_ui_language(const std::string& ui_language);

// The folder to bind the text domain to when a catalogue lies beside the
// working folder `cwd`: the first of cwd/build-release, cwd/build and cwd in
// which ja/LC_MESSAGES/Vellumix.mo exists (as any kind of file). Empty when
// none does or `cwd` is null.
std::string choose_catalogue_dir(const char* cwd);

// True when the program file `exe` lies directly in `folder`, both taken
// through their symbolic links; false when either is null or missing.
bool runs_from_folder(const char* exe, const char* folder);

// "/" + the application identifier with every "." replaced by "/".
std::string application_resource_path();

// Makes the compiled-in icons findable in `theme` by name: the resource path
// and its icons/ folder, where they lie as the theme's fallback.
void add_icon_resource_paths(GtkIconTheme* theme);
