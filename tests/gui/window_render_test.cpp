// Renders a capture window under the test X server into
// <build>/window_render.png for a look at the bars, and checks what needs no
// human eye: every icon the bars name is in the program's icon bundle, and no
// bar item is pushed into an overflow menu.
// session-options: --screen 1920x1200x24
#include <gtest/gtest.h>

#include "editor/floating_window.h"
#include "settings/settings.h"
#include "support/window_support.h"

namespace {

TEST(WindowRender, BarsRenderWithTheirIcons) {
    vxtest::register_program_icons();
    Settings::instance()->toolbars_visible = true;
    GdkPixbuf* image = vxtest::make_image(320, 200);
    auto* fw = new FloatingWindow(nullptr, image, 60, 140);  // owned by its window
    g_object_unref(image);
    fw->show();
    ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
    vxtest::pump_for(300);

    const char* kIcons[] = {
        "vx-pin-symbolic",
        "vx-taskbar-toggle-symbolic",
        "vx-menu-symbolic",
        "vx-prev-symbolic",
        "vx-next-symbolic",
        "vx-action-ocr-symbolic",
        "vx-action-copy-symbolic",
        "vx-action-save-symbolic",
        "vx-action-save-as-symbolic",
        "vx-delete-symbolic",
        "vx-zoom-out-symbolic",
        "vx-zoom-in-symbolic",
        "vx-zoom-reset-symbolic",
        "vx-drag-handle-symbolic",
        "vx-tool-pen-symbolic",
        "vx-tool-marker-symbolic",
        "vx-tool-line-symbolic",
        "vx-tool-rectangle-symbolic",
        "vx-tool-filled-rectangle-symbolic",
        "vx-tool-arrow-symbolic",
        "vx-tool-trim-symbolic",
        "vx-tool-mosaic-symbolic",
        "vx-tool-blur-symbolic",
        "vx-tool-text-symbolic",
        "vx-undo-symbolic",
        "vx-redo-symbolic",
        "vx-tool-rotate-symbolic",
    };
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    for (const char* icon : kIcons) {
        // Loose icons in the resource path are found by lookup only, not by
        // gtk_icon_theme_has_icon.
        GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, icon, 16, GtkIconLookupFlags(0));
        EXPECT_NE(info, nullptr) << icon;
        if (info != nullptr)
            g_object_unref(info);
    }

    for (GtkWidget* bar : {fw->toolbar, fw->bottom_toolbar}) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
        for (GList* l = items; l != nullptr; l = l->next)
            EXPECT_TRUE(gtk_widget_get_child_visible(GTK_WIDGET(l->data)));
        g_list_free(items);
    }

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
