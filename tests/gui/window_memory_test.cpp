// Opens, edits and closes annotation windows; every image a window held is
// released when it closes. CTest also runs this binary under valgrind's
// memcheck (memcheck.window_memory_test), where a definite leak fails it.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include <vector>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_support.h"

namespace {

TEST(WindowMemory, ClosedWindowsReleaseEveryImage) {
    vxtest::register_program_icons();
    Settings::instance()->toolbars_visible = true;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        GdkPixbuf* image = vxtest::make_image(160 + 20 * round, 120);
        auto* fw = new FloatingWindow(nullptr, image, 50, 100);  // owned by its window
        g_object_unref(image);
        fw->show();
        vxtest::pump_for(50);
        for (int i = 0; i < 5; ++i)
            fw->handle_rotate();
        fw->handle_undo();
        fw->handle_undo();
        fw->handle_rotate();  // drops the redo branch
        fw->handle_zoom_in();
        GtkWidget* menu = fw->create_common_menu();  // freed with its closures
        gtk_widget_destroy(menu);

        std::vector<GdkPixbuf*> held;
        for (const GObjectPtr<GdkPixbuf>& entry : fw->history)
            held.push_back(entry.get());
        EXPECT_EQ(held.size(), 5u);
        for (GdkPixbuf*& p : held)
            g_object_add_weak_pointer(G_OBJECT(p), reinterpret_cast<gpointer*>(&p));
        if (round == 2) {
            // Closed from inside a layout: the deferred delete releases too.
            g_idle_add(
                [](gpointer self) -> gboolean {
                    static_cast<FloatingWindow*>(self)->handle_close();
                    return G_SOURCE_REMOVE;
                },
                fw);
            fw->handle_zoom_out();
        } else {
            fw->handle_close();
        }
        vxtest::pump_for(50);
        for (GdkPixbuf* p : held)
            EXPECT_EQ(p, nullptr);
    }
}

}  // namespace
