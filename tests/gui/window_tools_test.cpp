// Tools, pointer input, redraw, style controls and commits on a real
// annotation window: handlers called with synthesized events, one drag sent
// through XTest, committed pixels read back from the history.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/owned.h"
#include "editor/floating_window.h"
#include "editor/shape_render.h"
#include "settings/settings.h"
#include "support/frame_support.h"
#include "support/pixel_support.h"
#include "support/window_fixture.h"
#include "support/window_support.h"

namespace {

using Tool = FloatingWindow::Tool;

using Surface = CairoSurfacePtr;
using Pixbuf = GObjectPtr<GdkPixbuf>;

using vxtest::Rgb;

// Reads one pixel of a history image, in image pixels; the drags work in drawing-area pixels, so
// the two agree only at zoom 1.
Rgb pixel(const GdkPixbuf* image, int x, int y) {
    return vxtest::rgb_at(image, x, y);
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 2) {
    // The default slack of 2 per comparison leaves room for rounding when a colour has gone
    // through cairo and back; callers that need an untouched pixel pass 0.
    return vxtest::within(got, want, tolerance);
}

// Returns a new reference that open() takes over. The image has no alpha channel, so it can show
// white, grey or black but not transparency.
GdkPixbuf* solid_image(int width, int height, guint8 value) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // gdk_pixbuf_fill takes 0xRRGGBBAA. The value is copied into red, green and blue, so 200 gives
    // 0xC8C8C800; the alpha byte stays 0 and has no effect because the image has no alpha channel.
    gdk_pixbuf_fill(image, (guint32{value} << 24) | (guint32{value} << 16) | (value << 8));
    return image;
}

// Drives a window by calling its static event handlers directly, so most tests need neither a
// shown window nor a main loop. A test must call open(), or set fw_ itself, before it uses
// press(), move(), release(), drag() or frame(), since they all go through fw_.
class WindowTools : public vxtest::DrawingTest {
protected:
    // A capture-mode window on an image, owned by its top-level.
    FloatingWindow* open(GdkPixbuf* image) {
        // The window keeps its own reference to the image, so the creating one is dropped straight
        // after. The history is then the sole owner, which the ref_count checks below rely on. A
        // null image cannot come through here because of the unref.
        fw_ = new FloatingWindow(nullptr, image, 0, 0);
        g_object_unref(image);
        return fw_;
    }

    // A shown 300x200 white window on the line tool, for real pointer
    // input; ox, oy: where its drawing area is on the screen.
    bool show_with_line_tool(int* ox, int* oy) {
        open(solid_image(300, 200, 255));
        // The window must be mapped and placed before its origin is read: the pointer is later
        // moved in screen coordinates, and an origin taken too early would send the drag
        // elsewhere.
        fw_->show();
        if (!vxtest::wait_until_placed(fw_->window))
            return false;
        fw_->handle_tool_change(Tool::Line);
        return vxtest::root_origin(fw_->drawing_area, ox, oy);
    }

    // Coordinates are drawing-area pixels, which the handler divides by the zoom. The event lives
    // on the stack with the unset fields at zero, so no modifier is held. The handler must return
    // TRUE for any button, including those that change nothing.
    void press(double x, double y, guint button = 1) {
        GdkEventButton event = {};
        event.type = GDK_BUTTON_PRESS;
        event.window = gtk_widget_get_window(fw_->drawing_area);  // the menu pops up there
        event.button = button;
        event.x = x;
        event.y = y;
        EXPECT_TRUE(FloatingWindow::on_drawing_area_button_press(fw_->drawing_area, &event, fw_));
    }
    // The state field stays 0, so these motions carry no button mask. They are still expected to
    // extend a drag, which therefore depends on is_drawing and not on the mask.
    void move(double x, double y) {
        GdkEventMotion event = {};
        event.type = GDK_MOTION_NOTIFY;
        event.x = x;
        event.y = y;
        EXPECT_TRUE(FloatingWindow::on_drawing_area_motion_notify(fw_->drawing_area, &event, fw_));
    }
    // The position defaults to 0, 0 because a commit takes its end point from the last motion. The
    // button does matter: releasing button 3 must leave a drag started with button 1 running.
    void release(double x = 0, double y = 0, guint button = 1) {
        GdkEventButton event = {};
        event.type = GDK_BUTTON_RELEASE;
        event.button = button;
        event.x = x;
        event.y = y;
        EXPECT_TRUE(FloatingWindow::on_drawing_area_button_release(fw_->drawing_area, &event, fw_));
    }
    // Sends a complete gesture with two motions, halfway and at the end. The offset on the release
    // exposes a handler that reads it: the trim from 10,10 to 11,11 would then end at 28,34 and
    // crop 18 by 24 pixels instead of being ignored.
    void drag(Tool tool, double x0, double y0, double x1, double y1) {
        fw_->handle_tool_change(tool);
        press(x0, y0);
        move((x0 + x1) / 2, (y0 + y1) / 2);
        move(x1, y1);
        release(x1 + 17, y1 + 23);  // the release position is not used
    }

    // One frame painted through the window's draw handler.
    Surface frame(int width, int height) {
        // The surface stands in for the screen, so a frame can be taken of a window that was never
        // shown. Its size is the caller's choice and need not match the drawing area.
        Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        cairo_t* cr = cairo_create(surface.get());
        // FALSE lets the draw signal go on to later handlers. PaintCount depends on that, as it is
        // connected after the window's own handler.
        EXPECT_FALSE(FloatingWindow::on_draw(fw_->drawing_area, cr, fw_));
        cairo_destroy(cr);
        // Cairo may hold back drawing; flushing is required before the callers read the bytes
        // directly.
        cairo_surface_flush(surface.get());
        return surface;
    }
};

TEST_F(WindowTools, PressAndMotionRecordImagePixelsAtTheZoom) {
    open(solid_image(400, 300, 255));
    fw_->zoom_level = 2.0;
    press(100, 50);
    EXPECT_TRUE(fw_->is_drawing);
    // At zoom 2 the press at 100, 50 is image pixel 50, 25.
    EXPECT_DOUBLE_EQ(fw_->start_x, 50);
    EXPECT_DOUBLE_EQ(fw_->start_y, 25);
    EXPECT_DOUBLE_EQ(fw_->current_x, 50);
    for (int i = 1; i <= 5; ++i)
        move(100 + 10 * i, -40.0 * i);  // up and out of the area: kept unchanged
    // One point from the press and one from each of the five motions. The last motion, at 150,
    // -200, becomes 75, -100: positions outside the image are not clamped while dragging.
    EXPECT_EQ(fw_->stroke_points.size(), 6u);
    EXPECT_DOUBLE_EQ(fw_->current_x, 75);
    EXPECT_DOUBLE_EQ(fw_->current_y, -100);

    fw_->handle_tool_change(Tool::Line);  // a drag continues with the new tool
    EXPECT_EQ(fw_->current_tool, Tool::Line);
    press(0, 0);
    for (int i = 1; i <= 5; ++i)
        move(10 * i, 10 * i);
    // The second press starts the stroke over with its own point, dropping the six pen points, and
    // a line's motions move the end without adding points.
    EXPECT_EQ(fw_->stroke_points.size(), 1u);

    // Other buttons change nothing; a right press opens the menu and keeps the drag.
    press(300, 300, 2);
    // A press that restarted the drag would have put start_x at 300 / 2 = 150.
    EXPECT_DOUBLE_EQ(fw_->start_x, 0);
    press(300, 300, 3);
    EXPECT_TRUE(fw_->is_drawing);
    EXPECT_DOUBLE_EQ(fw_->start_x, 0);
    release(0, 0, 3);
    EXPECT_TRUE(fw_->is_drawing);
    release();
    EXPECT_FALSE(fw_->is_drawing);
    // Idle motion is ignored.
    move(5, 5);
    // Still 50 / 2 = 25 from the last motion of the line; had the idle motion been taken, this
    // would be 2.5.
    EXPECT_DOUBLE_EQ(fw_->current_x, 25);
    // The opened image plus the line. The pen drag was cut off by a second press without a
    // release, so it left no entry.
    ASSERT_EQ(fw_->history.size(), 2u);
}

TEST_F(WindowTools, DragsLeavingTheAreaInEveryDirectionCommitWithEveryTool) {
    open(solid_image(120, 90, 200));
    // Drags start at the centre, 60, 45, and leave through a different side or corner; the huge
    // distances check that cropping, pixel loops and drawing cope with ends far outside a 120 by
    // 90 image.
    const struct {
        double x, y;
    } exits[] = {{-500, -400}, {5000, -30}, {-20, 4000}, {9000, 9000}, {60, -1e6}};
    const Tool tools[] = {Tool::Pen,       Tool::Marker,     Tool::Line,
                          Tool::Rectangle, Tool::FilledRect, Tool::Arrow,
                          Tool::Trim,      Tool::Mosaic,     Tool::Blur};
    for (const auto& exit : exits) {
        for (Tool tool : tools) {
            // The index is compared, not the history size, because each undone trim leaves an
            // entry ahead of the index that the next commit replaces.
            const int before = fw_->history_index;
            drag(tool, 60, 45, exit.x, exit.y);
            EXPECT_FALSE(fw_->is_drawing);
            // A trim straight up keeps no width, so it changes nothing.
            const bool adds = !(tool == Tool::Trim && exit.x == 60);
            EXPECT_EQ(fw_->history_index, before + (adds ? 1 : 0))
                << "tool " << int(tool) << " to " << exit.x << "," << exit.y;
            if (tool == Tool::Trim && adds) {
                fw_->handle_undo();  // keep the image large for the next drags
                // The drags are written for area pixels that equal image pixels, so the zoom is
                // put back to 1 after the trim and its undo.
                fw_->zoom_level = 1.0;
            }
        }
    }
}

TEST_F(WindowTools, ToolChangeGoesThroughTheRadioButtons) {
    open(solid_image(100, 80, 255));
    EXPECT_EQ(fw_->current_tool, Tool::Pen);
    // One radio button for each of the ten tools; at() below would throw for a tool that has none.
    ASSERT_EQ(fw_->tool_buttons.size(), 10u);
    // The order matters at its end: FilledRect is the tool left selected, and the last check
    // expects to find it unchanged.
    for (Tool tool : {Tool::Marker, Tool::Text, Tool::Blur, Tool::Pen, Tool::FilledRect}) {
        fw_->handle_tool_change(tool);
        EXPECT_EQ(fw_->current_tool, tool);
        EXPECT_TRUE(
            gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(fw_->tool_buttons.at(tool))));
    }
    // A tool without a button changes nothing.
    fw_->tool_buttons.erase(Tool::Arrow);
    // The change is made by activating a button, so with the map entry gone there is nothing to
    // activate and the previous tool stays.
    fw_->handle_tool_change(Tool::Arrow);
    EXPECT_EQ(fw_->current_tool, Tool::FilledRect);
}

// The pointer over the drawing area follows the tool; the toplevel, and so
// every bar, keeps the default arrow.
TEST_F(WindowTools, PointerShapeFollowsTheTool) {
    open(solid_image(100, 80, 255));
    // The window is opened but not shown, so the area has to be realized already for a GdkWindow,
    // and with it a cursor, to exist.
    GdkWindow* area = gtk_widget_get_window(fw_->drawing_area);
    ASSERT_NE(area, nullptr);
    GdkDisplay* display = gdk_window_get_display(area);
    const struct {
        Tool tool;
        const char* cursor;  // null: the default arrow
    } kCases[] = {
        {Tool::Line, "crosshair"},  {Tool::Rectangle, "crosshair"}, {Tool::FilledRect, "crosshair"},
        {Tool::Arrow, "crosshair"}, {Tool::Trim, "crosshair"},      {Tool::Mosaic, "crosshair"},
        {Tool::Blur, "crosshair"},  {Tool::Text, "text"},           {Tool::Pen, nullptr},
        {Tool::Marker, nullptr},
    };
    // Pen and Marker come after the tools with a cursor of their own, so a null cursor there shows
    // that the earlier one was removed, not merely that none was ever set.
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        fw_->handle_tool_change(c.tool);
        GdkCursor* shown = gdk_window_get_cursor(area);
        if (c.cursor == nullptr) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr);
        // GDK keeps one cursor per name and display.
        GdkCursor* want = gdk_cursor_new_from_name(display, c.cursor);
        EXPECT_EQ(shown, want);
        // gdk_cursor_new_from_name returns a new reference even for a cursor it already keeps, so
        // the pointer comparison above is valid and this reference must be released.
        g_object_unref(want);
    }
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(GTK_WIDGET(fw_->window))), nullptr);
}

TEST_F(WindowTools, StyleControlsWriteTheFieldAndTheSavedSettings) {
    open(solid_image(100, 80, 255));
    Settings* s = Settings::instance();
    // Loads the settings file afresh on each call, so it sees what a control wrote to disk and not
    // the value in memory. A missing key reads as 0, which differs from the values expected below.
    auto saved_double = [&](const char* group, const char* key) {
        g_autoptr(GKeyFile) file = g_key_file_new();
        EXPECT_TRUE(g_key_file_load_from_file(file, s->settings_file_path.c_str(), G_KEY_FILE_NONE,
                                              nullptr));
        return g_key_file_get_double(file, group, key, nullptr);
    };

    // Setting the value from code emits value-changed just as typing does, so this one call must
    // reach the style, the settings object and the file.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(fw_->width_spin), 12);
    EXPECT_DOUBLE_EQ(fw_->style.line_width, 12);
    EXPECT_DOUBLE_EQ(s->line_width, 12);
    EXPECT_DOUBLE_EQ(saved_double("Drawing", "line_width"), 12);
    // One step is 1, so 12 becomes 13. At the ends of the range, 50 and 1, a further step is
    // expected to leave the width where it is.
    fw_->handle_line_width_change(true);
    EXPECT_DOUBLE_EQ(fw_->style.line_width, 13);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(fw_->width_spin), 50);
    fw_->handle_line_width_change(true);
    EXPECT_DOUBLE_EQ(fw_->style.line_width, 50);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(fw_->width_spin), 1);
    fw_->handle_line_width_change(false);
    EXPECT_DOUBLE_EQ(fw_->style.line_width, 1);
    EXPECT_DOUBLE_EQ(saved_double("Drawing", "line_width"), 1);

    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw_->shadow_check), TRUE);
    EXPECT_TRUE(fw_->style.shadow_enabled);
    EXPECT_TRUE(s->shadow_enabled);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw_->outline_check), TRUE);
    EXPECT_TRUE(fw_->style.outline_enabled);
    EXPECT_TRUE(s->outline_enabled);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fw_->outline_check), FALSE);
    EXPECT_FALSE(fw_->style.outline_enabled);
    EXPECT_FALSE(s->outline_enabled);

    // Four different components, so a swapped channel would show up in the checks.
    const GdkRGBA green = {0.0, 0.5, 0.25, 0.75};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(fw_->color_button), &green);
    // GtkColorButton emits color-set for a choice made by the user, not for
    // gtk_color_chooser_set_rgba, so the signal is sent by hand to run the handler.
    g_signal_emit_by_name(fw_->color_button, "color-set");
    EXPECT_DOUBLE_EQ(fw_->style.color.green, 0.5);
    EXPECT_DOUBLE_EQ(fw_->style.color.alpha, 0.75);
    EXPECT_DOUBLE_EQ(s->pen_color_b, 0.25);
    EXPECT_DOUBLE_EQ(saved_double("Drawing", "pen_color_a"), 0.75);
}

// Answers the next colour chooser dialog with `rgba`, or cancels it.
void answer_color_dialog(const GdkRGBA* rgba) {
    // Allocated on the heap because the timer fires after this function has returned; the callback
    // deletes it once it has answered.
    struct Answer {
        GdkRGBA rgba;
        bool ok;
    };
    auto* answer = new Answer{rgba ? *rgba : GdkRGBA{}, rgba != nullptr};
    // Must be armed before handle_pick_color is called. The tests read the result as soon as that
    // call returns, so the answer has to come from the main loop that runs while the dialog is
    // open.
    g_timeout_add(
        30,
        [](gpointer data) -> gboolean {
            auto* a = static_cast<Answer*>(data);
            GList* tops = gtk_window_list_toplevels();
            GtkWidget* dialog = nullptr;
            for (GList* l = tops; l != nullptr; l = l->next) {
                if (GTK_IS_COLOR_CHOOSER_DIALOG(l->data) &&
                    gtk_widget_get_visible(GTK_WIDGET(l->data)))
                    dialog = GTK_WIDGET(l->data);
            }
            // Frees the list cells only; the windows in it are not owned by the list, so the
            // dialog pointer stays usable.
            g_list_free(tops);
            // The dialog is not up yet: keep the answer and look again in 30 ms.
            if (dialog == nullptr)
                return G_SOURCE_CONTINUE;
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Select Color");
            if (a->ok) {
                // The colour has to be in place before the response, which is what makes
                // handle_pick_color read it.
                gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &a->rgba);
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            } else {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            }
            delete a;
            return G_SOURCE_REMOVE;
        },
        answer);
}

TEST_F(WindowTools, PickColorStoresOnlyAnAcceptedColour) {
    open(solid_image(100, 80, 255));
    answer_color_dialog(nullptr);
    fw_->handle_pick_color();
    // Red is the colour the window started with, so a cancelled dialog must leave it in both the
    // style and the settings.
    EXPECT_DOUBLE_EQ(fw_->style.color.red, 1.0);
    EXPECT_DOUBLE_EQ(Settings::instance()->pen_color_r, 1.0);

    const GdkRGBA blue = {0.0, 0.0, 1.0, 1.0};
    answer_color_dialog(&blue);
    fw_->handle_pick_color();
    EXPECT_DOUBLE_EQ(fw_->style.color.red, 0.0);
    EXPECT_DOUBLE_EQ(fw_->style.color.blue, 1.0);
    EXPECT_DOUBLE_EQ(Settings::instance()->pen_color_b, 1.0);
    // The toolbar button has to follow too, or it would go on showing the old colour beside a blue
    // pen.
    GdkRGBA shown;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(fw_->color_button), &shown);
    EXPECT_DOUBLE_EQ(shown.blue, 1.0);
}

TEST_F(WindowTools, DrawingCommitsAddOneEntryWithTheStrokeDrawn) {
    open(solid_image(200, 100, 255));
    fw_->style.outline_enabled = true;  // the pen's outline shows in the commit only

    Surface preview;
    fw_->handle_tool_change(Tool::Pen);
    press(20, 50);
    move(100, 50);
    move(180, 50);
    // Painted before the release, so this is the preview over the unchanged image and not the
    // committed entry.
    preview = frame(200, 100);
    release();
    ASSERT_EQ(fw_->history.size(), 2u);
    const GdkPixbuf* committed = fw_->shown_image();
    // The opened image has no alpha channel, but a drawing commit produces an image with one.
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(committed));
    EXPECT_TRUE(fw_->has_unsaved_changes);
    EXPECT_TRUE(near(pixel(committed, 100, 50), {255, 0, 0}));
    // Outline band above the stroke: white either way on a white image, so
    // check the edge colours against a dark image below instead.
    const uint8_t* row = cairo_image_surface_get_data(preview.get()) +
                         50 * cairo_image_surface_get_stride(preview.get());
    uint32_t p;
    // A cairo ARGB32 pixel is a 32-bit number in the machine's byte order. Copying it out and
    // masking off the top byte leaves 0xRRGGBB on any platform; x = 100 starts 4 * 100 bytes into
    // the row.
    std::memcpy(&p, row + 4 * 100, 4);
    EXPECT_EQ(p & 0xffffff, 0xff0000u);  // the preview shows the stroke

    // On a black image: the commit has the white band, the preview has not.
    fw_->zoom_level = 1.0;
    // Destroying the top-level also ends fw_, which it owns; open() then puts a new window in its
    // place.
    gtk_widget_destroy(GTK_WIDGET(fw_->window));
    open(solid_image(200, 100, 0));
    fw_->style.outline_enabled = true;
    fw_->handle_tool_change(Tool::Pen);
    press(20, 50);
    move(180, 50);
    preview = frame(200, 100);
    // The assignment above destroyed the first preview surface, so row must be taken again from
    // the new one. Row 45 lies just above the stroke along y = 50, where the outline belongs.
    row = cairo_image_surface_get_data(preview.get()) +
          45 * cairo_image_surface_get_stride(preview.get());
    std::memcpy(&p, row + 4 * 100, 4);
    EXPECT_EQ(p & 0xffffff, 0u);
    release();
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 100, 45), {255, 255, 255}));
    // Two rows further up the band has ended, so the outline is a narrow edge and not a filled
    // area.
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 100, 43), {0, 0, 0}));

    // A pen click without a move: an entry with alpha that looks the same.
    const size_t before = fw_->history.size();
    // A borrowed pointer. It stays valid through the click because the new entry is added after
    // this one, which the history keeps.
    GdkPixbuf* shown = fw_->shown_image();
    press(50, 20);
    release();
    ASSERT_EQ(fw_->history.size(), before + 1);
    EXPECT_TRUE(vxtest::same_pixels(shown, fw_->shown_image()));

    // A line click without a move: a round dot of diameter line_width.
    drag(Tool::Line, 150, 20, 150, 20);
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 150, 20), {255, 0, 0}));
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 147, 20), {255, 0, 0}));
    // The offset 4, 4 is about 5.7 pixels from the centre, against 3 for the pixel checked before
    // it. A round dot reaches the nearer one and leaves the corner free, while a square one would
    // colour both. The wide tolerance demands a clear difference from red, not just a blended
    // edge.
    EXPECT_FALSE(near(pixel(fw_->shown_image(), 146, 16), {255, 0, 0}, 60));
}

// Each case opens a new window, trims once and compares the result with the source image. A
// rectangle that keeps too little, here no width or a single pixel, must add no entry at all.
TEST_F(WindowTools, TrimClampsToTheImageAndResizesTheArea) {
    struct Case {
        const char* name;
        double zoom;
        double x0, y0, x1, y1;  // drawing-area pixels
        int width, height;      // 0: no change
        // Where the crop's top left corner lies in the source image.
        int left, top;
        // The size the drawing area asks for afterwards, which is the crop times the zoom: 100 by
        // 80 at zoom 2 asks for 200 by 160.
        int request_w, request_h;
    };
    // In the last case the drag from 100, 50 to 400, 100 at zoom 0.5 covers image pixels 200, 100
    // to 800, 200. The right edge is cut at 400, leaving 200 by 100 pixels shown in an area of 100
    // by 50.
    const Case cases[] = {
        {"out to the top left", 1.0, 100, 80, -50, 0, 100, 80, 0, 0, 100, 80},
        {"out to the top left at zoom 2", 2.0, 200, 160, -100, 0, 100, 80, 0, 0, 200, 160},
        {"zero width", 1.0, 10, 10, 10.5, 300, 0, 0, 0, 0, 0, 0},
        {"one by one", 1.0, 10, 10, 11, 11, 0, 0, 0, 0, 0, 0},
        {"zero by 300", 1.0, 30, 0, 30, 300, 0, 0, 0, 0, 0, 0},
        {"past right and bottom", 1.0, 350, 250, 900, 800, 50, 50, 350, 250, 50, 50},
        {"past the right edge at zoom 0.5", 0.5, 100, 50, 400, 100, 200, 100, 200, 100, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(vxtest::make_image(400, 300));
        // Borrowed from the history, which keeps the untrimmed image as its first entry, so it can
        // still be read after the trim.
        GdkPixbuf* source = fw_->shown_image();
        fw_->zoom_level = c.zoom;
        drag(Tool::Trim, c.x0, c.y0, c.x1, c.y1);
        if (c.width == 0) {
            EXPECT_EQ(fw_->history.size(), 1u);
        } else {
            ASSERT_EQ(fw_->history.size(), 2u);
            GdkPixbuf* crop = fw_->shown_image();
            EXPECT_EQ(gdk_pixbuf_get_width(crop), c.width);
            EXPECT_EQ(gdk_pixbuf_get_height(crop), c.height);
            EXPECT_FALSE(gdk_pixbuf_get_has_alpha(crop));
            EXPECT_EQ(G_OBJECT(crop)->ref_count, 1u);  // an independent copy
            // The far corner depends on both the offset and the size of the crop. For the drag
            // past right and bottom, crop pixel 49, 49 must be source pixel 399, 299, exactly,
            // since a trim copies and does not blend.
            const Rgb corner = pixel(crop, c.width - 1, c.height - 1);
            const Rgb want = pixel(source, c.left + c.width - 1, c.top + c.height - 1);
            EXPECT_TRUE(near(corner, want, 0));
            int w = -1, h = -1;
            gtk_widget_get_size_request(fw_->drawing_area, &w, &h);
            EXPECT_EQ(w, c.request_w);
            EXPECT_EQ(h, c.request_h);
        }
        gtk_widget_destroy(GTK_WIDGET(fw_->window));
        // The object went away with its top-level, so no pointer to it is kept between cases.
        fw_ = nullptr;
    }
}

// Unlike a trim that keeps nothing, a mosaic or blur without any effect still adds an entry; it
// just has the same pixels as the one before. Clicks and zero or negative settings must end this
// way rather than fail.
TEST_F(WindowTools, MosaicAndBlurUseTheSettingsAndAlwaysAddAnEntry) {
    struct Case {
        const char* name;
        Tool tool;
        int block, strength, radius;
        double x1, y1;
        // Whether the new entry's pixels differ from the source.
        bool changes;
    };
    const Case cases[] = {
        {"mosaic", Tool::Mosaic, 10, 3, 5, 200, 100, true},
        {"mosaic click", Tool::Mosaic, 10, 3, 5, 20, 20, false},
        {"mosaic block 0", Tool::Mosaic, 0, 3, 5, 200, 100, false},
        {"mosaic block -4", Tool::Mosaic, -4, 3, 5, 200, 100, false},
        {"blur", Tool::Blur, 10, 3, 5, 200, 100, true},
        {"blur click", Tool::Blur, 10, 3, 5, 20, 20, false},
        {"blur strength 0", Tool::Blur, 10, 0, 5, 200, 100, false},
        {"blur radius 0", Tool::Blur, 10, 3, 0, 200, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings* s = Settings::instance();
        // The settings are in place before the window opens and the drag commits; the three values
        // are set for both tools, so a case does not inherit them from the one before.
        s->mosaic_block_size = c.block;
        s->blur_strength = c.strength;
        s->blur_radius = c.radius;
        open(vxtest::make_image(300, 200));
        GdkPixbuf* source = fw_->shown_image();
        drag(c.tool, 20, 20, c.x1, c.y1);
        ASSERT_EQ(fw_->history.size(), 2u);
        // same_pixels gives an AssertionResult; it is turned into a bool here because either
        // answer can be the expected one.
        EXPECT_EQ(bool(vxtest::same_pixels(source, fw_->shown_image())), !c.changes);
        // Outside the rectangle nothing changes.
        EXPECT_TRUE(near(pixel(fw_->shown_image(), 250, 150), pixel(source, 250, 150), 0));
        gtk_widget_destroy(GTK_WIDGET(fw_->window));
        fw_ = nullptr;
    }
}

TEST_F(WindowTools, ACommitOnALargeImageKeepsExactlyOneNewImage) {
    // With alpha, one such image takes 3840 * 2160 * 4 bytes, about 33 MB, so a single leftover
    // reference per commit would add up quickly.
    open(vxtest::make_image(3840, 2160));
    fw_->style.shadow_enabled = true;
    fw_->style.outline_enabled = true;
    Surface first = frame(64, 64);  // caches a surface of the shown image
    // Trim comes last because it makes the image smaller, and the other tools are meant to run at
    // the full size.
    for (Tool tool : {Tool::Arrow, Tool::Pen, Tool::Mosaic, Tool::Trim}) {
        const size_t before = fw_->history.size();
        GdkPixbuf* previous = fw_->shown_image();
        drag(tool, 100, 100, 3000, 2000);
        ASSERT_EQ(fw_->history.size(), before + 1) << int(tool);
        // One reference means that the history alone holds the image; the commit must have
        // released its working references, both to the new image and to the one it started from.
        EXPECT_EQ(G_OBJECT(fw_->shown_image())->ref_count, 1u) << int(tool);
        EXPECT_EQ(G_OBJECT(previous)->ref_count, 1u) << int(tool);
        Surface after = frame(64, 64);
        // Painting holds no reference of its own either.
        EXPECT_EQ(G_OBJECT(fw_->shown_image())->ref_count, 1u) << int(tool);
    }
}

TEST_F(WindowTools, RedrawShowsTheShownImageAndNeverAStaleSurface) {
    open(solid_image(60, 40, 255));
    // Pixel 30, 20 is the middle of the 60 by 40 image. The frame is larger, so this stays clear
    // of the background around the image.
    auto centre = [&](const Surface& s) {
        uint32_t p;
        std::memcpy(&p,
                    cairo_image_surface_get_data(s.get()) +
                        20 * cairo_image_surface_get_stride(s.get()) + 4 * 30,
                    4);
        return p & 0xffffff;
    };
    EXPECT_EQ(centre(frame(100, 80)), 0xffffffu);
    drag(Tool::FilledRect, 0, 0, 60, 40);
    EXPECT_EQ(centre(frame(100, 80)), 0xff0000u);
    // Undo and redo swap the shown image without changing either one, so the cached surface has to
    // be rebuilt whenever the image it was made from is not the shown one.
    fw_->handle_undo();
    EXPECT_EQ(centre(frame(100, 80)), 0xffffffu);
    fw_->handle_redo();
    EXPECT_EQ(centre(frame(100, 80)), 0xff0000u);
    // Back to the first entry without any redraw (handle_undo would let the
    // real window draw), then a commit drops the cached entry: the cache goes
    // with it instead of outliving the image it was made from.
    ASSERT_EQ(fw_->view_surface_source, fw_->history[1].get());
    // Moving the index directly leaves the cache pointing at the second entry while the first is
    // shown. The commit below then discards that second entry.
    fw_->history_index = 0;
    fw_->style.color = {0, 0, 1, 1};
    drag(Tool::FilledRect, 0, 0, 60, 40);
    // A cache recognised by its source's address could otherwise match a new image allocated at
    // the same address and show old pixels. The next frame builds it again, now in blue.
    EXPECT_EQ(fw_->view_surface, nullptr);
    EXPECT_EQ(centre(frame(100, 80)), 0x0000ffu);

    // The text tool previews nothing; an empty history draws nothing at all.
    fw_->handle_tool_change(Tool::Text);
    press(10, 10);
    move(50, 30);
    EXPECT_EQ(centre(frame(100, 80)), 0x0000ffu);
    // Ends the drag without a release, so the text tool gets nothing to act on.
    fw_->is_drawing = false;
}

TEST_F(WindowTools, EmptyHistoryDragsShowAndAddNothing) {
    // Built directly because open() would unref the null image.
    fw_ = new FloatingWindow(nullptr, nullptr, 0, 0);  // browse mode, empty folder
    ASSERT_TRUE(fw_->history.empty());
    for (Tool tool : {Tool::Pen, Tool::Trim, Tool::Text}) {
        // With no image there is nothing to commit to, but the release must still end the drag.
        drag(tool, 10, 10, 50, 50);
        EXPECT_FALSE(fw_->is_drawing);
    }
    EXPECT_TRUE(fw_->history.empty());
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10));
    cairo_t* cr = cairo_create(s.get());
    FloatingWindow::on_draw(fw_->drawing_area, cr, fw_);
    cairo_destroy(cr);
    cairo_surface_flush(s.get());
    // Cairo starts an image surface at zero. Even the dark background would leave a non-zero byte
    // here, so zero means that on_draw painted nothing.
    EXPECT_EQ(cairo_image_surface_get_data(s.get())[0], 0);  // untouched
}

TEST_F(WindowTools, RealPointerDragThroughXTestCommitsALine) {
    int ox = 0, oy = 0;
    ASSERT_TRUE(show_with_line_tool(&ox, &oy));
    // xdotool takes screen coordinates, hence the area's origin is added to each point. The move
    // in the middle gives the drag a motion before its end point.
    const std::string cmd =
        "xdotool mousemove " + std::to_string(ox + 40) + " " + std::to_string(oy + 100) +
        " mousedown 1 mousemove " + std::to_string(ox + 150) + " " + std::to_string(oy + 100) +
        " mousemove " + std::to_string(ox + 260) + " " + std::to_string(oy + 100) + " mouseup 1";
    gint status = -1;
    ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, nullptr));
    // The main loop stood still while the command ran, so the events are waiting in the queue and
    // are handled only now.
    ASSERT_TRUE(vxtest::pump_until([&] { return fw_->history.size() == 2; }));
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 150, 100), {255, 0, 0}));
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 150, 90), {255, 255, 255}));
}

// A key that opens a dialog while the button is held (Ctrl+S failing,
// Ctrl+O, Ctrl+,) gives the pointer to that dialog, and the release goes
// there: the drag must end rather than follow the pointer with no button
// held, showing a line the image does not have.
TEST_F(WindowTools, ADialogOpenedDuringADragEndsItUnmade) {
    int ox = 0, oy = 0;
    ASSERT_TRUE(show_with_line_tool(&ox, &oy));
    // Succeeds only if xdotool could be started and also returned 0, so a pointer step that failed
    // is not mistaken for a window that ignored it.
    auto run = [](const std::string& cmd) {
        gint status = -1;
        return g_spawn_command_line_sync(("xdotool " + cmd).c_str(), nullptr, nullptr, &status,
                                         nullptr) &&
               status == 0;
    };
    const auto at = [&](int x, int y) {
        return std::to_string(ox + x) + " " + std::to_string(oy + y);
    };
    ASSERT_TRUE(run("mousemove " + at(40, 100) + " mousedown 1 mousemove " + at(150, 100)));
    // The press was at x = 40, so a current_x above 100 proves that the motion has arrived and the
    // drag is under way before the dialog opens.
    ASSERT_TRUE(vxtest::pump_until([&] { return fw_->is_drawing && fw_->current_x > 100; }));

    // A modal dialog takes the GTK grab when it is shown, which directs the release below away
    // from the drawing area.
    GtkWidget* dialog = gtk_dialog_new_with_buttons("", fw_->window, GTK_DIALOG_MODAL, "OK",
                                                    GTK_RESPONSE_OK, nullptr);
    gtk_widget_show_all(dialog);
    ASSERT_TRUE(run("mouseup 1"));
    vxtest::pump_for(50);
    gtk_widget_destroy(dialog);
    // The button is up by now. A drag that was still alive would follow this motion and draw its
    // preview to 260, 150.
    ASSERT_TRUE(run("mousemove " + at(260, 150)));
    vxtest::pump_for(100);

    EXPECT_FALSE(fw_->is_drawing);
    EXPECT_EQ(fw_->history.size(), 1u);
    // The frame has the size of the image, so no background is visible and any pixel that is not
    // white must come from a preview.
    Surface shown = frame(300, 200);
    const unsigned char* data = cairo_image_surface_get_data(shown.get());
    const int stride = cairo_image_surface_get_stride(shown.get());
    int coloured = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            // Adds 1 for a pixel with any colour byte below 255. For white the order of the three
            // bytes does not matter, so no conversion is needed.
            coloured += p[0] != 255 || p[1] != 255 || p[2] != 255;
        }
    }
    EXPECT_EQ(coloured, 0) << "a preview is still drawn";
    // The next drag starts afresh and commits.
    ASSERT_TRUE(run("mousemove " + at(40, 60) + " mousedown 1 mousemove " + at(150, 60) +
                    " mousemove " + at(260, 60) + " mouseup 1"));
    ASSERT_TRUE(vxtest::pump_until([&] { return fw_->history.size() == 2; }));
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 150, 60), {255, 0, 0}));
    // Row 100 is where the interrupted drag ran; it must not turn up in the commit of the next
    // one.
    EXPECT_TRUE(near(pixel(fw_->shown_image(), 150, 100), {255, 255, 255}));
}

// A pen drag repaints only around its newest segment; what the screen shows
// must still equal a full repaint of the same state, also after the style
// and the tool change in the middle of the drag.
// Counts the paints of a widget while in scope.
struct PaintCount {
    // Connected after the window's own handler, so a paint is counted once the content has been
    // drawn. The handler keeps a pointer to count, so the object must stay where it is, and the
    // widget must outlive it for the disconnect.
    explicit PaintCount(GtkWidget* widget_) : widget(widget_) {
        handler = g_signal_connect_after(widget, "draw",
                                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                                             ++*static_cast<int*>(n);
                                             // FALSE leaves the signal unhandled, so counting does
                                             // not change how the widget is drawn.
                                             return FALSE;
                                         }),
                                         &count);
    }
    ~PaintCount() { g_signal_handler_disconnect(widget, handler); }
    // Runs the main loop until the widget has been painted once more.
    bool next() {
        // Paints from before this call do not count, so a caller that has just queued a redraw
        // waits for a new one.
        const int seen = count;
        return vxtest::pump_until([&] { return count > seen; });
    }
    GtkWidget* widget;
    gulong handler = 0;
    int count = 0;
};

TEST_F(WindowTools, PartialRedrawsOfAPenDragShowTheSameAsAFullRedraw) {
    open(vxtest::make_image(640, 360));
    fw_->show();
    ASSERT_TRUE(vxtest::wait_until_placed(fw_->window));
    PaintCount paints(fw_->drawing_area);
    fw_->style.shadow_enabled = true;
    fw_->handle_tool_change(Tool::Line);
    press(100, 100);
    move(200, 150);
    // Gives the line preview time to reach the screen; otherwise there would be nothing for the
    // change to the pen to clear away.
    vxtest::pump_for(40);
    fw_->handle_tool_change(Tool::Pen);  // the line preview must go entirely
    for (int i = 0; i < 120; ++i) {
        const double t = i / 120.0;
        // The curve stays within x 40 to 600 and y 40 to 320, inside the 640 by 360 image, and
        // crosses itself, so new segments are painted over older ones.
        move(320 + 250 * std::sin(6.3 * t) + 30 * std::sin(40 * t),
             180 + 140 * std::sin(9.1 * t + 0.3));
        // The width and later the tool change the look of the stroke already drawn, so repainting
        // around the newest segment is not enough at these two steps.
        if (i == 50)
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(fw_->width_spin), 14);
        if (i == 80)
            fw_->handle_tool_change(Tool::Marker);
        if (i % 3 == 0)  // sometimes several motions per frame
            vxtest::pump_for(20);
    }
    // The last motions came after the last pump: their redraw is pending.
    ASSERT_TRUE(paints.next());

    GdkWindow* area_window = gtk_widget_get_window(fw_->drawing_area);
    GtkAllocation alloc;
    gtk_widget_get_allocation(fw_->drawing_area, &alloc);
    // A widget without a window of its own draws in its parent's, at the allocation's offset. With
    // its own window the drawing starts at 0, 0.
    if (gtk_widget_get_has_window(fw_->drawing_area))
        alloc.x = alloc.y = 0;
    ASSERT_GE(alloc.width, 640);
    ASSERT_GE(alloc.height, 360);
    // Painted on the X server, so compared with the server's own full repaint.
    Pixbuf screen(gdk_pixbuf_get_from_window(area_window, alloc.x, alloc.y, 640, 360));
    ASSERT_NE(screen, nullptr);
    // Invalidates the entire area while the drag is still in progress, so the same state is
    // painted again in one go as the reference.
    gtk_widget_queue_draw(fw_->drawing_area);
    ASSERT_TRUE(paints.next());
    Pixbuf want(gdk_pixbuf_get_from_window(area_window, alloc.x, alloc.y, 640, 360));
    int differing = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Rgb p = pixel(screen.get(), x, y), q = pixel(want.get(), x, y);
            // No tolerance: both pictures come from the same server and the same state, so a
            // single differing pixel is a region the partial redraws missed.
            if (p.r != q.r || p.g != q.g || p.b != q.b)
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    // Released after both captures, since the commit would replace the preview being compared.
    release();
}

// --- the cached view surface against GDK's own painting of the pixbuf

Pixbuf random_pixbuf(int width, int height, bool alpha, bool opaque, unsigned seed) {
    Pixbuf image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
    // A fixed seed makes the pixels the same in each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    const int stride = gdk_pixbuf_get_rowstride(image.get());
    const int channels = gdk_pixbuf_get_n_channels(image.get());
    guint8* pixels = gdk_pixbuf_get_pixels(image.get());
    for (int y = 0; y < height; ++y) {
        // Rows are reached through the rowstride because they can be padded: 61 RGB pixels take
        // 183 bytes, and the row is rounded up to 184.
        for (int x = 0; x < width; ++x) {
            guint8* p = pixels + y * stride + x * channels;
            for (int c = 0; c < channels; ++c)
                p[c] = rng() & 0xff;
            if (alpha && opaque)
                p[3] = 0xff;
            // Columns 0, 14, 28 become fully transparent and 7, 21, 35 fully opaque; the rest keep
            // a random alpha. Both ends matter because cairo stores colours multiplied by alpha.
            if (alpha && !opaque && x % 7 == 0)
                p[3] = (x % 14 == 0) ? 0 : 0xff;  // the extremes too
        }
    }
    return image;
}

// The frame as a straightforward painter makes it: the whole area filled,
// then the pixbuf painted through GDK.
void reference_frame(cairo_t* cr, const GdkPixbuf* image, const ViewFrame& f) {
    // SOURCE replaces what is there, so the background's own alpha of 0.95 ends up in the surface.
    // The image then goes on with OVER, letting the background show through its translucent
    // pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0.15, 0.15, 0.15, 0.95);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_save(cr);
    cairo_scale(cr, f.zoom, f.zoom);
    gdk_cairo_set_source_pixbuf(cr, image, 0, 0);
    cairo_paint(cr);
    // Drawn inside the scaling, since the points are image pixels and the stroke has to grow with
    // the zoom.
    if (f.is_drawing)
        render_pen(cr, *f.points, f.style, false);
    cairo_restore(cr);
}

TEST(ViewSurface, PaintsTheSamePixelsAsGdkPaintingThePixbuf) {
    struct Kind {
        const char* name;
        bool alpha, opaque;
        int width;  // odd widths give rows with padding bytes
    };
    const Kind kinds[] = {{"rgb", false, true, 61},
                          {"opaque rgba", true, true, 64},
                          {"translucent rgba", true, false, 57}};
    const std::vector<Point> path = {{3, 4}, {40, 30}, {20, 38}, {55, 2}};
    for (const Kind& kind : kinds) {
        Pixbuf image = random_pixbuf(kind.width, 43, kind.alpha, kind.opaque, 7);
        // One surface serves all twenty frames of a kind, so this also checks that painting leaves
        // the cached pixels as they were.
        Surface cached(create_view_surface(image.get()));
        ASSERT_EQ(cairo_surface_status(cached.get()), CAIRO_STATUS_SUCCESS);
        for (double zoom : {1.0, 2.0, 0.5, 1.37, 0.8}) {
            for (bool clip : {false, true}) {
                for (bool drawing : {false, true}) {
                    ViewFrame f;
                    f.image = cached.get();
                    f.image_width = kind.width;
                    f.image_height = 43;
                    f.zoom = zoom;
                    f.is_drawing = drawing;
                    f.preview = PreviewKind::Pen;
                    f.points = &path;
                    // At zoom 2 the widest image, 64 by 43, covers 128 by 86, so some background
                    // is left visible around it at each zoom.
                    const int area_w = 150, area_h = 110;  // larger than the image
                    const auto got = vxtest::frame_bytes(
                        area_w, area_h, [&](cairo_t* cr) { render_view(cr, f); }, clip);
                    const auto want = vxtest::frame_bytes(
                        area_w, area_h, [&](cairo_t* cr) { reference_frame(cr, image.get(), f); },
                        clip);
                    // The bytes are compared for exact equality, and as a bool, so a failure
                    // prints the case and not thousands of byte values.
                    EXPECT_TRUE(got == want) << kind.name << " zoom " << zoom << " clip " << clip
                                             << " drawing " << drawing;
                }
            }
        }
    }
}

}  // namespace
