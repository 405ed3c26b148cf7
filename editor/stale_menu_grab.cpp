// A menu that holds the input grab without being on the screen.
//
// GTK 3.24's combo box, in its menu style, asks its menu to pop up and then
// selects the active row in it. When the popup could not take the pointer
// (another client held it at that moment, as the window manager does around
// a click it handles), the menu stays unshown and without a window, but the
// selection makes it active, and an active menu takes the window group's
// grab. Nothing gives that grab back: GTK then sends every key and click of
// the group to the menu, which has no window to take them, and drops them,
// and it drops the window manager's close of every window but the menu's.
// A dialog with a combo box (ours, or GTK's print dialog) then ignores
// Escape and its close button until the program ends.
#include "editor/stale_menu_grab.h"

#include <gtk/gtk.h>

namespace {

bool g_release_queued = false;

// In any window group: each annotation window has one of its own.
GtkWidget* stale_menu_grab() {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = tops; l != nullptr && found == nullptr; l = l->next) {
        GtkWidget* grab =
            gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(l->data)));
        if (GTK_IS_MENU_SHELL(grab) && !gtk_widget_get_mapped(grab))
            found = grab;
    }
    g_list_free(tops);
    return found;
}

// Run from the main loop, never inside the menu's own handlers that took the
// grab (they still have work to do on the menu).
gboolean release_stale_menu_grab(gpointer) {
    g_release_queued = false;
    if (GtkWidget* menu = stale_menu_grab()) {
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
        // An inactive shell ignores the deactivation; the grab goes all the same.
        if (stale_menu_grab() == menu)
            gtk_grab_remove(menu);
    }
    return G_SOURCE_REMOVE;
}

// "grab-notify" reaches every widget that a new grab shuts out, right after
// the grab has moved; a menu that pops up properly is on the screen by then.
gboolean on_grab_notify(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
    const bool shut_out = n_values >= 2 && !g_value_get_boolean(&values[1]);
    if (shut_out && !g_release_queued && stale_menu_grab() != nullptr) {
        g_release_queued = true;
        // At the priority of input events, so that a long queue of pending
        // keys and clicks, each dropped while the grab stays, does not hold
        // it back.
        g_idle_add_full(G_PRIORITY_DEFAULT, release_stale_menu_grab, nullptr, nullptr);
    }
    return TRUE;  // stays installed
}

}  // namespace

void watch_for_stale_menu_grabs() {
    static const gulong hook = g_signal_add_emission_hook(
        g_signal_lookup("grab-notify", GTK_TYPE_WIDGET), 0, on_grab_notify, nullptr, nullptr);
    (void)hook;
}
