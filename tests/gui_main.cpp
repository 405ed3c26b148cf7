// Entry point of the GUI test binaries: GTK is initialised on the session's
// X display before any test runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "support/settings_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display: run this test through tools/session\n");
        return 1;
    }
    // The defaults that every later reset returns to, before a test changes them.
    vxtest::reset_settings();
    return RUN_ALL_TESTS();
}
