"""The captured image on the clipboard, read by another process (xclip):
Ctrl+C in the annotation window of the real binary, and closing with
auto_copy_on_close, which hands the image to the desktop's clipboard manager
so that it outlives the program.

The manager is the real one of xfsettingsd (xfce4-settings): it answers the
CLIPBOARD_MANAGER selection's SAVE_TARGETS request by taking over the
clipboard's contents.
"""
import os
import subprocess
import unittest

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf  # noqa: E402

import vxtest  # noqa: E402
from test_x11_capture import PatternWindow, pattern_pixel, process_windows  # noqa: E402
from test_x11_capture import screen_size, window_geometry  # noqa: E402
from vxtest import Vellumix, wait_until, xdotool  # noqa: E402


def read_clipboard_png(path):
    """The CLIPBOARD's image/png written to `path`; None when there is none."""
    with open(path, "wb") as out:
        done = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                              stdout=out, stderr=subprocess.DEVNULL, timeout=20)
    if done.returncode != 0 or os.path.getsize(path) == 0:
        return None
    return GdkPixbuf.Pixbuf.new_from_file(path)


def clipboard_manager_running():
    display = Gdk.Display.get_default()
    return display is not None and display.supports_clipboard_persistence()


class ClipboardTest(unittest.TestCase):
    def capture(self, settings=""):
        """Starts the program with the given settings text, drags out a
        region of a pattern window and returns the process, the annotation
        window and the region's pattern origin and size."""
        home = vxtest.new_home()
        os.makedirs(os.path.dirname(vxtest.settings_path(home)))
        with open(vxtest.settings_path(home), "w") as f:
            f.write(settings)
        # Placed where the capture lands: the annotation window is about as
        # wide as the screen and can only lie at the left edge.
        pattern = PatternWindow("--x", 0, "--y", 300, "--width", 600, "--height", 500,
                                "--undecorated")
        self.addCleanup(pattern.close)
        vx = Vellumix(home=home).start()
        self.addCleanup(vx.stop)
        screen = screen_size()

        def windows(overlay):
            return [w for w in process_windows(vx.proc.pid)
                    if (window_geometry(w)[2:] == screen) == overlay]

        wait_until(lambda: windows(True), what="the overlay")
        x, y, width, height = pattern.x, pattern.y + 150, 200, 120
        xdotool("mousemove", x + width, y + height, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", x + width // 2, y + height // 2, "sleep", 0.05,
                "mousemove", x, y, "sleep", 0.05, "mouseup", 1)
        window = wait_until(lambda: not windows(True) and windows(False),
                            what="the annotation window")[0]
        xdotool("windowactivate", "--sync", window)
        return vx, (x - pattern.x, y - pattern.y, width, height)

    def assert_clipboard_shows(self, region, home):
        px0, py0, width, height = region
        image = wait_until(lambda: read_clipboard_png(os.path.join(home, "pasted.png")),
                           what="an image/png on the clipboard")
        self.assertEqual((image.get_width(), image.get_height()), (width, height))
        pixels = image.get_pixels()
        stride, channels = image.get_rowstride(), image.get_n_channels()
        for py in range(height):
            row = bytes(pixels[py * stride + px * channels + c]
                        for px in range(width) for c in range(3))
            expected = bytes(c for px in range(width) for c in pattern_pixel(px0 + px, py0 + py))
            self.assertEqual(row, expected, "row %d" % py)

    def test_ctrl_c_puts_the_capture_on_the_clipboard(self):
        vx, region = self.capture()
        xdotool("key", "ctrl+c")
        self.assert_clipboard_shows(region, vx.home)
        self.assertTrue(vx.running())

    def test_auto_copy_on_close_outlives_the_program(self):
        manager = subprocess.Popen(["xfsettingsd", "--disable-wm-check", "--replace"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop_manager():
            manager.terminate()
            try:
                manager.wait(timeout=5)
            except subprocess.TimeoutExpired:
                manager.kill()
                manager.wait()

        self.addCleanup(stop_manager)
        wait_until(clipboard_manager_running, timeout=15, what="the clipboard manager")
        vx, region = self.capture("[Behavior]\nauto_copy_on_close=true\n")
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(timeout=20), 0, vx.text("stderr"))
        self.assert_clipboard_shows(region, vx.home)


if __name__ == "__main__":
    unittest.main()
