// session-options: --screen 1024x600x24
// The Settings dialog on a screen lower than its grid: the grid scrolls and
// the buttons stay on the screen, where a user can press them.
#include <gtest/gtest.h>

#include "settings/settings_dialog.h"
#include "support/window_support.h"

namespace {

TEST(SettingsDialogSmallScreen, ButtonsStayOnTheScreenAndTheGridScrolls) {
    GtkWindow* parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_show(GTK_WIDGET(parent));
    ASSERT_TRUE(vxtest::wait_until_placed(parent));
    auto* d = new SettingsDialog(parent);
    GtkWidget* dialog = d->dialog;
    ASSERT_TRUE(vxtest::wait_until_placed(GTK_WINDOW(dialog)));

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

    gtk_widget_destroy(dialog);  // deletes d
    gtk_widget_destroy(GTK_WIDGET(parent));
}

}  // namespace
