// The header bar, both toolbars and the common menu: order, icons, tooltips,
// labels, the radio group and the state the labels and buttons show.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace {

using Tool = FloatingWindow::Tool;

// Copies the list into a vector and frees the list. The widgets stay owned by their container, so
// the pointers are good only while it keeps them.
std::vector<GtkWidget*> children(GtkWidget* container) {
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = list; l != nullptr; l = l->next)
        out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

// The name belongs to the image and is null when the image was not made from an icon name; the
// copy returned here is empty in that case.
std::string icon_of_image(GtkWidget* image) {
    const gchar* name = nullptr;
    gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
    return name != nullptr ? name : "";
}

// A tool item keeps its tooltip on the button inside it.
std::string tooltip(GtkWidget* widget) {
    if (GTK_IS_TOOL_BUTTON(widget))
        widget = gtk_bin_get_child(GTK_BIN(widget));
    // Returns an allocated copy, or null for a widget without a tooltip.
    g_autofree gchar* text = gtk_widget_get_tooltip_text(widget);
    return text != nullptr ? text : "";
}

// What a toolbar item shows: icon name or the kind of widget it holds.
std::string describe(GtkWidget* item) {
    if (GTK_IS_SEPARATOR_TOOL_ITEM(item)) {
        // A separator that is not drawn takes up space only; if it also expands, it pushes the
        // items after it to the far end, which is described as "<spacer>".
        const bool drawn = gtk_separator_tool_item_get_draw(GTK_SEPARATOR_TOOL_ITEM(item));
        const bool expands = gtk_tool_item_get_expand(GTK_TOOL_ITEM(item));
        return drawn ? "|" : (expands ? "<spacer>" : "<blank>");
    }
    // Gives for example "vx-undo-symbolic Undo (Ctrl+Z)". Radio and toggle tool buttons are tool
    // buttons too and end here.
    if (GTK_IS_TOOL_BUTTON(item))
        return gtk_tool_button_get_icon_name(GTK_TOOL_BUTTON(item)) + std::string(" ") +
               tooltip(item);
    // What is left is a plain tool item wrapped around a single widget, and that widget decides
    // the description.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_LABEL(child))
        return std::string("label ") + gtk_label_get_text(GTK_LABEL(child));
    if (GTK_IS_EVENT_BOX(child))
        return "drag " + icon_of_image(gtk_bin_get_child(GTK_BIN(child))) + " " + tooltip(child);
    if (GTK_IS_SCALE(child))
        return "scale " + tooltip(child);
    if (GTK_IS_COLOR_BUTTON(child))
        return "color " + tooltip(child);
    if (GTK_IS_SPIN_BUTTON(child))
        return "spin " + tooltip(child);
    if (GTK_IS_CHECK_BUTTON(child))
        return std::string("check ") + gtk_button_get_label(GTK_BUTTON(child)) + " " +
               tooltip(child);
    // Says nothing about the contents; TopToolbarInOrder looks into the zoom box separately.
    if (GTK_IS_BOX(child))
        return "box";
    // An unexpected widget shows up by its type name in the list comparison, so the failure tells
    // what it was.
    return G_OBJECT_TYPE_NAME(child);
}

// Builds a shown window around a 200 x 120 image for each test, with an outline and line width set
// to values the tests can recognise in the widgets.
class WindowBars : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        Settings* s = vxtest::reset_settings();
        // Must be set before the window is constructed, as the widgets take their first state from
        // here: the outline box is expected unchecked and the width spinner at 7.
        s->outline_enabled = false;
        s->line_width = 7.0;
        GdkPixbuf* image = vxtest::make_image(200, 120);
        fw = new FloatingWindow(nullptr, image, 100, 200);  // owned by its window
        // Drops the test's own reference; from here on the image is the window's concern.
        g_object_unref(image);
        fw->show();
    }
    void TearDown() override {
        if (fw->window != nullptr)
            fw->handle_close();
        vxtest::pump_for(20);
        // The settings object is shared by the tests of this program, so the two values changed in
        // SetUp are put back, after the window has been closed.
        Settings::instance()->outline_enabled = true;
        Settings::instance()->line_width = 8.0;
    }
    // A common menu with a reference of the test's own.
    GtkWidget* create_menu_sunk() {
        // A new menu has a floating reference that nobody owns. Sinking it makes it the test's, so
        // the test has to destroy the menu and then unref it.
        return GTK_WIDGET(g_object_ref_sink(fw->create_common_menu()));
    }

    FloatingWindow* fw = nullptr;
};

TEST_F(WindowBars, HeaderBar) {
    GtkHeaderBar* bar = GTK_HEADER_BAR(fw->header_bar);
    EXPECT_TRUE(gtk_header_bar_get_show_close_button(bar));
    EXPECT_STREQ(gtk_header_bar_get_title(bar), "Vellumix");
    const std::vector<GtkWidget*> kids = children(fw->header_bar);
    // Guards the three indexes below. More children may follow, which is why this is not an exact
    // count.
    ASSERT_GE(kids.size(), 3u);
    EXPECT_EQ(kids[0], fw->keep_above_button);
    EXPECT_EQ(kids[1], fw->toolbar_toggle_button);
    EXPECT_EQ(kids[2], fw->menu_button);
    EXPECT_EQ(icon_of_image(gtk_bin_get_child(GTK_BIN(fw->keep_above_button))), "vx-pin-symbolic");
    EXPECT_EQ(icon_of_image(gtk_bin_get_child(GTK_BIN(fw->toolbar_toggle_button))),
              "vx-taskbar-toggle-symbolic");
    EXPECT_EQ(icon_of_image(gtk_bin_get_child(GTK_BIN(fw->menu_button))), "vx-menu-symbolic");
    EXPECT_EQ(tooltip(fw->keep_above_button), "Keep Above");
    EXPECT_EQ(tooltip(fw->toolbar_toggle_button), "Toggle Toolbars (F11)");
    EXPECT_EQ(tooltip(fw->menu_button), "Menu");
    // Both toggles start pressed, matching a window that is kept above and shows its toolbars.
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->keep_above_button)));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->toolbar_toggle_button)));
    EXPECT_NE(gtk_menu_button_get_popup(GTK_MENU_BUTTON(fw->menu_button)), nullptr);
    // Building fired no handler: the toolbars are still shown.
    EXPECT_TRUE(fw->toolbars_visible);
}

TEST_F(WindowBars, TopToolbarInOrder) {
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(fw->toolbar)), GTK_TOOLBAR_ICONS);
    // Comparing whole lists reports a missing, extra or swapped item in a single failure that
    // shows both orders.
    std::vector<std::string> got;
    for (GtkWidget* item : children(fw->toolbar))
        got.push_back(describe(item));
    const std::vector<std::string> want = {
        "vx-prev-symbolic Previous Image (Left)",
        "label -/-",
        "vx-next-symbolic Next Image (Right)",
        "|",
        "vx-action-ocr-symbolic OCR (Ctrl+O)",
        "|",
        "vx-action-copy-symbolic Copy (Ctrl+C)",
        "vx-action-save-symbolic Save (Ctrl+S)",
        "vx-action-save-as-symbolic Save As... (Ctrl+Shift+S)",
        "vx-delete-symbolic Delete (Del)",
        "|",
        "box",
        "|",
        "scale Opacity (PageUp/Down)",
        "<spacer>",
        "drag vx-drag-handle-symbolic Drag Me to share the image",
    };
    EXPECT_EQ(got, want);
    const std::vector<GtkWidget*> items = children(fw->toolbar);
    // The list comparison above lets the test go on after a mismatch, so the count is asserted
    // before items are indexed up to 15.
    ASSERT_EQ(items.size(), want.size());
    // The descriptions prove what is shown; these comparisons prove that the window's fields point
    // at those same widgets. Items without a field, such as separators, are skipped.
    EXPECT_EQ(items[0], fw->prev_button);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[1])), fw->nav_label);
    EXPECT_EQ(items[2], fw->next_button);
    EXPECT_EQ(items[4], fw->ocr_button);
    EXPECT_EQ(items[6], fw->copy_button);
    EXPECT_EQ(items[7], fw->save_button);
    EXPECT_EQ(items[8], fw->save_as_button);
    EXPECT_EQ(items[9], fw->delete_button);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[13])), fw->opacity_scale);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[15])), fw->drag_handle);

    // The zoom group.
    GtkWidget* zoom = gtk_bin_get_child(GTK_BIN(items[11]));
    EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(zoom), "linked"));
    // The four children are zoom out, the percentage label, zoom in and reset.
    const std::vector<GtkWidget*> z = children(zoom);
    ASSERT_EQ(z.size(), 4u);
    EXPECT_EQ(icon_of_image(gtk_button_get_image(GTK_BUTTON(z[0]))), "vx-zoom-out-symbolic");
    EXPECT_EQ(tooltip(z[0]), "Zoom Out (Ctrl+-)");
    EXPECT_EQ(z[1], fw->zoom_label);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(z[1])), "100%");
    // A requested width of 55 keeps the group from shifting as the percentage changes its number
    // of digits.
    int w = 0;
    gtk_widget_get_size_request(z[1], &w, nullptr);
    EXPECT_EQ(w, 55);
    EXPECT_EQ(icon_of_image(gtk_button_get_image(GTK_BUTTON(z[2]))), "vx-zoom-in-symbolic");
    EXPECT_EQ(tooltip(z[2]), "Zoom In (Ctrl++)");
    EXPECT_EQ(icon_of_image(gtk_button_get_image(GTK_BUTTON(z[3]))), "vx-zoom-reset-symbolic");
    EXPECT_EQ(tooltip(z[3]), "Reset Zoom (Ctrl+0)");
    // The buttons reach the commands.
    gtk_button_clicked(GTK_BUTTON(z[2]));
    EXPECT_DOUBLE_EQ(fw->zoom_level, 1.25);
    gtk_button_clicked(GTK_BUTTON(z[0]));
    gtk_button_clicked(GTK_BUTTON(z[0]));
    EXPECT_DOUBLE_EQ(fw->zoom_level, 0.8);
    gtk_button_clicked(GTK_BUTTON(z[3]));
    EXPECT_DOUBLE_EQ(fw->zoom_level, 1.0);

    // The opacity slider.
    GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(fw->opacity_scale));
    // The lower end is 0.1 and not 0, so the slider cannot make the window vanish completely.
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_lower(adj), 0.1);
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_upper(adj), 1.0);
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_step_increment(adj), 0.05);
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(adj), 1.0);
    gtk_widget_get_size_request(fw->opacity_scale, &w, nullptr);
    EXPECT_EQ(w, 100);

    // The drag source offers a file list.
    GtkTargetList* targets = gtk_drag_source_get_target_list(fw->drag_handle);
    ASSERT_NE(targets, nullptr);
    // Starts at a value that is not expected, so that the 0 checked below must have been written
    // by the lookup.
    guint info = 99;
    EXPECT_TRUE(
        gtk_target_list_find(targets, gdk_atom_intern_static_string("text/uri-list"), &info));
    EXPECT_EQ(info, 0u);
}

TEST_F(WindowBars, BottomToolbarInOrder) {
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(fw->bottom_toolbar)), GTK_TOOLBAR_BOTH_HORIZ);
    struct Want {
        Tool tool;
        const char* icon;
        const char* label;
        const char* tip;
    };
    // In toolbar order. The loop below uses the index both for this table and for the items, so a
    // new tool has to be added at the same place in both.
    const Want kTools[] = {
        {Tool::Pen, "vx-tool-pen-symbolic", "Pen", "Pen (P)"},
        {Tool::Marker, "vx-tool-marker-symbolic", "Marker", "Marker (M)"},
        {Tool::Line, "vx-tool-line-symbolic", "Line", "Line (L)"},
        {Tool::Rectangle, "vx-tool-rectangle-symbolic", "Rectangle", "Rectangle (R)"},
        {Tool::FilledRect, "vx-tool-filled-rectangle-symbolic", "Filled Rect",
         "Filled Rect (Shift+R)"},
        {Tool::Arrow, "vx-tool-arrow-symbolic", "Arrow", "Arrow (A)"},
        {Tool::Trim, "vx-tool-trim-symbolic", "Trim", "Trim (C)"},
        {Tool::Mosaic, "vx-tool-mosaic-symbolic", "Mosaic", "Mosaic (O)"},
        {Tool::Blur, "vx-tool-blur-symbolic", "Blur", "Blur (B)"},
        {Tool::Text, "vx-tool-text-symbolic", "Text", "Text (T)"},
    };
    const std::vector<GtkWidget*> items = children(fw->bottom_toolbar);
    // Ten tool buttons followed by ten other items, the latter described in the second list.
    ASSERT_EQ(items.size(), 10u + 10u);
    // Any member returns the whole group. Ten entries mean that all tools exclude each other; a
    // button outside the group could stay pressed beside another one.
    GSList* group = gtk_radio_tool_button_get_group(GTK_RADIO_TOOL_BUTTON(items[0]));
    EXPECT_EQ(g_slist_length(group), 10u);
    EXPECT_EQ(fw->tool_buttons.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const Want& w = kTools[i];
        SCOPED_TRACE(w.label);
        GtkWidget* item = items[i];
        ASSERT_TRUE(GTK_IS_RADIO_TOOL_BUTTON(item));
        EXPECT_EQ(fw->tool_buttons[w.tool], item);
        EXPECT_STREQ(gtk_tool_button_get_icon_name(GTK_TOOL_BUTTON(item)), w.icon);
        EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(item)), w.label);
        EXPECT_EQ(tooltip(item), w.tip);
        // The tool is stored on the button as a number inside a pointer. Menu items use the same
        // key, which flatten() reads.
        EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "tool-enum")),
                  static_cast<int>(w.tool));
        // Not important: the style then shows the icon alone, and the labels
        // no longer make the window several times wider than a small capture.
        EXPECT_FALSE(gtk_tool_item_get_is_important(GTK_TOOL_ITEM(item)));
        // Only the first tool, Pen, starts selected.
        EXPECT_EQ(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(item)), i == 0);
    }
    // The rest begins at index 10, so index n in the list below is item n + 10 of the toolbar.
    std::vector<std::string> rest;
    for (size_t i = 10; i < items.size(); ++i)
        rest.push_back(describe(items[i]));
    const std::vector<std::string> want = {
        "|",
        "color Color",
        "spin Line Width ([ / ])",
        "check Shadow Shadow",
        "check Outline Outline",
        "|",
        "vx-undo-symbolic Undo (Ctrl+Z)",
        "vx-redo-symbolic Redo (Ctrl+Y)",
        "|",
        "vx-tool-rotate-symbolic Rotate",
    };
    EXPECT_EQ(rest, want);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[11])), fw->color_button);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[12])), fw->width_spin);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[13])), fw->shadow_check);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[14])), fw->outline_check);
    EXPECT_EQ(items[16], fw->undo_button);
    EXPECT_EQ(items[17], fw->redo_button);
    // Initial states from the fields.
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(fw->width_spin)), 7.0);
    double lo = 0;
    double hi = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(fw->width_spin), &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 1.0);
    EXPECT_DOUBLE_EQ(hi, 50.0);
    // One box is checked and the other is not, which would catch the two being tied to each
    // other's field.
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->shadow_check)));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->outline_check)));
    // The rotate button reaches its command.
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(items[19]), nullptr);
    // Emitting the signal runs the connected handlers before the call returns, so the results can
    // be checked on the next line.
    g_signal_emit_by_name(items[19], "clicked");
    // Rotating adds a second entry after the opening image. Undo then moves the index from 1 to 0,
    // and redo moves it back to 1.
    EXPECT_EQ(fw->history.size(), 2u);
    EXPECT_TRUE(gtk_widget_get_sensitive(fw->undo_button));
    g_signal_emit_by_name(fw->undo_button, "clicked");
    EXPECT_EQ(fw->history_index, 0);
    EXPECT_TRUE(gtk_widget_get_sensitive(fw->redo_button));
    g_signal_emit_by_name(fw->redo_button, "clicked");
    EXPECT_EQ(fw->history_index, 1);
}

// Labels of a menu and, indented, of its submenus; check items marked.
void flatten(GtkWidget* menu, const std::string& indent, std::vector<std::string>& out) {
    for (GtkWidget* item : children(menu)) {
        // Comes first because a separator is a menu item as well and has no text worth listing.
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            out.push_back(indent + "--");
            continue;
        }
        std::string line = indent + gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        // The mark is the item's own check state, which can differ from the window's state once
        // the menu has been built.
        if (GTK_IS_CHECK_MENU_ITEM(item))
            line += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? " [x]" : " [ ]";
        // Missing data reads as null, so only items that select a tool get a number. This works
        // because the tools count from 1: Pen is "#1", and a tool with value 0 would look like
        // none.
        if (gpointer tool = g_object_get_data(G_OBJECT(item), "tool-enum"))
            line += " #" + std::to_string(GPOINTER_TO_INT(tool));
        out.push_back(line);
        // Each level adds two spaces, so an item's depth takes part in the comparison.
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
            flatten(sub, indent + "  ", out);
    }
}

// Searches depth first and returns the first item whose whole label matches, shortcut text
// included, or null. A submenu's own item is tested before the items inside it.
GtkWidget* find_item(GtkWidget* menu, const std::string& label) {
    for (GtkWidget* item : children(menu)) {
        if (GTK_IS_SEPARATOR_MENU_ITEM(item))
            continue;
        if (label == gtk_menu_item_get_label(GTK_MENU_ITEM(item)))
            return item;
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
            if (GtkWidget* found = find_item(sub, label))
                return found;
    }
    return nullptr;
}

TEST_F(WindowBars, CommonMenu) {
    GtkWidget* menu = create_menu_sunk();
    std::vector<std::string> got;
    flatten(menu, "", got);
    // The order is the menu's, not that of the tool numbers: Text is third with #10 and Arrow
    // comes before Rectangle. "Outline [ ]" follows from the setting made in SetUp.
    const std::vector<std::string> want = {
        "Tools",
        "  Pen (P) #1",
        "  Marker (M) #2",
        "  Text (T) #10",
        "  --",
        "  Line (L) #3",
        "  Arrow (A) #6",
        "  Rectangle (R) #4",
        "  Filled Rect (Shift+R) #5",
        "  --",
        "  Trim (C) #7",
        "  Mosaic (O) #8",
        "  Blur (B) #9",
        "  --",
        "  Color...",
        "  Increase Width (])",
        "  Decrease Width ([)",
        "  Shadow [x]",
        "  Outline [ ]",
        "  --",
        "  Rotate",
        "View & Nav",
        "  Zoom In (Ctrl++)",
        "  Zoom Out (Ctrl+-)",
        "  Reset Zoom (Ctrl+0)",
        "  --",
        "  Keep Above [x]",
        "  Toggle Toolbars (F11) [x]",
        "  --",
        "  Previous Image (Left)",
        "  Next Image (Right)",
        "--",
        "Copy (Ctrl+C)",
        "Save (Ctrl+S)",
        "Save As... (Ctrl+Shift+S)",
        "Delete (Del)",
        "--",
        "OCR (Ctrl+O)",
        "Print... (Ctrl+P)",
        "--",
        "Settings (Ctrl+,)",
        "About (F1)",
        "--",
        "Close (Esc)",
    };
    EXPECT_EQ(got, want);
    // Every item is shown.
    for (GtkWidget* item : children(menu))
        EXPECT_TRUE(gtk_widget_get_visible(item));

    // Items reach their commands through the member-call closures.
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(menu, "Zoom In (Ctrl++)")));
    EXPECT_DOUBLE_EQ(fw->zoom_level, 1.25);
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(menu, "Rotate")));
    EXPECT_EQ(fw->history.size(), 2u);
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(menu, "Increase Width (])")));
    // One step up from the 7 set in SetUp. It is read from the toolbar's spinner, so the menu
    // command must also keep that widget in step.
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(fw->width_spin)), 8.0);
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(menu, "Rectangle (R)")));
    EXPECT_EQ(fw->current_tool, Tool::Rectangle);

    // Check items set the field, the matching toolbar widget and the setting.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(find_item(menu, "Shadow")), FALSE);
    EXPECT_FALSE(fw->style.shadow_enabled);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->shadow_check)));
    EXPECT_FALSE(Settings::instance()->shadow_enabled);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(find_item(menu, "Outline")), TRUE);
    EXPECT_TRUE(fw->style.outline_enabled);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->outline_check)));
    EXPECT_TRUE(Settings::instance()->outline_enabled);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(find_item(menu, "Keep Above")), FALSE);
    // Both the field and the header bar's button have to follow, or the two controls would
    // contradict each other.
    EXPECT_FALSE(fw->keep_above);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fw->keep_above_button)));
    // TearDown does not restore the shadow setting, so it is done here. The window's own style
    // keeps the shadow off, and the new menu below still shows "Shadow [ ]": it is built from the
    // window and not from the settings.
    Settings::instance()->shadow_enabled = true;

    // A menu built now shows the current state.
    GtkWidget* fresh = create_menu_sunk();
    EXPECT_NE(fresh, menu);
    got.clear();
    flatten(fresh, "", got);
    EXPECT_NE(std::find(got.begin(), got.end(), "  Keep Above [ ]"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "  Shadow [ ]"), got.end());
    // Destroying takes the menu apart, and the unref then gives back the reference from
    // create_menu_sunk(). Both are needed for each menu made that way.
    gtk_widget_destroy(fresh);
    g_object_unref(fresh);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

TEST_F(WindowBars, ToggleToolbarsItemFlipsOnlyOnADifference) {
    // The header bar's menu was built with the toolbars shown.
    GtkWidget* menu = GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(fw->menu_button)));
    GtkWidget* item = find_item(menu, "Toggle Toolbars (F11)");
    ASSERT_NE(item, nullptr);
    // This changes the window but not the check mark, leaving the item checked while the toolbars
    // are hidden. The handler compares the item's new state with the window and acts only if they
    // differ, so it takes two activations to show the toolbars again.
    fw->handle_toolbar_toggle();  // hidden by the key
    EXPECT_FALSE(fw->toolbars_visible);
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));  // now inactive: equal, nothing
    EXPECT_FALSE(fw->toolbars_visible);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));  // active again: shows
    EXPECT_TRUE(fw->toolbars_visible);
    vxtest::pump_for(30);
}

TEST_F(WindowBars, ContextMenuIsReleasedAfterUse) {
    // The event below needs the drawing area's GdkWindow, so the window has to be up first.
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free() drops a reference to the event's window, so the event must be given one of
    // its own.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(fw->drawing_area)));
    event->button.button = 3;
    event->button.x = 10;
    event->button.y = 10;
    event->button.time = GDK_CURRENT_TIME;
    // An event built by hand carries no device; the seat's pointer is filled in as it would be for
    // a real button press.
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // The second round would find two attached menus if the first one had been left behind, and
    // the count of 1 would fail.
    for (int round = 0; round < 2; ++round) {
        fw->show_context_menu(&event->button);
        vxtest::pump_for(100);
        // The list belongs to the widget and must not be freed here.
        GList* attached = gtk_menu_get_for_attach_widget(fw->drawing_area);
        ASSERT_EQ(g_list_length(attached), 1u);
        GtkWidget* menu = GTK_WIDGET(attached->data);
        // A second variable, because the weak pointer sets it to null when the menu goes away,
        // while the other one is still used to close the menu.
        GtkWidget* shown = menu;
        g_object_add_weak_pointer(G_OBJECT(shown), reinterpret_cast<gpointer*>(&shown));
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
        // The release may happen later from the main loop, hence the wait. It also matters for the
        // weak pointer, which must have been cleared before this local variable goes out of scope.
        EXPECT_TRUE(vxtest::pump_until([&] { return shown == nullptr; }));
    }
    gdk_event_free(event);
}

TEST_F(WindowBars, Labels) {
    // Two zoom steps, 1.25 x 1.25 = 1.5625, so the label has to cut 156.25 down to "156%".
    fw->zoom_level = 1.5625;
    fw->update_zoom_label();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)), "156%");
    fw->zoom_level = 0.8;
    fw->update_zoom_label();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)), "80%");
    fw->zoom_level = 1.0;

    // Only the number of entries matters for the label, so seven copies of one made-up path will
    // do.
    fw->image_files.assign(7, "/nowhere.png");
    // -1 means that the shown image is not in the list: the position is a dash, yet both buttons
    // stay usable because there are files to go to.
    fw->current_image_index = -1;
    fw->update_nav_label();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->nav_label)), "-/7");
    EXPECT_TRUE(gtk_widget_get_sensitive(fw->prev_button));
    EXPECT_TRUE(gtk_widget_get_sensitive(fw->next_button));
    // The index counts from 0 and the label from 1, so 2 is shown as "3/7".
    fw->current_image_index = 2;
    fw->update_nav_label();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->nav_label)), "3/7");
    // The index is still 2 here. The empty list takes precedence, giving "-/-" and two disabled
    // buttons.
    fw->image_files.clear();
    fw->update_nav_label();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->nav_label)), "-/-");
    EXPECT_FALSE(gtk_widget_get_sensitive(fw->prev_button));
    EXPECT_FALSE(gtk_widget_get_sensitive(fw->next_button));
    // Puts the index back to "none", in agreement with the emptied list, before TearDown closes
    // the window.
    fw->current_image_index = -1;
}

}  // namespace
