// Writing saved images to disk so that no existing picture is ever replaced
// by accident and no partly written file ever appears under a final name.
// No GTK window; GdkPixbuf only for the encoding.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

// Encodes the image as PNG into `data`. On failure returns false with the
// library's message in `error`.
bool encode_png(GdkPixbuf* image, std::string* data, std::string* error);

// Creates `folder` and its missing parents. An existing folder is fine.
bool make_save_folder(const std::string& folder, std::string* error);

// The first automatic name for `stamp` in `folder` at which nothing exists
// (a dangling link counts as nothing), creating the folder first.
bool first_free_save_path(const std::string& folder, const std::string& stamp, std::string* path,
                          std::string* error);

// Writes `data` as a new file under the first automatic name for `stamp` that
// is free at the moment the file is put in place; a name taken meanwhile (by
// another process, say) makes it go on to the next suffix. The data is
// written completely before the file gets its name, and on failure nothing
// is left behind. Creates the folder first.
bool write_new_save_file(const std::string& folder, const std::string& stamp,
                         const std::string& data, std::string* path, std::string* error);

// Replaces (or creates) the file at `path` with `data` in one step: the old
// content stays intact until the new one is complete. A replaced file's
// permissions are kept (narrowed by the umask).
bool replace_file_contents(const std::string& path, const std::string& data, std::string* error);
