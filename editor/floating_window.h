// The annotation window: one floating, kept-above window showing one image.
//
// The members are implemented across several files, one per concern:
//   editor/window_layout.cpp    record, construction and layout
//   editor/window_spare.cpp     the window built ahead of a capture
//   editor/window_placement.cpp placement over the captured region
//   editor/window_bars.cpp      header bar, toolbars, menus, labels
//   editor/window_keys.cpp      key handler and one-line command adapters
//   editor/window_view.cpp      zoom, opacity, keep-above, toolbar toggle
//   editor/window_sharing.cpp   clipboard, drag-and-drop, about
//   editor/window_print.cpp     printing
//   editor/window_tools.cpp     tool choice, pointer input, redraw, style controls
//   editor/window_commit.cpp    turning a finished drag into a new image
//   editor/window_history.cpp   push, undo, redo, rotate
//   editor/window_text_dialog.cpp  the text tool's entry dialog
//   files/window_saving.cpp     save path, save, save as
//   files/window_closing.cpp    unsaved-changes decision, close
//   files/window_listing.cpp    save folder scan
//   files/window_deleting.cpp   deleting the shown file
//   files/window_navigation.cpp loading and stepping through saved images
//   ocr/window_ocr.cpp          text recognition and its result dialog
//   settings/window_settings.cpp the Settings command
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/owned.h"
#include "editor/history_budget.h"
#include "editor/placement.h"
#include "editor/shape_render.h"
#include "editor/tool.h"
#include "files/image_folder.h"

class FloatingWindow {
public:
    using Tool = ::Tool;

    // Builds the record and the window, but does not show it. `image` may be
    // null (browse mode); the window takes a reference of its own, the caller
    // keeps its reference and must not change the pixels afterwards (history
    // entries are never changed in place, so no copy is needed).
    FloatingWindow(GtkApplication* app, GdkPixbuf* image, int x, int y);
    ~FloatingWindow();
    FloatingWindow(const FloatingWindow&) = delete;
    FloatingWindow& operator=(const FloatingWindow&) = delete;
    // The record alone, with no window: the widgets are the caller's to build.
    struct RecordOnly {};
    explicit FloatingWindow(RecordOnly);

    void show();

    // --- the window built ahead of a capture (window_spare.cpp)
    // Builds the next capture's window while the user is still selecting:
    // everything but the image, realized but not on the screen and not yet
    // part of the application. Nothing when one is ready.
    static void prepare_spare();
    // The window of a finished capture, not yet shown: the spare with the
    // image put in, or a new window when there is no spare or the settings
    // it copied have changed since. Takes a reference of its own on `image`.
    static FloatingWindow* open_capture(GtkApplication* app, GdkPixbuf* image, int x, int y);
    // Destroys the spare, if there is one.
    static void discard_spare();
    // Work that would delay a capture's window if done before it is on the
    // screen: run once the first frame of a window's image has been painted.
    static void set_after_first_frame(void (*work)());
    static void schedule_after_first_frame();
    // Fills what the first window of a process would fill while it is being
    // built (icons and their loader, styles, fonts, the screen reader of the
    // grab) by building the bars off screen once. Later calls do nothing.
    static void warm_up_caches();

    // --- record, construction and layout (window_layout.cpp)
    void create_window();
    // The last steps of showing a new window: toolbars hidden as the setting
    // says, focus on the drawing area, undo and redo made (in)sensitive.
    void present_contents();
    void build_main_layout();
    void update_layout();
    static int get_real_preferred_width(GtkWidget* widget);
    // The widest bar that is shown: the header bar, and the toolbars when visible.
    int bar_width() const;
    static void on_window_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_window_delete_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    // Sets the drawing area's size request to the shown image at the current
    // zoom (nothing when the history is empty) and refits the window.
    void resize_to_image();
    // update_layout and resize_to_image run nested main-loop iterations, in
    // which a handler may close the window. The object then stays valid until
    // the main loop is idle again, but `window` and every widget pointer are
    // null: callers check `window` afterwards and return at once when it is.
    // Code that runs another nested loop on this window brackets it with
    // enter_nested_loop / leave_nested_loop in the same way.
    void enter_nested_loop();
    void leave_nested_loop();

    // --- placement (window_placement.cpp)
    static void on_window_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    // The one-time placement over the captured region, with the zoom that
    // fits the monitor; once the bars have their heights.
    void apply_initial_position();
    // Drawing-area pixels to image pixels for the current zoom, offset and
    // device scale.
    ViewMapping view_mapping() const;
    // The shown image's size in drawing-area pixels (0 x 0 without an image).
    int view_width() const;
    int view_height() const;
    // Sets the drawing area's size request to the image at its offset.
    void request_view_size();
    // Work area of the monitor that holds most of the screen rectangle.
    ScreenRect work_area_for(const ScreenRect& region) const;
    // After the bars were shown or hidden: the window's new left edge, and the
    // offset that keeps the image at screen x `image_x` (sets image_offset_x).
    int refit_horizontally(int image_x);
    // Before the window is resized for a new image size or zoom: the image
    // at its placed offset, moved left as far as it would otherwise pass the
    // monitor's right edge (sets image_offset_x).
    void keep_image_on_monitor();

    // --- bars and menus (window_bars.cpp)
    void build_header_bar();
    void create_toolbar();
    void create_bottom_toolbar();
    GtkWidget* create_common_menu();
    void show_context_menu(GdkEventButton* event);
    void update_action_sensitivity();
    void update_zoom_label();
    void update_nav_label();

    // --- keys and one-line adapters (window_keys.cpp)
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void on_button_prev(GtkWidget*, gpointer self);
    static void on_button_next(GtkWidget*, gpointer self);
    static void on_button_ocr(GtkWidget*, gpointer self);
    static void on_button_copy(GtkWidget*, gpointer self);
    static void on_button_save(GtkWidget*, gpointer self);
    static void on_button_save_as(GtkWidget*, gpointer self);
    static void on_button_delete(GtkWidget*, gpointer self);
    static void on_button_undo(GtkWidget*, gpointer self);
    static void on_button_redo(GtkWidget*, gpointer self);
    static void on_button_rotate(GtkWidget*, gpointer self);
    static void on_zoom_out_clicked(GtkWidget*, gpointer self);
    static void on_zoom_in_clicked(GtkWidget*, gpointer self);
    static void on_zoom_reset_clicked(GtkWidget*, gpointer self);
    static void on_menu_copy(GtkWidget*, gpointer self);
    static void on_menu_save(GtkWidget*, gpointer self);
    static void on_menu_ocr(GtkWidget*, gpointer self);
    static void on_menu_print(GtkWidget*, gpointer self);
    static void on_menu_settings(GtkWidget*, gpointer self);
    static void on_menu_about(GtkWidget*, gpointer self);
    static void on_menu_close(GtkWidget*, gpointer self);

    // --- view controls (window_view.cpp)
    void handle_zoom_in();
    void handle_zoom_out();
    void handle_zoom_reset();
    void handle_opacity_change(bool increase);
    void handle_toolbar_toggle();
    static void on_opacity_slider_changed(GtkRange* range, gpointer self);
    static void on_keep_above_toggled(GtkToggleButton* button, gpointer self);
    static void on_toolbar_toggle(GtkToggleButton* button, gpointer self);

    // --- sharing (window_sharing.cpp)
    void handle_copy();
    void handle_print();
    void handle_about();
    static gboolean on_copy_feedback_timeout(gpointer self);
    static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context,
                                 GtkSelectionData* selection, guint info, guint time,
                                 gpointer self);

    // --- tools, pointer input, redraw, style (window_tools.cpp)
    void handle_tool_change(Tool tool);
    void handle_pick_color();
    void handle_line_width_change(bool increase);
    static gboolean on_drawing_area_button_press(GtkWidget*, GdkEventButton* event, void* self);
    static gboolean on_drawing_area_motion_notify(GtkWidget*, GdkEventMotion* event, void* self);
    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, void* self);
    static void on_tool_toggled(GtkToggleToolButton* button, void* self);
    static void on_color_button_clicked(GtkWidget* button, void* self);
    static void on_width_spin_changed(GtkSpinButton* spin, void* self);
    static void on_shadow_toggled(GtkToggleButton* button, void* self);
    static void on_outline_toggled(GtkToggleButton* button, void* self);
    // Makes `changed` the drawing style and writes what differs from the old
    // one to the settings, then saves them (the store logs a failure). The
    // one way a control changes the style; the next stroke uses it.
    void change_style(const ShapeStyle& changed);
    // Releases the cached cairo surface of the shown image (see on_draw).
    void drop_view_surface();
    // Queues the redraw that follows a motion during a drag.
    void queue_preview_redraw(bool freehand);
    // The drawing area's pointer shape for the current tool.
    void update_cursor();
    static void on_drawing_area_realize(GtkWidget*, void* self);
    static void on_drawing_area_grab_notify(GtkWidget*, gboolean was_grabbed, void* self);

    // --- commits (window_commit.cpp)
    static gboolean on_drawing_area_button_release(GtkWidget*, GdkEventButton* event, void* self);
    // One per kind of commit; each reads the drag and pushes at most one image.
    void commit_trim();
    void commit_effect();   // mosaic or blur, after current_tool
    void commit_drawing();  // pen, marker, line, rectangles, arrow
    void commit_text();

    // --- history (window_history.cpp)
    void push_history(GObjectPtr<GdkPixbuf> image);  // ignores null
    void handle_undo();
    void handle_redo();
    void handle_rotate();
    GdkPixbuf* shown_image() const;  // borrowed; null when the history is empty

    // --- text entry dialog (window_text_dialog.cpp)
    static char* show_text_input_dialog(GtkWindow* parent, double* size, char** family);

    // --- saving (files/window_saving.cpp)
    // The first free automatic name in the save folder, creating the folder;
    // empty on failure, with the reason in `error`.
    std::string generate_save_path(std::string* error = nullptr);
    // True when the shown image is now on disk at current_file_path; a
    // failure has been shown to the user.
    bool handle_save();
    void handle_save_as();
    static gboolean on_save_feedback_timeout(gpointer self);

    // --- closing (files/window_closing.cpp)
    bool check_unsaved_changes();
    void handle_close();

    // --- listing, deleting, navigation (files/)
    void scan_image_files();
    void handle_delete();
    bool load_image_file(const std::string& path);
    void handle_prev_image();
    void handle_next_image();
    // --- fitting a loaded or turned image to its monitor (window_fit.cpp)
    // Sizes the window to the newly loaded shown image: the zoom is lowered
    // when image and bars would not fit the work area of the window's
    // monitor, and the window is kept on that work area. Runs nested
    // main-loop iterations like resize_to_image.
    void fit_loaded_image();
    // The same for the shown image at `wanted_zoom` or, where that would not
    // fit, lower; the image keeps its offset.
    void fit_shown_image(double wanted_zoom);

    // --- recognition and settings commands
    void handle_ocr();
    static void show_ocr_result_dialog(GtkWindow* parent, const char* text);
    void handle_settings();

    // ------------------------------------------------------------------
    // The record. Widget pointers are borrowed: the widgets belong to the
    // GTK tree under `window`.
    GtkApplication* app = nullptr;  // not owned; may be null
    GtkWindow* window = nullptr;    // reset to null right before destruction
    GtkWidget* header_bar = nullptr;
    GtkWidget* main_box = nullptr;
    GtkWidget* toolbar = nullptr;
    GtkWidget* bottom_toolbar = nullptr;
    GtkWidget* drawing_area = nullptr;
    GtkWidget* menu_button = nullptr;
    GtkWidget* keep_above_button = nullptr;
    GtkWidget* toolbar_toggle_button = nullptr;
    GtkWidget* delete_button = nullptr;
    GtkWidget* save_as_button = nullptr;
    GtkWidget* drag_handle = nullptr;
    GtkWidget* prev_button = nullptr;
    GtkWidget* next_button = nullptr;
    GtkWidget* nav_label = nullptr;
    GtkWidget* copy_button = nullptr;
    GtkWidget* save_button = nullptr;
    GtkWidget* undo_button = nullptr;
    GtkWidget* redo_button = nullptr;
    GtkWidget* ocr_button = nullptr;
    GtkWidget* opacity_scale = nullptr;
    GtkWidget* zoom_label = nullptr;
    GtkWidget* color_button = nullptr;
    GtkWidget* width_spin = nullptr;
    GtkWidget* shadow_check = nullptr;
    GtkWidget* outline_check = nullptr;

    // Plain state.
    Tool current_tool = Tool::Pen;
    std::map<Tool, GtkWidget*> tool_buttons;  // borrowed radio tool buttons
    bool is_drawing = false;
    bool keep_above = true;
    bool toolbars_visible = true;
    double zoom_level = 1.0;
    // The zoom the user last chose with the zoom commands. A loaded image
    // is shown at it where it fits, so a large file shown smaller for the
    // screen does not shrink the files shown after it.
    double chosen_zoom = 1.0;
    double start_x = 0.0;
    double start_y = 0.0;
    double current_x = 0.0;
    double current_y = 0.0;
    std::vector<Point> stroke_points;
    // The drawing style, copied from the settings when the window is built
    // (so the settings dialog reaches only later windows); changed through
    // change_style.
    ShapeStyle style;

    std::vector<GObjectPtr<GdkPixbuf>> history;
    int32_t history_index = -1;
    // Bytes of image data the history may hold; push_history drops the oldest
    // undo steps beyond it (history_budget.h).
    size_t history_budget = history_memory_budget();

    std::vector<std::string> image_files;
    int32_t current_image_index = -1;
    ImageFolderScanner folder_scanner;  // remembers probed entries between rescans
    std::string current_file_path;
    bool has_unsaved_changes = false;
    // The history entry current_file_path holds, only ever compared with the
    // shown one: an undo or redo after a save shows another entry without
    // marking the image unsaved. An entry is freed only by a push, which marks
    // it unsaved, or by a load, which sets this anew.
    const GdkPixbuf* entry_on_disk = nullptr;
    guint copy_feedback_timeout_id = 0;  // removed by the destructor
    guint save_feedback_timeout_id = 0;  // removed by the destructor
    int32_t initial_x = 0;
    int32_t initial_y = 0;
    bool initial_position_applied = false;
    // Built ahead, waiting for its capture's image (window_spare.cpp): not
    // placed, as the region is not known yet.
    bool awaiting_capture = false;

    // Where the image lies in the drawing area (window_placement.cpp). It is
    // drawn image_offset_x pixels from the drawing area's left edge when the
    // window had to end at its monitor's right edge, so that it still lies
    // over its region; and at one image pixel per device pixel at 100% on a
    // scaled (HiDPI) window.
    int image_offset_x = 0;
    // The offset the window was placed with, to which the image returns once
    // it is small enough again (undo of a rotation, zoom out).
    int placed_offset_x = 0;
    int device_scale = 1;

    // The shown image converted for painting, renewed only when the shown
    // image changes; released by drop_view_surface.
    CairoSurfacePtr view_surface;
    // Identity of the image the surface was made from, with a weak reference
    // that drops the surface when that image is finalized.
    const GdkPixbuf* view_surface_source = nullptr;
    // What the screen shows of a pen or marker drag once the queued redraws
    // have run, so that a motion that only adds a point repaints just the
    // area around the newest segment (window_tools.cpp). points == 0: unknown.
    struct QueuedPreview {
        Tool tool = Tool::Pen;
        ShapeStyle style;
        double zoom = 1.0;  // widget pixels per image pixel
        double offset_x = 0.0;
        size_t points = 0;
    };
    QueuedPreview queued_preview;

private:
    // `spare`: built ahead of a capture, with neither image nor application
    // (window_spare.cpp).
    FloatingWindow(GtkApplication* app, GdkPixbuf* image, int x, int y, bool spare);

    // Lifetime across nested main-loop iterations (window_layout.cpp).
    int nested_loop_depth = 0;
    bool delete_pending = false;  // destroyed inside a nested loop
    void forget_widgets();
    static gboolean on_deferred_delete(gpointer self);
};

// Heap record of the deferred window move (see handle_toolbar_toggle).
struct MoveData {
    GWeakRef window;
    int32_t x;
    int32_t y;
    guint source_id;  // of its timeout, for take_pending_move
};

gboolean delayed_move(gpointer data);
void destroy_move_data(gpointer data);
// Moves `window` to (x, y) after 10 ms unless it is destroyed by then;
// returns the timeout's source id.
guint schedule_delayed_move(GtkWindow* window, int x, int y);
// Cancels the move scheduled for `window` that has not run yet and gives
// its target; false when none is pending.
bool take_pending_move(GtkWindow* window, int* x, int* y);
