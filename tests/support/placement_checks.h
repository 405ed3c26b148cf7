// The annotation window over its region on the real screen: one set of
// checks, compiled into a test binary per screen size (the session options
// of the including file choose the size).
#pragma once

#include "support/placement_support.h"

namespace placement_checks {

// Left, middle and right edge, bars shown and hidden, then flipped with F11:
// the screen shows the captured pixels where they were captured, and a line
// dragged across the screen lands on the image pixels that lay under it.
TEST_F(Placement, ImageLiesOverItsRegionAndALineLandsUnderThePointer) {
    const int w = 200;
    const int h = 150;
    const int y = screen_height / 2 - h / 2;
    const int xs[] = {0, screen_width / 2 - w / 2, screen_width - w};
    for (const bool bars : {true, false}) {
        for (const int x : xs) {
            SCOPED_TRACE(testing::Message() << "region at " << x << "," << y << " bars " << bars);
            Settings::instance()->toolbars_visible = bars;
            GdkPixbuf* image = pattern_image(w, h, x);
            FloatingWindow* fw = open(image, x, y);
            EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(image, x, y); }));
            const GdkRectangle frame = frame_of(fw);
            EXPECT_GE(frame.x, 0);
            EXPECT_LE(frame.x + frame.width, screen_width);

            ASSERT_TRUE(focus(fw));
            ASSERT_TRUE(vxtest::xtest_key("F11"));
            ASSERT_TRUE(vxtest::pump_until([&] { return fw->toolbars_visible != bars; }));
            ASSERT_TRUE(vxtest::wait_until_placed(fw->window));
            EXPECT_TRUE(vxtest::pump_until([&] { return screen_shows(image, x, y); }))
                << "after F11";
            const GdkRectangle toggled = frame_of(fw);
            EXPECT_GE(toggled.x, 0);
            EXPECT_LE(toggled.x + toggled.width, screen_width);

            // A horizontal stroke through image row 75, from column 20 to 150:
            // a line, or a pen path, whose preview repaints only around its
            // newest segment.
            fw->handle_tool_change(bars ? FloatingWindow::Tool::Line : FloatingWindow::Tool::Pen);
            const int row = y + 75;
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 20), std::to_string(row)}));
            ASSERT_TRUE(xdotool({"mousedown", "1"}));
            // The preview lies under the pointer, segment by segment.
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 90), std::to_string(row)}));
            EXPECT_TRUE(vxtest::pump_until([&] { return screen_is_red(x + 85, row); }))
                << "preview";
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x + 150), std::to_string(row)}));
            EXPECT_TRUE(vxtest::pump_until([&] { return screen_is_red(x + 145, row); }))
                << "preview";
            ASSERT_TRUE(xdotool({"mouseup", "1"}));
            ASSERT_TRUE(vxtest::pump_until([&] { return fw->history.size() == 2; }));
            const GdkPixbuf* done = fw->shown_image();
            guint8 p[3];
            guint8 before[3];
            for (const int col : {22, 85, 148}) {
                SCOPED_TRACE(col);
                pixel(done, col, 75, p);
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[1], 0);
                EXPECT_EQ(p[2], 0);
            }
            // Beyond the round caps and above the stroke the capture is untouched.
            for (const auto& at : {std::pair<int, int>{14, 75}, {156, 75}, {85, 69}, {85, 81}}) {
                SCOPED_TRACE(testing::Message() << at.first << "," << at.second);
                pixel(done, at.first, at.second, p);
                pixel(image, at.first, at.second, before);
                EXPECT_EQ(memcmp(p, before, 3), 0);
            }
            g_object_unref(image);
            close(fw);
        }
    }
}

// A full-screen capture opens at the largest zoom-out step at which the
// whole window, both toolbars included, is on the screen.
TEST_F(Placement, FullScreenCaptureOpensZoomedOutToFit) {
    Settings::instance()->toolbars_visible = true;
    GdkPixbuf* image = pattern_image(screen_width, screen_height, 0);
    FloatingWindow* fw = open(image, 0, 0);
    g_object_unref(image);
    EXPECT_LT(fw->zoom_level, 1.0);
    // One step larger the bars and the image would be higher than the screen.
    const int bars = gtk_widget_get_allocated_height(fw->header_bar) +
                     gtk_widget_get_allocated_height(fw->toolbar) +
                     gtk_widget_get_allocated_height(fw->bottom_toolbar);
    EXPECT_GT(bars + zoomed_size(screen_height, zoom_step_in(fw->zoom_level)), screen_height)
        << "not the largest fitting step: " << fw->zoom_level;
    const std::string label = std::to_string(zoom_percent(fw->zoom_level)) + "%";
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)), label);
    const GdkRectangle frame = frame_of(fw);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, screen_width);
    EXPECT_LE(frame.y + frame.height, screen_height);
    int bx = 0;
    int by = 0;
    ASSERT_TRUE(vxtest::root_origin(fw->bottom_toolbar, &bx, &by));
    EXPECT_LE(by + gtk_widget_get_allocated_height(fw->bottom_toolbar), screen_height);

    ASSERT_TRUE(focus(fw));
    ASSERT_TRUE(vxtest::xtest_key("ctrl+0"));
    EXPECT_TRUE(vxtest::pump_until([&] { return fw->zoom_level == 1.0; }));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fw->zoom_label)), "100%");
    close(fw);
}

}  // namespace placement_checks
