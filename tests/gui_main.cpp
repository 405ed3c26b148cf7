// Entry point of the GUI test binaries: GTK is initialised on the session's
// X display before any test runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display: run this test through tools/session\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
