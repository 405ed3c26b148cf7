"""Capture with two outputs side by side: the picture covers both, each
output shows its own part, and a region on the second one, or across both,
is captured."""
# session-options: --outputs 2
import unittest

import vxwayland as wl
from vxtest import wait_until, xdotool


class TwoOutputsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wl.show_pattern()

    def setUp(self):
        self.vx = wl.WaylandVellumix().start()
        self.surfaces = self.vx.wait_for_selection_surface()

    def tearDown(self):
        xdotool("mouseup", "1", check=False)
        self.vx.close()

    def test_each_output_shows_its_part_of_the_picture(self):
        self.assertEqual(len(self.surfaces), 2, "one surface per output")
        self.assertEqual(self.desktop.width, 2 * wl.OUTPUT_WIDTH)
        wl.show_colour("#203040")
        wl.wait_for_picture(lambda p: p.data == self.desktop.data, what="the whole picture")
        wl.show_pattern()

    def test_a_region_on_the_second_output(self):
        x, y, width, height = wl.OUTPUT_WIDTH + 300, 200, 240, 160
        wl.drag(x, y, x + width, y + height, release=False)

        def dimmed(p, px, py):
            return all(abs(a - b // 2) <= 1
                       for a, b in zip(p.pixel(px, py), self.desktop.pixel(px, py)))

        def selected(p):
            # The drag's last motion is drawn: its far corner shows the desktop
            # as it was. Until then the selection of the motion before it
            # (half the size) may be on the screen.
            corner = (x + width - 40, y + height - 40)
            return (dimmed(p, 100, 100) and dimmed(p, x + 10, 100)
                    and p.pixel(*corner) == self.desktop.pixel(*corner))

        # The first output dims as well: all of it lies outside the selection.
        shot = wl.wait_for_picture(selected, what="both outputs dimmed around the selection")
        self.assertTrue(dimmed(shot, wl.OUTPUT_WIDTH - 1, wl.OUTPUT_HEIGHT - 1))
        self.assertEqual(shot.pixel(x + 100, y + 80), self.desktop.pixel(x + 100, y + 80))
        xdotool("mouseup", 1)
        self.vx.wait_for_line(r"^\[Portal\] Selection finished: %d,%d %dx%d$"
                              % (x, y, width, height))
        self.vx.wait_for_annotation_window()
        region = self.desktop.rows(x, y, width, height)
        shown = wl.wait_for_picture(lambda p: [w for w in p.find(region) if w != (x, y)],
                                    what="the crop in the annotation window")
        self.assertEqual(len(shown.find(region)), 1)

    def test_a_drag_across_the_outputs_goes_on_into_the_other_one(self):
        # The button goes down through sway, not the X server: a button held
        # on Xvfb would keep the pointer inside the first output's X window.
        # So the drag moves on into the other output as on a real seat, and
        # the surface it began on gets the motion beyond its edge.
        def button(action):
            wl.run("swaymsg", "--", "seat", "-", "cursor", action, "button1")

        edge = wl.OUTPUT_WIDTH
        # Rightwards from the first output, leftwards from the second.
        drags = [((edge - 300, 200), (edge + 300, 500)), ((edge + 250, 520), (edge - 350, 220))]
        for i, ((x0, y0), (x1, y1)) in enumerate(drags):
            with self.subTest(start=(x0, y0)):
                if i > 0:
                    self.vx.close()
                    self.vx = wl.WaylandVellumix().start()
                    self.vx.wait_for_selection_surface()
                xdotool("mousemove", x0, y0, "sleep", 0.05)
                button("press")
                xdotool("mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", 0.05,
                        "mousemove", x1, y1, "sleep", 0.05)
                button("release")
                x, y = min(x0, x1), min(y0, y1)
                self.vx.wait_for_line(r"^\[Portal\] Selection finished: %d,%d 600x300$" % (x, y))
                wait_until(lambda: any(v.get("focused")
                                       for v in self.vx.wait_for_annotation_window()),
                           what="the annotation window to take the focus")
                xdotool("key", "ctrl+c")
                copied = wait_until(wl.clipboard_picture, what="the copied image")
                self.assertEqual(copied.data, b"".join(self.desktop.rows(x, y, 600, 300)))


if __name__ == "__main__":
    unittest.main()
