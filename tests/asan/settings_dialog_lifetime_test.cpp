// The Settings dialog deletes itself with its dialog; built against the
// AddressSanitizer library, so a use after that delete aborts. Every way the
// dialog ends, also after the annotation window that opened it has gone.
#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "settings/settings_dialog.h"
#include "support/window_support.h"

namespace {

// Opens the Settings dialog through the annotation window's command and ends it in four ways, with
// that window still open and with it destroyed first: eight rounds. A round passes when a weak
// pointer to the dialog turns null. The command returns no handle, so the dialog is looked up
// among the visible toplevels by its untranslated title.
GtkWindow* settings_dialog() {
    GtkWindow* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Settings") == 0)
            found = GTK_WINDOW(l->data);
    }
    g_list_free(tops);
    return found;
}

TEST(SettingsDialogLifetime, EveryEndWithAndWithoutTheWindow) {
    vxtest::register_program_icons();
    enum class End { Save, Cancel, Close, Destroy };
    for (bool window_closed_first : {false, true}) {
        for (End end : {End::Save, End::Cancel, End::Close, End::Destroy}) {
            SCOPED_TRACE(std::to_string(int(end)) + (window_closed_first ? " after" : ""));
            auto* fw = new FloatingWindow(nullptr, nullptr, 0, 0);  // owned by its window
            fw->show();
            fw->handle_settings();
            GtkWindow* dialog = nullptr;
            ASSERT_TRUE(
                vxtest::pump_until([&] { return (dialog = settings_dialog()) != nullptr; }));
            // GTK sets dialog to null when the object is disposed, which is what the wait at the
            // end of the round watches for.
            g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
            if (window_closed_first) {
                gtk_widget_destroy(GTK_WIDGET(fw->window));  // deletes fw
                vxtest::pump_for(20);
            }
            // Skipped if the dialog already went with the window, as the weak pointer is null
            // then.
            if (dialog != nullptr) {
                switch (end) {
                    case End::Save:
                        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
                        break;
                    case End::Cancel:
                        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                        break;
                    case End::Close:
                        // Queues a delete event that the dialog turns into a response, so this end
                        // needs the main loop to run.
                        gtk_window_close(dialog);
                        break;
                    case End::Destroy:
                        gtk_widget_destroy(GTK_WIDGET(dialog));
                        break;
                }
            }
            EXPECT_TRUE(vxtest::pump_until([&] { return dialog == nullptr; }));
            // fw is dangling if the window was closed first, so it may be touched just in the
            // other case.
            if (!window_closed_first)
                gtk_widget_destroy(GTK_WIDGET(fw->window));
            vxtest::pump_for(20);
        }
    }
}

}  // namespace
