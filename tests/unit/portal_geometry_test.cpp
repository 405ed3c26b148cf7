// The portal capture's arithmetic: request paths, monitor views on the
// picture and the crop clamping.
#include "capture/portal_geometry.h"

#include <gtest/gtest.h>

TEST(PortalGeometry, RequestPathFromUniqueNameAndToken) {
    EXPECT_EQ(portal_request_path(":1.42", "vellumix_1"),
              "/org/freedesktop/portal/desktop/request/1_42/vellumix_1");
    EXPECT_EQ(portal_request_path(":1.2.3", "t"),
              "/org/freedesktop/portal/desktop/request/1_2_3/t");
}

TEST(PortalGeometry, ClampCutsAtTheEdges) {
    struct Case {
        int x, y, w, h;
        SelectionRect want;
    } cases[] = {
        {100, 50, 30, 20, {100, 50, 30, 20}},
        {1900, 0, 50, 10, {1900, 0, 20, 10}},  // past the right edge of 1920
        {-10, -5, 30, 20, {0, 0, 20, 15}},     // before the left and top edges
        {-10, 1070, 1940, 50, {0, 1070, 1920, 10}},
        {1920, 0, 10, 10, {1920, 0, 0, 10}},  // wholly outside: nothing left
    };
    for (const Case& c : cases) {
        const SelectionRect r = clamp_to_image(c.x, c.y, c.w, c.h, 1920, 1080);
        EXPECT_EQ(r.x, c.want.x) << c.x << "," << c.y;
        EXPECT_EQ(r.y, c.want.y) << c.x << "," << c.y;
        EXPECT_EQ(r.width, c.want.width) << c.x << "," << c.y;
        EXPECT_EQ(r.height, c.want.height) << c.x << "," << c.y;
    }
}

TEST(PortalGeometry, ViewsOfTwoScaledMonitorsMapPointerToDevicePixels) {
    // Two 1280x720 outputs at scale 2: logical 640x360 each, side by side;
    // the picture holds 2560x720 device pixels.
    const auto views = monitor_views({{0, 0, 640, 360}, {640, 0, 640, 360}}, 2560, 720);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1].origin_x, 1280);
    EXPECT_EQ(views[1].origin_y, 0);
    int x = 0, y = 0;
    view_to_image(views[1], 10.5, 20.75, &x, &y);
    EXPECT_EQ(x, 1280 + 21);
    EXPECT_EQ(y, 41);
    int lx = 0, ly = 0;
    image_to_layout(views, 1280 + 21, 41, &lx, &ly);
    EXPECT_EQ(lx, 650);
    EXPECT_EQ(ly, 20);
}

TEST(PortalGeometry, LayoutWithNegativeOriginsAndNoMonitors) {
    // A monitor left of the primary one: the picture starts at its edge.
    const auto views = monitor_views({{0, 0, 100, 50}, {-100, 10, 100, 40}}, 200, 50);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].origin_x, 100);
    EXPECT_EQ(views[1].origin_x, 0);
    EXPECT_EQ(views[1].origin_y, 10);
    EXPECT_DOUBLE_EQ(views[0].scale_x, 1.0);

    const auto whole = monitor_views({}, 300, 200);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].monitor.width, 300);
    EXPECT_EQ(whole[0].monitor.height, 200);
}
