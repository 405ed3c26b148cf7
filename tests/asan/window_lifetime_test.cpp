// A window closed from inside the main-loop iterations that update_layout
// runs must not be deleted while its members are still on the stack. Built
// against the AddressSanitizer library, so any use after the delete aborts.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_support.h"

namespace {

FloatingWindow* open_window() {
    GdkPixbuf* image = vxtest::make_image(200, 150);
    auto* fw = new FloatingWindow(nullptr, image, 100, 100);  // owned by its window
    g_object_unref(image);
    fw->show();
    vxtest::pump_for(100);
    return fw;
}

gboolean close_now(gpointer self) {
    static_cast<FloatingWindow*>(self)->handle_close();
    return G_SOURCE_REMOVE;
}

struct Watch {
    GtkWindow* top = nullptr;
    explicit Watch(GtkWindow* window) : top(window) {
        g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
    }
};

class WindowLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::register_program_icons();
        Settings::instance()->toolbars_visible = true;
    }
    void TearDown() override { Settings::instance()->toolbars_visible = true; }
};

// Each command below runs update_layout; an idle queued just before fires in
// its pumping and closes the window.
TEST_F(WindowLifetime, ClosedDuringTheLayoutOfEveryCommand) {
    struct Case {
        const char* name;
        void (*run)(FloatingWindow*);
    };
    const Case kCases[] = {
        {"zoom in", [](FloatingWindow* fw) { fw->handle_zoom_in(); }},
        {"zoom out", [](FloatingWindow* fw) { fw->handle_zoom_out(); }},
        {"zoom reset", [](FloatingWindow* fw) { fw->handle_zoom_reset(); }},
        {"rotate", [](FloatingWindow* fw) { fw->handle_rotate(); }},
        {"undo",
         [](FloatingWindow* fw) {
             fw->push_history(GObjectPtr<GdkPixbuf>(vxtest::make_image(50, 40)));
             g_idle_add(close_now, fw);
             fw->handle_undo();
         }},
        {"redo",
         [](FloatingWindow* fw) {
             fw->push_history(GObjectPtr<GdkPixbuf>(vxtest::make_image(50, 40)));
             fw->handle_undo();
             g_idle_add(close_now, fw);
             fw->handle_redo();
         }},
        {"toolbar toggle", [](FloatingWindow* fw) { fw->handle_toolbar_toggle(); }},
        {"layout", [](FloatingWindow* fw) { fw->update_layout(); }},
        {"resize", [](FloatingWindow* fw) { fw->resize_to_image(); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FloatingWindow* fw = open_window();
        Watch watch(fw->window);
        const bool queues_itself = std::string(c.name) == "undo" || std::string(c.name) == "redo";
        if (!queues_itself)
            g_idle_add(close_now, fw);
        c.run(fw);
        // Closed inside the command, yet the object outlived it.
        EXPECT_EQ(watch.top, nullptr);
        EXPECT_EQ(fw->window, nullptr);
        EXPECT_EQ(fw->drawing_area, nullptr);
        vxtest::pump_for(50);  // the deferred delete runs here
        Settings::instance()->toolbars_visible = true;
    }
}

// Nested commands: a key handler running inside one layout starts another.
TEST_F(WindowLifetime, ClosedInsideANestedLayout) {
    FloatingWindow* fw = open_window();
    Watch watch(fw->window);
    g_idle_add(
        [](gpointer self) -> gboolean {
            auto* inner = static_cast<FloatingWindow*>(self);
            g_idle_add(close_now, inner);
            inner->handle_zoom_in();  // closes inside this inner layout
            return G_SOURCE_REMOVE;
        },
        fw);
    fw->handle_zoom_out();
    EXPECT_EQ(watch.top, nullptr);
    EXPECT_EQ(fw->window, nullptr);
    vxtest::pump_for(50);
}

// Without a nested loop the destroy handler deletes at once, and a pending
// move of the toolbar toggle finds no window.
TEST_F(WindowLifetime, PlainCloseAndPendingMove) {
    FloatingWindow* fw = open_window();
    Watch watch(fw->window);
    fw->handle_toolbar_toggle();
    fw->handle_close();
    EXPECT_EQ(watch.top, nullptr);
    vxtest::pump_for(60);
}

}  // namespace
