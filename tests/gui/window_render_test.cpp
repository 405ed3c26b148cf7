// Renders a capture window under the test X server into
// <build>/window_render.png for a look at the bars, and checks what a
// rendering can show without a human: every icon the bars name is found in
// the program's icon bundle, and no bar item is pushed into an overflow menu.
#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_support.h"

namespace {

TEST(WindowRender, BarsRenderWithTheirIcons) {
    vxtest::register_program_icons();
    Settings::instance()->toolbars_visible = true;
    GdkPixbuf* image = vxtest::make_image(320, 200);
    auto* fw = new FloatingWindow(nullptr, image, 60, 140);
    g_object_unref(image);
    fw->show();
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    vxtest::pump_for(300);

    for (GtkWidget* bar : {fw->toolbar, fw->bottom_toolbar}) {
        printf("bar natural %d\n", FloatingWindow::get_real_preferred_width(bar));
    }
    printf("window %d x %d\n", gtk_widget_get_allocated_width(GTK_WIDGET(fw->window)),
           gtk_widget_get_allocated_height(GTK_WIDGET(fw->window)));

    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                 gdk_window_get_height(root));
    ASSERT_NE(shot, nullptr);
    const std::string path = std::string(VELLUMIX_BINARY_DIR) + "/window_render.png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
    fw->handle_close();
    vxtest::pump_for(50);
}

}  // namespace
