"""The captured image on the clipboard, read by another process (xclip):
Ctrl+C in the annotation window of the real binary, and closing with
auto_copy_on_close, which hands the image to the desktop's clipboard manager
so that it outlives the program.

The manager is the real one of xfsettingsd (xfce4-settings): it answers the
CLIPBOARD_MANAGER selection's SAVE_TARGETS request by taking over the
clipboard's contents.
"""
import ctypes
import ctypes.util
import os
import subprocess
import unittest

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf  # noqa: E402

import vxtest  # noqa: E402
from test_x11_capture import PatternWindow, pattern_pixel  # noqa: E402
from vxtest import (Vellumix, find_windows, live_windows, screen_size, wait_until,  # noqa: E402
                    window_geometry, xdotool)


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


def clipboard_owner():
    """The X window that owns CLIPBOARD, 0 for none."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    try:
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"CLIPBOARD", 0))
    finally:
        x11.XCloseDisplay(display)


class ClipboardTest(unittest.TestCase):
    def start(self, settings=""):
        """The program with the given settings text, and a pattern window
        to capture from."""
        home = vxtest.new_home()
        os.makedirs(os.path.dirname(vxtest.settings_path(home)))
        with open(vxtest.settings_path(home), "w") as f:
            f.write(settings)
        # Placed where the capture lands: the annotation window is about as
        # wide as the screen and can only lie at the left edge.
        self.pattern = PatternWindow("--x", 0, "--y", 300, "--width", 600, "--height", 500,
                                     "--undecorated")
        self.addCleanup(self.pattern.close)
        return self.run_program(home)

    def run_program(self, home):
        vx = Vellumix(home=home).start()
        self.addCleanup(vx.close)
        return vx

    def drag_region(self, vx, dy, height):
        """Drags out a region `dy` pixels into the pattern on the overlay;
        returns the new annotation window (activated) and the region's
        pattern origin and size."""
        screen = screen_size()

        def windows(overlay):
            return [w for w, g in live_windows(find_windows(pid=vx.proc.pid))
                    if (g[2:] == screen) == overlay]

        before = set(windows(False))
        wait_until(lambda: windows(True), what="the overlay")
        x, y, width = self.pattern.x, self.pattern.y + dy, 200
        xdotool("mousemove", x + width, y + height, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", x + width // 2, y + height // 2, "sleep", 0.05,
                "mousemove", x, y, "sleep", 0.05, "mouseup", 1)
        window = wait_until(lambda: not windows(True) and set(windows(False)) - before,
                            what="the annotation window").pop()
        xdotool("windowactivate", "--sync", window)
        return window, (x - self.pattern.x, y - self.pattern.y, width, height)

    def capture(self, settings=""):
        vx = self.start(settings)
        _, region = self.drag_region(vx, 150, 120)
        return vx, region

    def start_manager(self):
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
        self.start_manager()
        vx, region = self.capture("[Behavior]\nauto_copy_on_close=true\n")
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(timeout=20), 0, vx.text("stderr"))
        self.assert_clipboard_shows(region, vx.home)

    # GTK stores the clipboard by itself when the application ends, so here
    # a second window keeps the process alive: the manager must take the
    # image over at the close, and still have it after the process is killed.
    def test_auto_copy_on_close_hands_over_while_other_windows_stay(self):
        self.start_manager()
        vx = self.start("[Behavior]\nauto_copy_on_close=true\n")
        self.drag_region(vx, 150, 120)
        self.assertEqual(self.run_program(vx.home).wait_exit(), 0)  # a second capture
        _, region = self.drag_region(vx, 400, 80)
        xdotool("key", "ctrl+c")
        ours = wait_until(clipboard_owner, what="the program to own the clipboard")
        xdotool("key", "Escape")
        wait_until(lambda: clipboard_owner() not in (0, ours),
                   what="the clipboard manager to take the clipboard over")
        self.assertTrue(vx.running(), "the first window keeps the program running")
        vx.proc.kill()
        vx.proc.wait(timeout=10)
        self.assert_clipboard_shows(region, vx.home)

if __name__ == "__main__":
    unittest.main()
