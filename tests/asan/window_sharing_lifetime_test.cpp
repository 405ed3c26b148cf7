// Sharing commands against a window that goes away under them: the Copy
// pause pending at close, and the window closed while the About or the
// print dialog runs its own loop. Any use after the delete aborts here.
#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/dialog_support.h"
#include "support/window_support.h"

namespace {

FloatingWindow* open_window() {
    GdkPixbuf* image = vxtest::make_image(120, 80);
    auto* fw = new FloatingWindow(nullptr, image, 100, 100);  // owned by its window
    g_object_unref(image);
    fw->show();
    vxtest::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(fw->window)); });
    return fw;
}

// Closes the window once a dialog of the given type is up, then cancels
// that dialog.
struct CloseUnder {
    FloatingWindow* fw;
    const char* dialog_type;
    int stage = 0;
};

gboolean close_under_dialog(gpointer data) {
    auto* c = static_cast<CloseUnder*>(data);
    GtkWidget* dialog = vxtest::find_mapped_toplevel(c->dialog_type);
    if (dialog == nullptr)
        return G_SOURCE_CONTINUE;
    if (c->stage == 0) {
        c->fw->handle_close();
        c->stage = 1;
        return G_SOURCE_CONTINUE;
    }
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    c->stage = 2;
    return G_SOURCE_REMOVE;
}

class WindowSharingLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        Settings::instance()->toolbars_visible = true;
    }
};

TEST_F(WindowSharingLifetime, CopyPauseEndsWithTheWindow) {
    FloatingWindow* fw = open_window();
    fw->handle_copy();
    ASSERT_NE(fw->copy_feedback_timeout_id, 0u);
    fw->handle_close();
    vxtest::pump_for(1700);  // past the pause: a timeout left behind would fire here
}

TEST_F(WindowSharingLifetime, ClosedWhileADialogRuns) {
    struct Case {
        const char* dialog_type;
        void (*run)(FloatingWindow*);
    };
    const Case kCases[] = {
        {"GtkAboutDialog", [](FloatingWindow* fw) { fw->handle_about(); }},
        {"GtkPrintUnixDialog", [](FloatingWindow* fw) { fw->handle_print(); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dialog_type);
        FloatingWindow* fw = open_window();
        CloseUnder close{fw, c.dialog_type};
        const guint source = g_timeout_add(30, close_under_dialog, &close);
        c.run(fw);
        if (close.stage != 2)
            g_source_remove(source);
        EXPECT_EQ(close.stage, 2);
        EXPECT_EQ(fw->window, nullptr);
        vxtest::pump_for(100);  // the deferred delete runs here
    }
}

}  // namespace
