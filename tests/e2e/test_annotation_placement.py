"""The real binary: a region dragged at the right edge of the screen opens an
annotation window whose image lies exactly over the region, with and without
a compositing manager; a full-screen drag, and a region at the bottom corner,
open a window that fits the screen."""
import os
import subprocess
import sys
import unittest

import vxtest
from test_x11_capture import PatternWindow, Screenshot
from vxtest import find_windows, live_windows, screen_size, wait_until, window_geometry, xdotool

COMPOSITED = ("import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk;"
              "Gdk.init([]); print(Gdk.Screen.get_default().is_composited())")


def composited():
    return vxtest.run(sys.executable, "-c", COMPOSITED).stdout.strip() == "True"


class AnnotationPlacement(unittest.TestCase):
    def setUp(self):
        self.screen = screen_size()

    def capture(self, region, home=None):
        """Drags `region` over a full-screen pattern; returns the pattern
        pixel at the region's corner once the annotation window is up and the
        pattern has gone, and the annotation window."""
        width, height = self.screen
        pattern = PatternWindow("--x", 0, "--y", 0, "--width", width, "--height", height,
                                "--undecorated")
        self.addCleanup(pattern.close)
        vx = vxtest.Vellumix(home=home).start()
        self.addCleanup(vx.stop)
        windows = lambda: live_windows(find_windows(pid=vx.proc.pid))
        wait_until(lambda: any(g[2:] == self.screen for _, g in windows()), what="the overlay")
        x, y, w, h = region
        xdotool("mousemove", x + w, y + h, "sleep", 0.1, "mousedown", 1, "sleep", 0.05,
                "mousemove", x + w // 2, y + h // 2, "sleep", 0.05, "mousemove", x, y,
                "sleep", 0.05, "mouseup", 1)
        annotation = wait_until(
            lambda: [w for w, g in windows() if g[2:] != self.screen]
            if all(g[2:] != self.screen for _, g in windows()) else None,
            what="the annotation window")[0]
        corner = (x - pattern.x, y - pattern.y)
        pattern.close()
        return corner, annotation

    def assert_over_region(self, region, home=None):
        (px0, py0), _ = self.capture(region, home)
        x, y, w, h = region
        wait_until(lambda: Screenshot().shows_pattern(x, y, w, h, px0, py0), timeout=10,
                   what="the captured pixels over the region")

    def test_a_region_at_the_right_edge_stays_over_its_pixels(self):
        # The drag ends on the last column the pointer reaches.
        width, _ = self.screen
        self.assert_over_region((width - 261, 420, 260, 140))

    def test_with_a_compositing_manager_too(self):
        xcompmgr = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (xcompmgr.terminate(), xcompmgr.wait(timeout=5)))
        wait_until(composited, what="the compositing manager")
        width, _ = self.screen
        self.assert_over_region((width - 261, 420, 260, 140))

    def test_with_the_toolbars_hidden_near_the_bottom_edge(self):
        # The window built ahead of the capture is taller than the one that
        # opens, and must not be mapped at its old height: the window manager
        # would push it up to keep that height on the screen.
        home = vxtest.new_home()
        os.makedirs(os.path.dirname(vxtest.settings_path(home)))
        with open(vxtest.settings_path(home), "w") as f:
            f.write("[UI]\ntoolbars_visible=false\n")
        _, height = self.screen
        self.assert_over_region((300, height - 161, 200, 150), home)

    def assert_on_screen(self, annotation):
        width, height = self.screen
        x, y, w, h = window_geometry(annotation)
        self.assertGreaterEqual(x, 0)
        self.assertGreaterEqual(y, 0)
        self.assertLessEqual(x + w, width)
        self.assertLessEqual(y + h, height)

    def test_a_full_screen_drag_opens_a_window_that_fits_the_screen(self):
        width, height = self.screen
        _, annotation = self.capture((0, 0, width - 1, height - 1))
        self.assert_on_screen(annotation)

    def test_a_region_at_the_bottom_corner_opens_with_every_bar_on_the_screen(self):
        # No room below the image for the bottom toolbar: the window ends at
        # the screen's bottom edge instead of hanging over it.
        width, height = self.screen
        _, annotation = self.capture((width - 261, height - 141, 260, 140))
        self.assert_on_screen(annotation)


if __name__ == "__main__":
    unittest.main()
