/*
 * Creates and removes a test's scratch folder, and reads files and folder listings back as copies
 * that the caller owns.
 */
#include "support/file_support.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace vxtest {

ScratchFolder::ScratchFolder(const char* prefix) {
    const std::string name = std::string(prefix) + "-XXXXXX";
    g_autoptr(GError) error = nullptr;
    g_autofree char* made = g_dir_make_tmp(name.c_str(), &error);
    // Nothing sensible can follow without the folder, and a path left empty
    // would point the test's file names at the root.
    if (made == nullptr)
        g_error("scratch folder %s: %s", name.c_str(), error->message);
    path_ = made;
}

// The chmod has to come first, because rm cannot empty a folder that lacks write permission. Its
// own result is ignored; what counts is whether rm succeeds.
ScratchFolder::~ScratchFolder() {
    // A test may have taken away its own permissions somewhere inside.
    const char* chmod_argv[] = {"chmod", "-R", "u+rwx", path_.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<char**>(chmod_argv), nullptr,
                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const char* rm_argv[] = {"rm", "-rf", path_.c_str(), nullptr};
    gint status = 0;
    g_autoptr(GError) error = nullptr;
    // Starting rm and its exit status are checked separately; whichever fails has filled in the
    // error printed below.
    if (!g_spawn_sync(nullptr, const_cast<char**>(rm_argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, nullptr, nullptr, &status, &error) ||
        !g_spawn_check_wait_status(status, &error))
        ADD_FAILURE() << "removing " << path_ << ": " << error->message;
}

std::string read_file(const std::string& path) {
    g_autofree char* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return "<missing>";
    // Built with the length, so zero bytes inside the file do not cut it short.
    return std::string(contents, length);
}

std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    g_autoptr(GDir) dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir == nullptr)
        return names;
    // The name belongs to the directory handle and is copied before the next read. GLib leaves out
    // "." and "..".
    while (const char* name = g_dir_read_name(dir))
        names.push_back(name);
    return names;
}

}  // namespace vxtest
