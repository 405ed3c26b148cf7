// A fixture for the tests on one annotation window at a time.
#pragma once

#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "support/settings_support.h"
#include "support/window_support.h"

namespace vxtest {

// The program's icons registered and the settings at their defaults; the
// window that open_window() opens is closed through its own command after
// the test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_program_icons();
        reset_settings();
    }
    void TearDown() override {
        if (fw != nullptr && fw->window != nullptr)
            fw->handle_close();
        pump_for(20);
    }

    // A capture-mode window on `image`, whose reference it takes (null: a
    // browsing window), with the image at (x, y); returns once the window
    // manager has placed it.
    void open_window(GdkPixbuf* image, int x, int y) {
        fw = new FloatingWindow(nullptr, image, x, y);  // owned by its window
        if (image != nullptr)
            g_object_unref(image);
        fw->show();
        ASSERT_TRUE(wait_until_placed(fw->window));
    }

    FloatingWindow* fw = nullptr;
};

// For tests that draw on a window of their own, `fw_`: the settings at
// their defaults (an opaque red pen 8 wide) but without shadow and outline;
// the window is destroyed after the test.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_program_icons();
        Settings* s = reset_settings();
        s->shadow_enabled = false;
        s->outline_enabled = false;
    }
    void TearDown() override {
        if (fw_ != nullptr && fw_->window != nullptr)
            gtk_widget_destroy(GTK_WIDGET(fw_->window));  // deletes fw_
        fw_ = nullptr;
        pump_for(20);
    }

    FloatingWindow* fw_ = nullptr;
};

}  // namespace vxtest
