// The save folder listing of the annotation window.
#include "editor/floating_window.h"
#include "settings/settings.h"

void FloatingWindow::scan_image_files() {
    const std::string folder = Settings::instance()->save_directory;
    std::string error;
    if (!folder_scanner.scan(folder, &image_files, &error))
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to scan image directory '%s': %s",
              folder.c_str(), error.c_str());
    // Runs of slashes count as one, so a file saved into a folder given with a
    // trailing slash is still found.
    current_image_index = find_listed_path(image_files, current_file_path);
    update_nav_label();
}
