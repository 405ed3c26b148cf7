"""Capture on an output at scale 2: the portal's picture has the device
resolution; the surface shows all of it sharp and a crop keeps the device
pixels of the region dragged over."""
# session-options: --scale 2
import unittest

import vxwayland as wl
from vxtest import wait_until, xdotool


class ScaledOutputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wl.show_pattern()

    def setUp(self):
        self.vx = wl.WaylandVellumix().start()
        self.vx.wait_for_selection_surface()

    def tearDown(self):
        xdotool("mouseup", "1", check=False)
        self.vx.close()
        wl.show_pattern()

    def test_the_surface_shows_every_device_pixel_of_the_picture(self):
        wl.show_colour("#203040")
        wl.wait_for_picture(lambda p: p.data == self.desktop.data,
                            what="the whole picture, one picture pixel per device pixel")

    def test_a_drag_crops_the_device_pixels_under_it(self):
        # Device pixels of the output, which xdotool's coordinates are.
        x, y, width, height = 200, 100, 400, 200
        wl.drag(x, y, x + width, y + height)
        self.vx.wait_for_line(r"^\[Portal\] Selection finished: %d,%d %dx%d$"
                              % (x, y, width, height))
        wait_until(lambda: any(v.get("focused") for v in self.vx.wait_for_annotation_window()),
                   what="the annotation window to take the focus")
        xdotool("key", "ctrl+c")
        copied = wait_until(wl.clipboard_picture, what="the copied image")
        self.assertEqual((copied.width, copied.height), (width, height))
        self.assertEqual(copied.data, b"".join(self.desktop.rows(x, y, width, height)))


if __name__ == "__main__":
    unittest.main()
