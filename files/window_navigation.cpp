// Loading saved images and stepping through the save folder.
#include "editor/floating_window.h"
#include "files/image_folder.h"

bool FloatingWindow::load_image_file(const std::string& path_ref) {
    // A copy: the caller may pass an entry of image_files, which the rescan
    // below rebuilds.
    const std::string path = path_ref;
    int width = 0;
    int height = 0;
    if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) != nullptr &&
        !showable_image_size(width, height)) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to load image '%s': %s", path.c_str(),
              ("too large to show (" + std::to_string(width) + " x " + std::to_string(height) +
               " pixels)")
                  .c_str());
        return false;
    }
    g_autoptr(GError) error = nullptr;
    GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (image == nullptr) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to load image '%s': %s", path.c_str(),
              error != nullptr ? error->message : "unknown error");
        return false;
    }
    history.clear();
    history_index = -1;
    push_history(std::move(image));  // the first entry: marks nothing as edited
    current_file_path = path;
    has_unsaved_changes = false;
    entry_on_disk = shown_image();
    // The layout below runs pending events, among them a further Left or
    // Right: it must step on from this file, not from the one shown before.
    current_image_index = find_listed_path(image_files, path);
    fit_loaded_image();
    if (window == nullptr)
        return true;  // closed while the layout was updated
    if (drawing_area != nullptr)
        gtk_widget_queue_draw(drawing_area);
    scan_image_files();
    return true;
}

void FloatingWindow::handle_prev_image() {
    if (!check_unsaved_changes() || window == nullptr)
        return;
    if (current_image_index > 0)
        load_image_file(image_files[current_image_index - 1]);
    else if (!image_files.empty())
        load_image_file(image_files.back());
}

void FloatingWindow::handle_next_image() {
    if (!check_unsaved_changes() || window == nullptr)
        return;
    const int count = static_cast<int>(image_files.size());
    if (current_image_index != -1 && current_image_index < count - 1)
        load_image_file(image_files[current_image_index + 1]);
    else if (!image_files.empty())
        load_image_file(image_files.front());
}
