// The application shell: activation, the capture backend's owner and the
// hand-over of a finished capture to an annotation window.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "capture/screen_capture.h"

// The one owner of the capture backend; filled at the first capture-mode
// activation, emptied at the end of main.
extern std::unique_ptr<IScreenCapture> g_capture_backend;

void on_app_activate(GtkApplication* app, gpointer user_data);

// Applies the interface-language setting to "LANGUAGE".
void apply_ui_language(const std::string& ui_language);

// The folder the text domain is bound to: the first of cwd/build-release,
// cwd/build and cwd that holds ja/LC_MESSAGES/Vellumix.mo, else `installed`.
std::string choose_catalogue_dir(const char* cwd, const std::string& installed);

// "/" + the application identifier with every "." replaced by "/".
std::string application_resource_path();
