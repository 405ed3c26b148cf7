"""The annotation window opened by the real binary in browse mode.

Holding Shift at start opens the window without a capture; it carries the
title "Vellumix", is kept above other windows, and Esc closes it, which ends
the program.
"""
import unittest

import vxtest


def xprop(window_id, *props):
    return vxtest.run("xprop", "-id", str(window_id), *props, check=False).stdout


class BrowseModeWindow(unittest.TestCase):
    def start_browsing(self):
        vx = vxtest.Vellumix()
        vxtest.xdotool("keydown", "shift")
        try:
            vx.start()
            window = vx.wait_for_window(name="^Vellumix$", timeout=15)
        finally:
            vxtest.xdotool("keyup", "shift")
        self.addCleanup(vx.stop)
        return vx, window

    def test_opens_titled_kept_above_and_closes_with_escape(self):
        vx, window = self.start_browsing()
        names = xprop(window, "WM_NAME", "_NET_WM_NAME")
        self.assertIn('WM_NAME(STRING) = "Vellumix"', names)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Vellumix"', names)
        vxtest.wait_until(lambda: "_NET_WM_STATE_ABOVE" in xprop(window, "_NET_WM_STATE"),
                          what="the window to be kept above")
        # Browse mode goes to the top-left corner of the screen.
        geometry = vxtest.xdotool("getwindowgeometry", window)
        position = geometry.split("Position: ")[1].split(" ")[0]
        x, y = (int(v) for v in position.split(","))
        self.assertEqual((x, y), (0, 0))

        vxtest.xdotool("windowactivate", "--sync", window)
        vxtest.xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(timeout=10), 0)
        self.assertEqual(vx.text("stderr").count("CRITICAL"), 0, vx.text("stderr"))

    def test_window_manager_close_ends_the_program(self):
        vx, window = self.start_browsing()
        vxtest.xdotool("windowactivate", "--sync", window)
        vxtest.xdotool("key", "alt+F4")
        self.assertEqual(vx.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
