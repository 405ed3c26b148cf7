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

}  // namespace vxtest
