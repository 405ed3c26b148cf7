"""The annotation window of a portal capture on sway: a tool driven by the
real pointer, keys, and zoom, read back through the clipboard."""
import glob
import os
import unittest

import vxwayland as wl
from vxtest import wait_until, xdotool

REGION = (200, 150, 320, 200)
RED = (255, 0, 0)


def near(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class AnnotationWindowOnWaylandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wl.show_pattern()
        cls.crop = b"".join(cls.desktop.rows(*REGION))

    def setUp(self):
        self.vx = wl.WaylandVellumix().start()
        self.vx.wait_for_selection_surface()
        x, y, width, height = REGION
        wl.drag(x, y, x + width, y + height)
        self.vx.wait_for_annotation_window()
        region = self.desktop.rows(*REGION)
        shown = self.vx.wait_for_tiled_picture(
            self.desktop, lambda p: [w for w in p.find(region) if w != (x, y)],
            what="the crop in the annotation window at the size of its tile")
        self.origin = [w for w in shown.find(region) if w != (x, y)][0]
        wait_until(lambda: any(v.get("focused") for v in wl.views(self.vx.proc.pid)),
                   what="the annotation window to take the focus")
        self.copied = None

    def tearDown(self):
        xdotool("mouseup", "1", check=False)
        self.vx.close()

    def copy(self):
        """The shown image as Ctrl+C puts it on the clipboard, once it
        differs from the previous copy."""
        before = self.copied.data if self.copied else None
        xdotool("key", "ctrl+c")
        self.copied = wait_until(lambda: (lambda p: p if p and p.data != before else None)(
            wl.clipboard_picture()), what="a new image on the clipboard")
        return self.copied

    def draw_line(self, x0, y0, x1, y1, zoom=1.0):
        """A line tool drag between two image pixels, on screen at `zoom`."""
        ox, oy = self.origin
        wl.drag(ox + int(x0 * zoom), oy + int(y0 * zoom), ox + int(x1 * zoom),
                oy + int(y1 * zoom))

    def test_a_line_from_the_real_pointer_and_ctrl_z(self):
        self.assertEqual(self.copy().data, self.crop)
        xdotool("key", "l")
        self.draw_line(40, 100, 260, 100)
        drawn = self.copy()
        self.assertTrue(near(drawn.pixel(150, 100), RED), drawn.pixel(150, 100))
        self.assertEqual(drawn.pixel(150, 90), self.desktop.pixel(REGION[0] + 150, REGION[1] + 90))
        xdotool("key", "ctrl+z")
        self.assertEqual(self.copy().data, self.crop, "undone to the captured pixels")

    def test_zoom_in_enlarges_the_view_and_drawing_still_hits_image_pixels(self):
        xdotool("key", "ctrl+plus")
        # At 125 % the crop is no longer shown one to one.
        region = self.desktop.rows(*REGION)
        wl.wait_for_picture(lambda p: not [w for w in p.find(region) if w != REGION[:2]],
                            what="the zoomed view")
        xdotool("key", "l")
        self.draw_line(100, 150, 220, 150, zoom=1.25)
        drawn = self.copy()
        self.assertEqual((drawn.width, drawn.height), REGION[2:])
        self.assertTrue(near(drawn.pixel(160, 150), RED), drawn.pixel(160, 150))
        self.assertEqual(drawn.pixel(160, 135), self.desktop.pixel(REGION[0] + 160,
                                                                   REGION[1] + 135))

    def test_a_trim_then_ctrl_s_saves_and_copies_the_trimmed_pixels(self):
        xdotool("key", "c")
        self.draw_line(20, 30, 220, 130)
        x, y = REGION[0] + 20, REGION[1] + 30
        trimmed = b"".join(self.desktop.rows(x, y, 200, 100))
        self.assertEqual(self.copy().data, trimmed)
        xdotool("key", "ctrl+s")
        folder = os.path.join(self.vx.home, "Pictures", "Vellumix")
        saved = wait_until(lambda: glob.glob(os.path.join(folder, "Vellumix_*.png")),
                           what="the saved file")
        picture = wait_until(lambda: (lambda p: p if p.data == trimmed else None)(
            wl.Picture(saved[0])), what="the trimmed pixels in the saved file")
        self.assertEqual((picture.width, picture.height), (200, 100))


if __name__ == "__main__":
    unittest.main()
