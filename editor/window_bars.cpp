// Header bar, toolbars, menus and the labels they carry.
#include <functional>

#include "app/i18n.h"
#include "editor/floating_window.h"
#include "editor/view_math.h"

namespace {

using Tool = FloatingWindow::Tool;

// A menu item's call into the window; freed by the signal's destroy notify.
struct MenuCall {
    // Passed to the handler as a bare pointer and not owned: freeing a MenuCall leaves the window
    // alone, so the window must outlive every item connected to it.
    FloatingWindow* self;
    std::function<void(FloatingWindow*, GtkWidget*)> call;
};

// Signals connected through connect_call arrive here. The C signature GTK needs cannot carry a
// std::function, so the callable travels in the user data and gets the item that fired as its
// second argument.
void run_menu_call(GtkWidget* item, gpointer data) {
    auto* closure = static_cast<MenuCall*>(data);
    closure->call(closure->self, item);
}

// GLib calls this when the handler's closure is finalized, for instance after the menu item is
// destroyed. That makes the signal connection the one owner of the MenuCall, and nobody else may
// delete it.
void free_menu_call(gpointer data, GClosure*) {
    delete static_cast<MenuCall*>(data);
}

// Works only for signals whose handlers take the widget and the user data and return nothing, such
// as "activate" and "toggled", because run_menu_call has exactly that signature.
void connect_call(GtkWidget* item, const char* signal, FloatingWindow* self,
                  std::function<void(FloatingWindow*, GtkWidget*)> call) {
    g_signal_connect_data(item, signal, G_CALLBACK(run_menu_call),
                          new MenuCall{self, std::move(call)}, free_menu_call,
                          static_cast<GConnectFlags>(0));
}

GtkWidget* add_item(GtkWidget* menu, const char* label) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

// For window methods without arguments. The member pointer is captured by value, so the lambda
// stays valid after this function returns; methods that need an argument or the item go through
// connect_call instead.
void add_command(GtkWidget* menu, const char* label, FloatingWindow* self,
                 void (FloatingWindow::*member)()) {
    connect_call(add_item(menu, label), "activate", self,
                 [member](FloatingWindow* fw, GtkWidget*) { (fw->*member)(); });
}

// Connects an existing static handler directly: it gets the item and, as user data, the window. No
// MenuCall is allocated, so nothing has to be freed with the item.
void add_handler(GtkWidget* menu, const char* label, FloatingWindow* self,
                 void (*handler)(GtkWidget*, gpointer)) {
    g_signal_connect(add_item(menu, label), "activate", G_CALLBACK(handler), self);
}

// The state is set before the caller connects "toggled", so building a menu with a checked item
// does not run the item's handler.
GtkWidget* add_check(GtkWidget* menu, const char* label, bool active) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(label);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), active);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

void add_separator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

// Returns the new inner menu, not the item that opens it, so the caller can append entries to it.
// The inner menu belongs to that item and goes with it.
GtkWidget* add_submenu(GtkWidget* menu, const char* label) {
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(add_item(menu, label)), sub);
    return sub;
}

// The tool travels on the item as an integer packed into a pointer, Pen as 1 up to Text as 10,
// under the same key the toolbar's radio buttons use. The lambda reads it back from the item, so
// it captures nothing and one body serves every tool.
void add_tool_item(GtkWidget* menu, const char* label, Tool tool, FloatingWindow* self) {
    GtkWidget* item = add_item(menu, label);
    g_object_set_data(G_OBJECT(item), "tool-enum", GINT_TO_POINTER(static_cast<int>(tool)));
    connect_call(item, "activate", self, [](FloatingWindow* fw, GtkWidget* w) {
        fw->handle_tool_change(
            static_cast<Tool>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "tool-enum"))));
    });
}

bool check_state(GtkWidget* item) {
    return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
}

// A check item for the on/off member `flag` of the drawing style, which also
// sets the toolbar's check button (read at the time: it may be gone by then).
void add_style_check(GtkWidget* menu, const char* label, FloatingWindow* self,
                     bool ShapeStyle::*flag, GtkWidget* FloatingWindow::*check) {
    connect_call(add_check(menu, label, self->style.*flag), "toggled", self,
                 [flag, check](FloatingWindow* fw, GtkWidget* item) {
                     // The style is copied when the item is toggled, not when the menu is built,
                     // so color, width and the other flag keep the values they have by then and
                     // only `flag` changes.
                     ShapeStyle changed = fw->style;
                     changed.*flag = check_state(item);
                     // The style has to be stored before the toolbar button is set below, since
                     // setting the button runs its "toggled" handler, which compares against the
                     // stored style.
                     fw->change_style(changed);
                     // The button's own handler then finds no change to store.
                     if (fw->*check != nullptr)
                         gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw->*check), changed.*flag);
                 });
}

// A GtkToolbar accepts only GtkToolItem children, so labels, spin buttons and other plain widgets
// need this wrapper. The window keeps pointers to the inner widget, not to the wrapper.
GtkToolItem* holding(GtkWidget* child) {
    GtkToolItem* item = gtk_tool_item_new();
    gtk_container_add(GTK_CONTAINER(item), child);
    return item;
}

void append(GtkWidget* toolbar, GtkToolItem* item) {
    // Position -1 means after the last item, so the order of the append calls is the order on
    // screen.
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), item, -1);
}

// An icon-only tool button at the end of `toolbar`, "clicked" going to
// `clicked` with the window; returns the button.
GtkWidget* append_icon_button(GtkWidget* toolbar, const char* icon, const char* tooltip,
                              void (*clicked)(GtkWidget*, gpointer), FloatingWindow* self) {
    // Created without an icon widget or a label; the icon comes from the theme by name in the next
    // step, and the tooltip is the only text the button carries.
    GtkToolItem* item = gtk_tool_button_new(nullptr, nullptr);
    gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(item), icon);
    gtk_tool_item_set_tooltip_text(item, tooltip);
    g_signal_connect(item, "clicked", G_CALLBACK(clicked), self);
    append(toolbar, item);
    return GTK_WIDGET(item);
}

void append_separator(GtkWidget* toolbar) {
    append(toolbar, gtk_separator_tool_item_new());
}

GtkWidget* image_button(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_widget_set_tooltip_text(button, tooltip);
    return button;
}

// The initial state is set before the button is returned, so a caller that connects "toggled"
// afterwards does not get a call for it.
GtkWidget* image_toggle(const char* icon, const char* tooltip, bool active) {
    GtkWidget* button = gtk_toggle_button_new();
    gtk_container_add(GTK_CONTAINER(button),
                      gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_MENU));
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), active);
    return button;
}

// One row of the tool table. The label and tooltip hold the untranslated text and go through _()
// when the buttons are built; the icon name is used as it is.
struct ToolEntry {
    Tool tool;
    const char* icon;
    const char* label;
    const char* tooltip;
};

// The order here is the order of the buttons, and the first row starts the radio group, so Pen is
// the button that is active at first. A tool added here also needs a case in kinds_of and, to
// appear in the menu, an entry in create_common_menu.
const ToolEntry kTools[] = {
    {Tool::Pen, "vx-tool-pen-symbolic", N_("Pen"), N_("Pen (P)")},
    /* TRANSLATORS: the highlighter pen, which draws broad translucent strokes */
    {Tool::Marker, "vx-tool-marker-symbolic", N_("Marker"), N_("Marker (M)")},
    {Tool::Line, "vx-tool-line-symbolic", N_("Line"), N_("Line (L)")},
    {Tool::Rectangle, "vx-tool-rectangle-symbolic", N_("Rectangle"), N_("Rectangle (R)")},
    /* TRANSLATORS: the tool that draws a solid rectangle; keep it short */
    {Tool::FilledRect, "vx-tool-filled-rectangle-symbolic", N_("Filled Rect"),
     N_("Filled Rect (Shift+R)")},
    {Tool::Arrow, "vx-tool-arrow-symbolic", N_("Arrow"), N_("Arrow (A)")},
    /* TRANSLATORS: the crop tool: the image keeps only the dragged rectangle */
    {Tool::Trim, "vx-tool-trim-symbolic", N_("Trim"), N_("Trim (C)")},
    /* TRANSLATORS: the tool that pixelates the dragged rectangle */
    {Tool::Mosaic, "vx-tool-mosaic-symbolic", N_("Mosaic"), N_("Mosaic (O)")},
    /* TRANSLATORS: the tool that blurs the dragged rectangle (a command, not
       an adjective) */
    {Tool::Blur, "vx-tool-blur-symbolic", N_("Blur"), N_("Blur (B)")},
    {Tool::Text, "vx-tool-text-symbolic", N_("Text"), N_("Text (T)")},
};

// The cast is there because GtkTargetEntry declares its target as a non-const string. The image is
// offered as a list of file URIs, and on_drag_data_get supplies the data when a drop target asks
// for it.
const GtkTargetEntry kDragTargets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};

// The reference taken when the idle was queued keeps the object valid even if something else
// destroyed the menu in between. It is given back here, and G_SOURCE_REMOVE makes the idle run
// once.
gboolean destroy_menu_later(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

// A right-click menu goes once it has closed; the item's "activate" comes
// after "deactivate", so the destruction waits for the main loop.
void on_context_menu_deactivate(GtkMenuShell* menu, gpointer) {
    g_idle_add(destroy_menu_later, g_object_ref(menu));  // the idle owns this reference
}

}  // namespace

void FloatingWindow::build_header_bar() {
    header_bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_bar), TRUE);
    gtk_header_bar_set_title(GTK_HEADER_BAR(header_bar), _("Vellumix"));

    /* TRANSLATORS: keeps the window above all other windows */
    keep_above_button = image_toggle("vx-pin-symbolic", _("Keep Above"), true);
    toolbar_toggle_button =
        image_toggle("vx-taskbar-toggle-symbolic", _("Toggle Toolbars (F11)"), toolbars_visible);
    // Both toggles get their initial state inside image_toggle, so connecting only now keeps
    // construction from calling the window's handlers.
    g_signal_connect(keep_above_button, "toggled", G_CALLBACK(on_keep_above_toggled), this);
    g_signal_connect(toolbar_toggle_button, "toggled", G_CALLBACK(on_toolbar_toggle), this);

    menu_button = gtk_menu_button_new();
    // A new menu button comes with an arrow as its child, and a GtkBin holds a single child, so
    // the arrow has to go before the icon can be added.
    if (GtkWidget* arrow = gtk_bin_get_child(GTK_BIN(menu_button)))
        gtk_container_remove(GTK_CONTAINER(menu_button), arrow);
    gtk_container_add(GTK_CONTAINER(menu_button),
                      gtk_image_new_from_icon_name("vx-menu-symbolic", GTK_ICON_SIZE_MENU));
    gtk_widget_set_tooltip_text(menu_button, _("Menu"));
    // This menu is built once and stays with the button, unlike the right-click menu, which is
    // built anew for each click. Its check items therefore start from the state at this moment.
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(menu_button), create_common_menu());

    gtk_header_bar_pack_start(GTK_HEADER_BAR(header_bar), keep_above_button);
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header_bar), toolbar_toggle_button);
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header_bar), menu_button);
    // GTK expects a custom title bar to be set before the window is realized, so the header bar
    // must be built before the window is shown.
    gtk_window_set_titlebar(window, header_bar);
}

void FloatingWindow::create_toolbar() {
    toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_ICONS);

    prev_button = append_icon_button(toolbar, "vx-prev-symbolic", _("Previous Image (Left)"),
                                     on_button_prev, this);

    // The same text nav_label_text gives for an empty listing; update_nav_label replaces it once
    // the files are known.
    nav_label = gtk_label_new("-/-");
    append(toolbar, holding(nav_label));

    next_button = append_icon_button(toolbar, "vx-next-symbolic", _("Next Image (Right)"),
                                     on_button_next, this);
    append_separator(toolbar);

    ocr_button = append_icon_button(toolbar, "vx-action-ocr-symbolic", _("OCR (Ctrl+O)"),
                                    on_button_ocr, this);
    append_separator(toolbar);

    copy_button = append_icon_button(toolbar, "vx-action-copy-symbolic", _("Copy (Ctrl+C)"),
                                     on_button_copy, this);

    save_button = append_icon_button(toolbar, "vx-action-save-symbolic", _("Save (Ctrl+S)"),
                                     on_button_save, this);

    save_as_button = append_icon_button(toolbar, "vx-action-save-as-symbolic",
                                        _("Save As... (Ctrl+Shift+S)"), on_button_save_as, this);

    delete_button = append_icon_button(toolbar, "vx-delete-symbolic", _("Delete (Del)"),
                                       on_button_delete, this);
    append_separator(toolbar);

    GtkWidget* zoom_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(zoom_box), "linked");
    GtkWidget* zoom_out = image_button("vx-zoom-out-symbolic", _("Zoom Out (Ctrl+-)"));
    g_signal_connect(zoom_out, "clicked", G_CALLBACK(on_zoom_out_clicked), this);
    zoom_label = gtk_label_new("100%");
    // A fixed minimum width keeps the zoom buttons from shifting under the pointer when the text
    // changes length, say from 80% to 100%. The height of -1 leaves that side to the natural size.
    gtk_widget_set_size_request(zoom_label, 55, -1);
    GtkWidget* zoom_in = image_button("vx-zoom-in-symbolic", _("Zoom In (Ctrl++)"));
    g_signal_connect(zoom_in, "clicked", G_CALLBACK(on_zoom_in_clicked), this);
    GtkWidget* zoom_reset = image_button("vx-zoom-reset-symbolic", _("Reset Zoom (Ctrl+0)"));
    g_signal_connect(zoom_reset, "clicked", G_CALLBACK(on_zoom_reset_clicked), this);
    for (GtkWidget* child : {zoom_out, zoom_label, zoom_in, zoom_reset})
        gtk_box_pack_start(GTK_BOX(zoom_box), child, FALSE, FALSE, 0);
    append(toolbar, holding(zoom_box));
    append_separator(toolbar);

    // Range and step repeat kOpacityMin, kOpacityMax and kOpacityStep from view_math.h as plain
    // numbers; change both together, or the slider and opacity_step will disagree.
    opacity_scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0.1, 1.0, 0.05);
    // A new scale starts at its lower end, 0.1. Full opacity is set before "value-changed" is
    // connected, so the handler does not run for it.
    gtk_range_set_value(GTK_RANGE(opacity_scale), 1.0);
    gtk_widget_set_size_request(opacity_scale, 100, -1);
    gtk_widget_set_tooltip_text(opacity_scale, _("Opacity (PageUp/Down)"));
    g_signal_connect(opacity_scale, "value-changed", G_CALLBACK(on_opacity_slider_changed), this);
    append(toolbar, holding(opacity_scale));

    // An undrawn separator that expands takes up all the spare width and so pushes the drag handle
    // to the far end of the toolbar.
    GtkToolItem* spacer = gtk_separator_tool_item_new();
    gtk_separator_tool_item_set_draw(GTK_SEPARATOR_TOOL_ITEM(spacer), FALSE);
    gtk_tool_item_set_expand(spacer, TRUE);
    append(toolbar, spacer);

    // A GtkImage has no window of its own and receives no button events, so the event box around
    // it is what makes the handle draggable.
    drag_handle = gtk_event_box_new();
    gtk_container_add(
        GTK_CONTAINER(drag_handle),
        gtk_image_new_from_icon_name("vx-drag-handle-symbolic", GTK_ICON_SIZE_LARGE_TOOLBAR));
    /* TRANSLATORS: tooltip of a handle; dragging it into another program or
       a folder hands over the image as a PNG file */
    gtk_widget_set_tooltip_text(drag_handle, _("Drag Me to share the image"));
    gtk_drag_source_set(drag_handle, GDK_BUTTON1_MASK, kDragTargets, G_N_ELEMENTS(kDragTargets),
                        GDK_ACTION_COPY);
    gtk_drag_source_set_icon_name(drag_handle, "vx-drag-handle-symbolic");
    g_signal_connect(drag_handle, "drag-data-get", G_CALLBACK(on_drag_data_get), this);
    append(toolbar, holding(drag_handle));
}

void FloatingWindow::create_bottom_toolbar() {
    bottom_toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(bottom_toolbar), GTK_TOOLBAR_BOTH_HORIZ);

    // Null only until the first button exists. That button starts the group and the later ones
    // join through it, so at most one tool is active at a time.
    GtkRadioToolButton* group = nullptr;
    for (const ToolEntry& entry : kTools) {
        GtkToolItem* item = group == nullptr ? gtk_radio_tool_button_new(nullptr)
                                             : gtk_radio_tool_button_new_from_widget(group);
        if (group == nullptr)
            group = GTK_RADIO_TOOL_BUTTON(item);
        gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(item), entry.icon);
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), _(entry.label));
        gtk_tool_item_set_tooltip_text(item, _(entry.tooltip));
        // Not marked important: in the icons-beside-text style GTK then shows
        // the icon alone and the label only as the tooltip and overflow menu
        // entry, which keeps the window as narrow as a small capture.
        g_object_set_data(G_OBJECT(item), "tool-enum",
                          GINT_TO_POINTER(static_cast<int>(entry.tool)));
        // Switching tools emits "toggled" twice, for the button that goes off and for the one that
        // comes on, so the handler has to check the state of the button it is given.
        g_signal_connect(item, "toggled", G_CALLBACK(on_tool_toggled), this);
        append(bottom_toolbar, item);
        // Kept by tool so that a button can be found from a Tool value. The pointers are not
        // owned; they are valid only as long as the toolbar lives.
        tool_buttons[entry.tool] = GTK_WIDGET(item);
    }
    append_separator(bottom_toolbar);

    color_button = gtk_color_button_new_with_rgba(&style.color);
    gtk_widget_set_tooltip_text(color_button, _("Color"));
    g_signal_connect(color_button, "color-set", G_CALLBACK(on_color_button_clicked), this);
    append(bottom_toolbar, holding(color_button));

    width_spin = gtk_spin_button_new_with_range(1, 50, 1);
    // The controls for width, shadow and outline are filled from the style before their signals
    // are connected, so building the toolbar does not write to the style.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(width_spin), style.line_width);
    gtk_widget_set_tooltip_text(width_spin, _("Line Width ([ / ])"));
    g_signal_connect(width_spin, "value-changed", G_CALLBACK(on_width_spin_changed), this);
    append(bottom_toolbar, holding(width_spin));

    /* TRANSLATORS: check box: new shapes and text get a drop shadow */
    shadow_check = gtk_check_button_new_with_label(_("Shadow"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shadow_check), style.shadow_enabled);
    gtk_widget_set_tooltip_text(shadow_check, _("Shadow"));
    g_signal_connect(shadow_check, "toggled", G_CALLBACK(on_shadow_toggled), this);
    append(bottom_toolbar, holding(shadow_check));

    /* TRANSLATORS: check box: new shapes and text get a contrasting outline
       around their strokes */
    outline_check = gtk_check_button_new_with_label(_("Outline"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(outline_check), style.outline_enabled);
    gtk_widget_set_tooltip_text(outline_check, _("Outline"));
    g_signal_connect(outline_check, "toggled", G_CALLBACK(on_outline_toggled), this);
    append(bottom_toolbar, holding(outline_check));
    append_separator(bottom_toolbar);

    // Undo and redo are kept in members because update_action_sensitivity greys them out; the
    // rotate button below is not stored.
    undo_button = append_icon_button(bottom_toolbar, "vx-undo-symbolic", _("Undo (Ctrl+Z)"),
                                     on_button_undo, this);

    redo_button = append_icon_button(bottom_toolbar, "vx-redo-symbolic", _("Redo (Ctrl+Y)"),
                                     on_button_redo, this);
    append_separator(bottom_toolbar);

    append_icon_button(bottom_toolbar, "vx-tool-rotate-symbolic", _("Rotate"), on_button_rotate,
                       this);
}

// Serves both the header's menu button and the right-click menu. The check items take their state
// from the window at this moment and are not stored in any member, so later changes elsewhere do
// not reach a menu already built.
GtkWidget* FloatingWindow::create_common_menu() {
    GtkWidget* menu = gtk_menu_new();

    GtkWidget* tools = add_submenu(menu, _("Tools"));
    /* TRANSLATORS: the key in parentheses works whatever the language: keep
       it, and name modifiers (Ctrl, Shift) as the desktop does */
    add_tool_item(tools, _("Pen (P)"), Tool::Pen, this);
    /* TRANSLATORS: the highlighter pen; M is its key */
    add_tool_item(tools, _("Marker (M)"), Tool::Marker, this);
    add_tool_item(tools, _("Text (T)"), Tool::Text, this);
    add_separator(tools);
    add_tool_item(tools, _("Line (L)"), Tool::Line, this);
    add_tool_item(tools, _("Arrow (A)"), Tool::Arrow, this);
    add_tool_item(tools, _("Rectangle (R)"), Tool::Rectangle, this);
    add_tool_item(tools, _("Filled Rect (Shift+R)"), Tool::FilledRect, this);
    add_separator(tools);
    /* TRANSLATORS: the crop tool; C is its key */
    add_tool_item(tools, _("Trim (C)"), Tool::Trim, this);
    add_tool_item(tools, _("Mosaic (O)"), Tool::Mosaic, this);
    /* TRANSLATORS: the blur tool; B is its key */
    add_tool_item(tools, _("Blur (B)"), Tool::Blur, this);
    add_separator(tools);
    add_command(tools, _("Color..."), this, &FloatingWindow::handle_pick_color);
    // The width method takes a direction, which add_command cannot pass on, so both width items
    // wrap the call in a lambda.
    connect_call(add_item(tools, _("Increase Width (])")), "activate", this,
                 [](FloatingWindow* fw, GtkWidget*) { fw->handle_line_width_change(true); });
    connect_call(add_item(tools, _("Decrease Width ([)")), "activate", this,
                 [](FloatingWindow* fw, GtkWidget*) { fw->handle_line_width_change(false); });
    add_style_check(tools, _("Shadow"), this, &ShapeStyle::shadow_enabled,
                    &FloatingWindow::shadow_check);
    add_style_check(tools, _("Outline"), this, &ShapeStyle::outline_enabled,
                    &FloatingWindow::outline_check);
    add_separator(tools);
    add_command(tools, _("Rotate"), this, &FloatingWindow::handle_rotate);

    /* TRANSLATORS: menu heading over zoom, keep above, the toolbars and
       moving between the saved images */
    GtkWidget* view = add_submenu(menu, _("View & Nav"));
    add_command(view, _("Zoom In (Ctrl++)"), this, &FloatingWindow::handle_zoom_in);
    add_command(view, _("Zoom Out (Ctrl+-)"), this, &FloatingWindow::handle_zoom_out);
    add_command(view, _("Reset Zoom (Ctrl+0)"), this, &FloatingWindow::handle_zoom_reset);
    add_separator(view);
    connect_call(add_check(view, _("Keep Above"), keep_above), "toggled", this,
                 [](FloatingWindow* fw, GtkWidget* item) {
                     // The item's new state is stored first and then passed to the window and to
                     // the header button. Each is tested for null because it may be missing when
                     // the item is toggled.
                     fw->keep_above = check_state(item);
                     if (fw->window != nullptr)
                         gtk_window_set_keep_above(fw->window, fw->keep_above);
                     if (fw->keep_above_button != nullptr)
                         gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw->keep_above_button),
                                                      fw->keep_above);
                 });
    connect_call(add_check(view, _("Toggle Toolbars (F11)"), toolbars_visible), "toggled", this,
                 [](FloatingWindow* fw, GtkWidget* item) {
                     // handle_toolbar_toggle takes no target state, so it is called only when the
                     // item and the window disagree. With the toolbars already visible, checking
                     // the item changes nothing.
                     if (check_state(item) != fw->toolbars_visible)
                         fw->handle_toolbar_toggle();
                 });
    add_separator(view);
    add_command(view, _("Previous Image (Left)"), this, &FloatingWindow::handle_prev_image);
    add_command(view, _("Next Image (Right)"), this, &FloatingWindow::handle_next_image);

    add_separator(menu);
    add_handler(menu, _("Copy (Ctrl+C)"), this, on_menu_copy);
    add_handler(menu, _("Save (Ctrl+S)"), this, on_menu_save);
    add_command(menu, _("Save As... (Ctrl+Shift+S)"), this, &FloatingWindow::handle_save_as);
    add_command(menu, _("Delete (Del)"), this, &FloatingWindow::handle_delete);
    add_separator(menu);
    add_handler(menu, _("OCR (Ctrl+O)"), this, on_menu_ocr);
    add_handler(menu, _("Print... (Ctrl+P)"), this, on_menu_print);
    add_separator(menu);
    add_handler(menu, _("Settings (Ctrl+,)"), this, on_menu_settings);
    add_handler(menu, _("About (F1)"), this, on_menu_about);
    add_separator(menu);
    add_handler(menu, _("Close (Esc)"), this, on_menu_close);

    // For a GtkMenu this shows the items and submenus but not the menu itself. show_context_menu
    // depends on that: its visibility test after the popup tells whether the menu really opened.
    gtk_widget_show_all(menu);
    return menu;
}

void FloatingWindow::show_context_menu(GdkEventButton* event) {
    GtkWidget* menu = create_common_menu();
    if (drawing_area != nullptr)
        gtk_menu_attach_to_widget(GTK_MENU(menu), drawing_area, nullptr);
    // Connected before the popup, so that a menu closed right away is still destroyed. Each right
    // click builds a new menu, and without this handler they would pile up.
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_context_menu_deactivate), nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(event));
    // A menu that could not take the pointer (another client held it) is
    // not shown and never deactivates, so nothing else would destroy it.
    if (!gtk_widget_get_visible(menu))
        gtk_widget_destroy(menu);
}

// Returns quietly while the bottom toolbar has not been built, so history changes may call it at
// any time.
void FloatingWindow::update_action_sensitivity() {
    if (undo_button == nullptr || redo_button == nullptr)
        return;
    // Signed on purpose: for an empty history count - 1 must be -1, not a huge unsigned number
    // that would enable redo. With 3 entries, index 2 allows only undo, index 0 only redo and
    // index 1 both.
    const int count = static_cast<int>(history.size());
    gtk_widget_set_sensitive(undo_button, history_index > 0);
    gtk_widget_set_sensitive(redo_button, history_index < count - 1);
}

void FloatingWindow::update_zoom_label() {
    if (zoom_label == nullptr)
        return;
    // A level of 1.5625, two steps in from 1.0, shows as 156%, since zoom_percent drops the
    // fraction.
    const std::string text = std::to_string(zoom_percent(zoom_level)) + "%";
    gtk_label_set_text(GTK_LABEL(zoom_label), text.c_str());
}

void FloatingWindow::update_nav_label() {
    if (nav_label == nullptr || prev_button == nullptr || next_button == nullptr)
        return;
    const std::string text = nav_label_text(current_image_index, image_files.size());
    gtk_label_set_text(GTK_LABEL(nav_label), text.c_str());
    // Both buttons depend only on whether there are files, not on the position, so their handlers
    // are also called at the first and last image and when the shown image is not in the list.
    const bool any = !image_files.empty();
    gtk_widget_set_sensitive(prev_button, any);
    gtk_widget_set_sensitive(next_button, any);
}
