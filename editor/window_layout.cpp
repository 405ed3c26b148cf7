// Record, construction and layout of the annotation window.
#include <algorithm>

#include "capture/trace.h"
#include "editor/drawing_style.h"
#include "editor/floating_window.h"
#include "editor/stale_menu_grab.h"
#include "editor/view_math.h"
#include "settings/settings.h"

namespace {

// Without a compositor GTK frames a client-side decorated window with a solid
// resize border. The window is placed before it is mapped, and a window
// manager that keeps new windows on screen then pushes a window whose border
// would start left of the screen inwards, so a capture at the left edge would
// no longer lie over its region. The window sizes itself, so it has no use
// for the border.
void drop_solid_frame(GtkWidget* window) {
    static GtkCssProvider* provider = nullptr;  // lives as long as the screen
    if (provider == nullptr) {
        provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider,
                                        "window.vellumix-annotation.solid-csd,"
                                        "window.vellumix-annotation.solid-csd decoration {"
                                        " padding: 0; margin: 0; border-width: 0;"
                                        " box-shadow: none; }",
                                        -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                  GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "vellumix-annotation");
}

}  // namespace

FloatingWindow::FloatingWindow(GtkApplication* app_, GdkPixbuf* image, int x, int y)
    : FloatingWindow(app_, image, x, y, false) {}

FloatingWindow::FloatingWindow(GtkApplication* app_, GdkPixbuf* image, int x, int y, bool spare)
    : app(app_), initial_x(x), initial_y(y) {
    const Settings* settings = Settings::instance();
    style = style_from_settings(*settings);
    toolbars_visible = settings->toolbars_visible;

    if (spare) {
        awaiting_capture = true;
        create_window();
        return;
    }
    if (image != nullptr) {
        // A capture is as large as the screen: a copy would be a third
        // image-sized buffer for as long as the window is open.
        push_history(GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(image))));
        timing_mark("window: image taken");
        create_window();
        timing_mark("window: built");
        return;
    }
    create_window();
    scan_image_files();
    if (!image_files.empty())
        load_image_file(image_files.back());
}

FloatingWindow::~FloatingWindow() {
    if (copy_feedback_timeout_id != 0)
        g_source_remove(copy_feedback_timeout_id);
    copy_feedback_timeout_id = 0;
    if (save_feedback_timeout_id != 0)
        g_source_remove(save_feedback_timeout_id);
    save_feedback_timeout_id = 0;
    drop_view_surface();
}

void FloatingWindow::show() {
    if (window != nullptr)
        gtk_widget_show(GTK_WIDGET(window));
    timing_mark("window: show");
    scan_image_files();
    timing_mark("window: save folder scanned");
}

namespace {

// The window's pending move, while its timeout has not run.
constexpr char kPendingMove[] = "vellumix-pending-move";

}  // namespace

gboolean delayed_move(gpointer data) {
    auto* move = static_cast<MoveData*>(data);
    g_autoptr(GtkWidget) widget = static_cast<GtkWidget*>(g_weak_ref_get(&move->window));
    if (widget != nullptr && !gtk_widget_in_destruction(widget))
        gtk_window_move(GTK_WINDOW(widget), move->x, move->y);
    return G_SOURCE_REMOVE;
}

void destroy_move_data(gpointer data) {
    auto* move = static_cast<MoveData*>(data);
    if (GObject* window = static_cast<GObject*>(g_weak_ref_get(&move->window))) {
        if (g_object_get_data(window, kPendingMove) == move)
            g_object_set_data(window, kPendingMove, nullptr);
        g_object_unref(window);
    }
    g_weak_ref_clear(&move->window);
    delete move;
}

guint schedule_delayed_move(GtkWindow* window, int x, int y) {
    auto* move = new MoveData;  // freed by destroy_move_data
    g_weak_ref_init(&move->window, window);
    move->x = x;
    move->y = y;
    move->source_id =
        g_timeout_add_full(G_PRIORITY_DEFAULT, 10, delayed_move, move, destroy_move_data);
    g_object_set_data(G_OBJECT(window), kPendingMove, move);
    return move->source_id;
}

bool take_pending_move(GtkWindow* window, int* x, int* y) {
    auto* move = static_cast<MoveData*>(g_object_get_data(G_OBJECT(window), kPendingMove));
    if (move == nullptr)
        return false;
    *x = move->x;
    *y = move->y;
    g_source_remove(move->source_id);  // its destroy notify frees the record
    return true;
}

void FloatingWindow::create_window() {
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window = GTK_WINDOW(top);
    // A group of its own, which its dialogs join by being transient for it:
    // a modal dialog then holds the keys and clicks of this window only, and
    // the other windows stay usable instead of handing their keys to it.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, window);
    g_object_unref(group);  // the window keeps the group
    // Every dialog and menu of the program opens from one of these windows.
    watch_for_stale_menu_grabs();
    gtk_window_set_resizable(window, TRUE);
    gtk_widget_set_app_paintable(top, TRUE);
    gtk_window_set_keep_above(window, TRUE);
    drop_solid_frame(top);
    if (app != nullptr)
        gtk_application_add_window(app, window);

    build_header_bar();
    timing_mark("window: header bar");
    build_main_layout();
    timing_mark("window: tool bars");

    device_scale = std::max(1, gtk_widget_get_scale_factor(top));
    if (shown_image() != nullptr)
        request_view_size();
    if (!toolbars_visible) {
        gtk_widget_set_no_show_all(toolbar, TRUE);
        gtk_widget_set_no_show_all(bottom_toolbar, TRUE);
    }

    g_signal_connect(top, "destroy", G_CALLBACK(on_window_destroy), this);
    g_signal_connect(top, "delete-event", G_CALLBACK(on_window_delete_event), this);
    g_signal_connect(top, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(top, "size-allocate", G_CALLBACK(on_window_size_allocate), this);

    g_signal_connect(drawing_area, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(drawing_area, "realize", G_CALLBACK(on_drawing_area_realize), this);
    gtk_widget_add_events(
        drawing_area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(drawing_area, "button-press-event", G_CALLBACK(on_drawing_area_button_press),
                     this);
    g_signal_connect(drawing_area, "button-release-event",
                     G_CALLBACK(on_drawing_area_button_release), this);
    g_signal_connect(drawing_area, "motion-notify-event", G_CALLBACK(on_drawing_area_motion_notify),
                     this);
    g_signal_connect(drawing_area, "grab-notify", G_CALLBACK(on_drawing_area_grab_notify), this);

    gtk_widget_set_can_focus(drawing_area, TRUE);
    if (awaiting_capture) {
        // Everything but the map: the styles, icons and sizes are worked out
        // now, while the user is still selecting.
        gtk_widget_show_all(header_bar);
        gtk_widget_show_all(main_box);
        // Undo, redo, previous and next as they will be when it opens: an
        // insensitive button's icon is drawn in other colours.
        update_action_sensitivity();
        scan_image_files();
        gtk_widget_realize(top);
        return;
    }
    gtk_widget_show_all(top);
    timing_mark("window: shown (show_all)");
    present_contents();
}

void FloatingWindow::present_contents() {
    if (!toolbars_visible) {
        gtk_widget_hide(toolbar);
        gtk_widget_hide(bottom_toolbar);
    }
    gtk_widget_grab_focus(drawing_area);
    update_action_sensitivity();
}

void FloatingWindow::build_main_layout() {
    main_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), main_box);
    create_toolbar();
    gtk_box_pack_start(GTK_BOX(main_box), toolbar, FALSE, FALSE, 0);
    drawing_area = gtk_drawing_area_new();
    gtk_box_pack_start(GTK_BOX(main_box), drawing_area, TRUE, TRUE, 0);
    create_bottom_toolbar();
    gtk_box_pack_start(GTK_BOX(main_box), bottom_toolbar, FALSE, FALSE, 0);
}

void FloatingWindow::enter_nested_loop() {
    ++nested_loop_depth;
}

void FloatingWindow::leave_nested_loop() {
    --nested_loop_depth;
    if (nested_loop_depth == 0 && delete_pending) {
        delete_pending = false;
        // Our callers are still on the stack; the object goes once they have
        // returned to the main loop.
        g_idle_add(on_deferred_delete, this);
    }
}

gboolean FloatingWindow::on_deferred_delete(gpointer self) {
    auto* fw = static_cast<FloatingWindow*>(self);
    GtkApplication* app = fw->app;
    delete fw;
    if (app != nullptr)
        g_application_release(G_APPLICATION(app));
    return G_SOURCE_REMOVE;
}

void FloatingWindow::update_layout() {
    if (window == nullptr)
        return;

    timing_mark("layout: pumping");
    enter_nested_loop();
    while (gtk_events_pending())
        gtk_main_iteration();
    leave_nested_loop();
    timing_mark("layout: pumped");
    if (window == nullptr)
        return;  // closed by a handler run above

    // Measured after the pumping: a handler run there may have changed the image.
    const int w = shown_image() != nullptr ? image_offset_x + view_width() : 0;
    gtk_window_resize(window, std::max(bar_width(), w), 1);
}

int FloatingWindow::bar_width() const {
    int b = get_real_preferred_width(header_bar);
    if (toolbars_visible) {
        b = std::max(
            {b, get_real_preferred_width(toolbar), get_real_preferred_width(bottom_toolbar)});
    }
    return b;
}

int FloatingWindow::get_real_preferred_width(GtkWidget* widget) {
    if (widget == nullptr || !gtk_widget_get_visible(widget))
        return 0;
    GtkRequisition natural;
    gtk_widget_get_preferred_size(widget, nullptr, &natural);
    std::vector<int> child_widths;
    const bool container = GTK_IS_CONTAINER(widget);
    if (natural.width <= 100 && container) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l != nullptr; l = l->next) {
            GtkWidget* child = GTK_WIDGET(l->data);
            if (!gtk_widget_get_visible(child))
                continue;
            GtkRequisition child_natural;
            gtk_widget_get_preferred_size(child, nullptr, &child_natural);
            child_widths.push_back(child_natural.width);
        }
        g_list_free(children);
    }
    return corrected_bar_width(natural.width, container, child_widths);
}

void FloatingWindow::forget_widgets() {
    window = nullptr;
    for (GtkWidget** widget :
         {&header_bar,    &main_box,       &toolbar,           &bottom_toolbar,
          &drawing_area,  &menu_button,    &keep_above_button, &toolbar_toggle_button,
          &delete_button, &save_as_button, &drag_handle,       &prev_button,
          &next_button,   &nav_label,      &copy_button,       &save_button,
          &undo_button,   &redo_button,    &ocr_button,        &opacity_scale,
          &zoom_label,    &color_button,   &width_spin,        &shadow_check,
          &outline_check}) {
        *widget = nullptr;
    }
    tool_buttons.clear();
}

void FloatingWindow::on_window_destroy(GtkWidget*, gpointer self) {
    auto* fw = static_cast<FloatingWindow*>(self);
    fw->forget_widgets();
    if (fw->nested_loop_depth > 0) {
        // A member further up the stack is still running: delete later, and
        // keep the application running until then.
        fw->delete_pending = true;
        if (fw->app != nullptr)
            g_application_hold(G_APPLICATION(fw->app));
        return;
    }
    delete fw;
}

gboolean FloatingWindow::on_window_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<FloatingWindow*>(self)->handle_close();
    return TRUE;  // handle_close destroys the window when closing goes ahead
}

void FloatingWindow::resize_to_image() {
    if (shown_image() == nullptr || drawing_area == nullptr)
        return;
    keep_image_on_monitor();
    request_view_size();
    update_layout();
}
