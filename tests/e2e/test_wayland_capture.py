"""Capture through the real desktop portal on sway: the request's lines, the
still picture on the selection surface, the dimmed bands, a dragged region
pixel for pixel, a click, Enter, and Esc with and without windows open."""
import os
import re
import unittest

import vxwayland as wl
from vxtest import wait_until, xdotool

REQUEST_PATH = re.compile(r"^\[Portal\] Request path: "
                          r"(/org/freedesktop/portal/desktop/request/(1_\d+)/vellumix_(\d+))$",
                          re.M)


class WaylandCaptureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wl.show_pattern()

    def setUp(self):
        self.started = []

    def tearDown(self):
        xdotool("mouseup", "1", check=False)
        for vx in reversed(self.started):
            vx.close()
        if wl.grim().data != self.desktop.data:
            wl.show_pattern()

    def start(self, home=None):
        vx = wl.WaylandVellumix(home=home).start()
        self.started.append(vx)
        return vx

    def test_a_drag_delivers_exactly_the_dragged_pixels_and_the_portal_file_goes(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        out = vx.text()
        path = REQUEST_PATH.search(out)
        self.assertIsNotNone(path, out)
        self.assertEqual(path.group(3), "1")
        for line in ("[Portal] call_screenshot() started",
                     "[Portal] Screenshot call returned: (objectpath '%s',)" % path.group(1),
                     "[Portal] Waiting for Response signal...",
                     "[Portal] Response signal received!",
                     "[Portal] Object path: " + path.group(1),
                     "[Portal] Response code: 0",
                     "[Portal] Screenshot URI: file://" + wl.PORTAL_FILE):
            self.assertIn(line + "\n", out)
        self.assertFalse(os.path.exists(wl.PORTAL_FILE), "the portal's file is removed")

        x, y, width, height = 300, 200, 240, 160
        # From bottom-right to top-left: the same region as the other way.
        wl.drag(x + width, y + height, x, y)
        vx.wait_for_line(r"^\[Portal\] Selection finished: %d,%d %dx%d$" % (x, y, width, height))
        vx.wait_for_annotation_window()
        region = self.desktop.rows(x, y, width, height)
        # Shown by the annotation window, not by the desktop behind it.
        shown = wl.wait_for_picture(lambda p: [w for w in p.find(region) if w != (x, y)],
                                    what="the crop in the annotation window")
        where = shown.find(region)
        self.assertEqual(len(where), 1, where)
        # Nothing beyond the region came along.
        wx, wy = where[0]
        self.assertNotEqual(shown.rows(wx, wy, width + 1, 1), self.desktop.rows(x, y, width + 1, 1))
        self.assertNotEqual(shown.rows(wx, wy, width, height + 1),
                            self.desktop.rows(x, y, width, height + 1))
        self.assertEqual(vx.text("stderr"), "")

    def test_the_surface_shows_the_whole_still_picture_and_dims_around_a_drag(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        # The desktop changes; the surface still shows what it was.
        wl.show_colour("#203040")
        wl.wait_for_picture(lambda p: p.data == self.desktop.data,
                            what="the picture, undimmed and sharp")

        x0, y0, x1, y1 = 500, 300, 700, 420
        wl.drag(x0, y0, x1, y1, release=False)

        def dimmed(p, x, y):
            return all(abs(a - b // 2) <= 1 for a, b in zip(p.pixel(x, y), self.desktop.pixel(x, y)))

        outside = [(10, 10), (600, 100), (600, 600), (100, 350), (1200, 350), (1279, 719)]
        inside = [(x0 + 5, y0 + 5), (600, 360), (x1 - 5, y1 - 5)]
        # Dimmed from the drag's first motion on; the far corner shows the
        # desktop once the last motion is drawn (the midpoint's selection,
        # half the size, may still be on the screen before that).
        corner = inside[-1]
        shot = wl.wait_for_picture(
            lambda p: all(dimmed(p, x, y) for x, y in outside)
            and p.pixel(*corner) == self.desktop.pixel(*corner),
            what="the bands around the selection dimmed")
        for x, y in inside:
            self.assertEqual(shot.pixel(x, y), self.desktop.pixel(x, y), (x, y))
        # Each band reaches the selection's edge, where the outline begins.
        for x, y in ((x0 - 3, 360), (x1 + 3, 360), (600, y0 - 3), (600, y1 + 3)):
            self.assertTrue(dimmed(shot, x, y), (x, y))
        xdotool("mouseup", 1)
        vx.wait_for_line(r"^\[Portal\] Selection finished: 500,300 200x120$")

    def test_a_click_takes_the_whole_picture(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        xdotool("mousemove", 640, 360, "click", 1)
        vx.wait_for_line(r"^\[Portal\] Selection finished: 0,0 %dx%d$"
                         % (wl.OUTPUT_WIDTH, wl.OUTPUT_HEIGHT))
        vx.wait_for_annotation_window()
        self.assertTrue(vx.running())

    def test_tiny_drags_and_the_secondary_button(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        # A secondary click is ignored: the drag after it still selects.
        xdotool("mousemove", 400, 300, "click", 3)
        # 4 by 1 is a region of its own.
        wl.drag(400, 300, 404, 301)
        vx.wait_for_line(r"^\[Portal\] Selection finished: 400,300 4x1$")
        self.assertEqual(vx.text().count("Selection finished"), 1)
        # Up to 3 by 3 is a click: the whole picture.
        self.assertEqual(self.start(home=vx.home).wait_exit(), 0)
        vx.wait_for_line(r"vellumix_2$")
        vx.wait_for_selection_surface()
        wl.drag(400, 300, 403, 303)
        vx.wait_for_line(r"^\[Portal\] Selection finished: 0,0 %dx%d$"
                         % (wl.OUTPUT_WIDTH, wl.OUTPUT_HEIGHT))

    def test_enter_opens_browse_mode(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        xdotool("key", "Return")
        vx.wait_for_annotation_window()
        self.assertTrue(vx.running())
        self.assertNotIn("Selection finished", vx.text())
        self.assertEqual(vx.text("stderr"), "")

    def test_esc_without_windows_quits(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(), 0)
        self.assertEqual(vx.text("stderr"), "")

    def test_a_second_start_while_the_surface_is_up_is_ignored(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        # Its exit means the running process has handled the activation.
        self.assertEqual(self.start(home=vx.home).wait_exit(), 0)
        self.assertEqual(vx.text().count("[Portal] call_screenshot() started\n"), 1)
        self.assertEqual(len([v for v in wl.views(vx.proc.pid) if v.get("fullscreen_mode")]), 1)
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(), 0)

    def test_esc_with_an_annotation_window_open_ends_only_the_capture(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        wl.drag(100, 100, 300, 250)
        window = vx.wait_for_annotation_window()
        first = REQUEST_PATH.search(vx.text())

        # A second start asks the running process for a new capture.
        self.assertEqual(self.start(home=vx.home).wait_exit(), 0)
        vx.wait_for_line(r"vellumix_2$")
        vx.wait_for_selection_surface()
        second = [m for m in REQUEST_PATH.finditer(vx.text()) if m.group(3) == "2"]
        self.assertEqual(second[0].group(2), first.group(2), "one connection, a new token")
        xdotool("key", "Escape")
        wait_until(lambda: not [v for v in wl.views(vx.proc.pid) if v.get("fullscreen_mode")],
                   what="the selection surface to go")
        # Proof that the process still serves: a third start captures again.
        self.assertEqual(self.start(home=vx.home).wait_exit(), 0)
        vx.wait_for_line(r"vellumix_3$")
        vx.wait_for_selection_surface()
        self.assertEqual([v["id"] for v in wl.views(vx.proc.pid) if v["id"] == window[0]["id"]],
                         [window[0]["id"]], "the annotation window stays")

    def test_keys_reach_a_surface_that_came_up_over_an_open_menu(self):
        vx = self.start()
        vx.wait_for_selection_surface()
        wl.drag(100, 100, 300, 250)
        window = vx.wait_for_annotation_window()
        wait_until(lambda: any(v.get("focused") for v in wl.views(vx.proc.pid)),
                   what="the annotation window to take the focus")
        # The context menu, on the empty part of the window once it fills
        # its tile.
        x, y = 700, 400
        before = vx.wait_for_tiled_picture(self.desktop, lambda p: True)
        xdotool("mousemove", x, y, "click", 3)
        wl.wait_for_picture(lambda p: p.pixel(x + 40, y + 10) != before.pixel(x + 40, y + 10),
                            what="the context menu")
        # A capture started while the menu is up, as a shortcut of the
        # desktop would.
        self.assertEqual(self.start(home=vx.home).wait_exit(), 0)
        vx.wait_for_line(r"vellumix_2$")
        vx.wait_for_selection_surface()
        xdotool("key", "Escape")
        wait_until(lambda: not [v for v in wl.views(vx.proc.pid) if v.get("fullscreen_mode")],
                   what="Esc to close the selection surface")
        self.assertEqual([v["id"] for v in wl.views(vx.proc.pid)], [window[0]["id"]],
                         "the annotation window stays")


if __name__ == "__main__":
    unittest.main()
