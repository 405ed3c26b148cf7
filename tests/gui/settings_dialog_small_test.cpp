// session-options: --screen 1024x600x24
// The Settings dialog on a screen lower than its grid: the grid scrolls and
// the buttons stay on the screen, where a user can press them.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "settings/settings_dialog.h"
#include "support/capture_support.h"
#include "support/window_support.h"

namespace {

// What a wheel notch could change: the spin's value, the combo's entry, the
// folder button's folder.
std::string value_of(GtkWidget* widget) {
    if (GTK_IS_SPIN_BUTTON(widget))
        return std::to_string(gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget)));
    if (GTK_IS_COMBO_BOX(widget)) {
        const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(widget));
        return id != nullptr ? id : "<none>";
    }
    g_autofree char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget));
    return folder != nullptr ? folder : "<none>";
}

bool chooser_open() {
    bool open = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next)
        open = open ||
               (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)));
    g_list_free(tops);
    return open;
}

// Brings `widget` into the scrolled window's view, then turns the wheel once
// over it, in the direction the view can still scroll, and waits until the
// view moved or the widget's value changed.
bool wheel_over(GtkWidget* widget, GtkWidget* scrolled, GtkWidget* grid) {
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    int gx = 0, gy = 0;
    gtk_widget_translate_coordinates(widget, grid, 0, 0, &gx, &gy);
    const double room = gtk_adjustment_get_upper(vertical) - gtk_adjustment_get_page_size(vertical);
    gtk_adjustment_set_value(vertical, std::clamp(gy - 20.0, 0.0, room));
    int sx = 0, sy = 0, x = 0, y = 0;
    const bool shown = vxtest::pump_until([&] {
        return vxtest::root_origin(scrolled, &sx, &sy) && vxtest::root_origin(widget, &x, &y) &&
               y >= sy &&
               y + gtk_widget_get_allocated_height(widget) <=
                   sy + gtk_widget_get_allocated_height(scrolled);
    });
    if (!shown)
        return false;
    const double before = gtk_adjustment_get_value(vertical);
    const bool down = before < room - 0.5;
    const std::string value = value_of(widget);
    x += gtk_widget_get_allocated_width(widget) / 2;
    y += gtk_widget_get_allocated_height(widget) / 2;
    if (!vxtest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05",
                          "click", down ? "5" : "4"}))
        return false;
    return vxtest::pump_until([&] {
        const double now = gtk_adjustment_get_value(vertical);
        return (down ? now > before : now < before) || value_of(widget) != value || chooser_open();
    });
}

// The dialog over a parent window, both placed by the window manager.
class SettingsDialogSmallScreen : public testing::Test {
protected:
    void SetUp() override {
        parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_widget_show(GTK_WIDGET(parent));
        ASSERT_TRUE(vxtest::wait_until_placed(parent));
        d = new SettingsDialog(parent);
        dialog = d->dialog;
        ASSERT_TRUE(vxtest::wait_until_placed(GTK_WINDOW(dialog)));
    }
    void TearDown() override {
        if (dialog != nullptr)
            gtk_widget_destroy(dialog);  // deletes d
        if (parent != nullptr)
            gtk_widget_destroy(GTK_WIDGET(parent));
    }

    GtkWindow* parent = nullptr;
    SettingsDialog* d = nullptr;
    GtkWidget* dialog = nullptr;
};

TEST_F(SettingsDialogSmallScreen, ButtonsStayOnTheScreenAndTheGridScrolls) {
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    const int screen_height = screen.height;
    ASSERT_EQ(screen_height, 600);
    for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        int x = 0, y = 0;
        ASSERT_TRUE(vxtest::root_origin(button, &x, &y));
        EXPECT_GE(y, 0);
        EXPECT_LE(y + gtk_widget_get_allocated_height(button), screen_height) << response;
    }
    GtkWidget* scrolled = gtk_widget_get_ancestor(d->delay_spin, GTK_TYPE_SCROLLED_WINDOW);
    ASSERT_NE(scrolled, nullptr);
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    EXPECT_GT(gtk_adjustment_get_upper(vertical), gtk_adjustment_get_page_size(vertical));
}

// Turning the wheel over the grid scrolls it, wherever the pointer is; only
// the field the user works in takes the wheel.
TEST_F(SettingsDialogSmallScreen, TheWheelScrollsTheGridAndChangesNoValueOnTheWay) {
    GtkWidget* scrolled = gtk_widget_get_ancestor(d->delay_spin, GTK_TYPE_SCROLLED_WINDOW);
    GtkWidget* grid = gtk_widget_get_parent(d->delay_spin);
    ASSERT_NE(scrolled, nullptr);
    // The first field has the focus when the dialog opens; the user moved on.
    gtk_widget_grab_focus(
        gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL));

    const std::vector<GtkWidget*> fields = {
        d->delay_spin,         d->save_dir_button,    d->ocr_lang_combo,   d->ui_lang_combo,
        d->margin_top_spin,    d->margin_bottom_spin, d->margin_left_spin, d->margin_right_spin,
        d->shadow_offset_spin, d->outline_width_spin, d->mosaic_size_spin, d->blur_strength_spin,
        d->blur_radius_spin};
    for (GtkWidget* field : fields) {
        SCOPED_TRACE(G_OBJECT_TYPE_NAME(field));
        const std::string value = value_of(field);
        ASSERT_TRUE(wheel_over(field, scrolled, grid));
        EXPECT_EQ(value_of(field), value);
        EXPECT_FALSE(chooser_open());
    }

    // Clicked into, a field takes the wheel as usual.
    gtk_widget_grab_focus(d->mosaic_size_spin);
    const double size = gtk_spin_button_get_value(GTK_SPIN_BUTTON(d->mosaic_size_spin));
    ASSERT_TRUE(wheel_over(d->mosaic_size_spin, scrolled, grid));
    EXPECT_NE(gtk_spin_button_get_value(GTK_SPIN_BUTTON(d->mosaic_size_spin)), size);
}

}  // namespace
