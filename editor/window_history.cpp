// Edit history: push, undo, redo and rotate.
#include "editor/floating_window.h"

namespace {

// Shared tail of undo and redo once the position has moved.
void show_history_position(FloatingWindow* fw) {
    fw->resize_to_image();
    if (fw->window == nullptr)
        return;  // closed while the layout was updated
    if (fw->drawing_area != nullptr)
        gtk_widget_queue_draw(fw->drawing_area);
    fw->update_action_sensitivity();
}

// Every edit keeps a whole image, so a long session (a thousand rotations of a
// large capture) would otherwise grow until memory runs out. Only the oldest
// undo steps go; the newest entry, the one shown after a push, always stays.
void drop_oldest_over_budget(std::vector<GObjectPtr<GdkPixbuf>>& history, size_t budget) {
    std::vector<size_t> sizes;
    sizes.reserve(history.size());
    for (const GObjectPtr<GdkPixbuf>& entry : history)
        sizes.push_back(gdk_pixbuf_get_byte_length(entry.get()));
    const size_t drop = history_entries_to_drop(sizes, history.size() - 1, budget);
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

void FloatingWindow::push_history(GObjectPtr<GdkPixbuf> image) {
    if (image == nullptr)
        return;
    const size_t keep = static_cast<size_t>(history_index + 1);
    if (history.size() > keep)
        history.resize(keep);
    if (!history.empty())
        has_unsaved_changes = true;
    history.push_back(std::move(image));
    drop_oldest_over_budget(history, history_budget);
    history_index = static_cast<int32_t>(history.size()) - 1;
    if (undo_button != nullptr && redo_button != nullptr)
        update_action_sensitivity();
}

void FloatingWindow::handle_undo() {
    if (history_index <= 0)
        return;
    --history_index;
    show_history_position(this);
}

void FloatingWindow::handle_redo() {
    if (history_index >= static_cast<int32_t>(history.size()) - 1)
        return;
    ++history_index;
    show_history_position(this);
}

void FloatingWindow::handle_rotate() {
    GdkPixbuf* image = shown_image();
    if (image == nullptr)
        return;
    GObjectPtr<GdkPixbuf> rotated(gdk_pixbuf_rotate_simple(image, GDK_PIXBUF_ROTATE_CLOCKWISE));
    if (rotated == nullptr)
        return;
    push_history(std::move(rotated));
    // A turned wide capture is as tall as the screen is wide: at the same
    // zoom the bottom bar, with this button and undo, would leave the screen.
    fit_shown_image(zoom_level);
    if (window == nullptr)
        return;
    if (drawing_area != nullptr)
        gtk_widget_queue_draw(drawing_area);
}

GdkPixbuf* FloatingWindow::shown_image() const {
    if (history_index < 0 || static_cast<size_t>(history_index) >= history.size())
        return nullptr;
    return history[static_cast<size_t>(history_index)].get();
}
