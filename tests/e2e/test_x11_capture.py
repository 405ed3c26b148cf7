"""Capture on X11 through the real binary: the overlay, Esc, Enter, a second
start, a dragged region and a clicked window ending in an annotation window."""
import os
import re
import subprocess
import unittest

import vxtest
from vxtest import (Vellumix, find_windows, live_windows, run, screen_size, wait_until,
                    window_geometry, xdotool)

PATTERN_WINDOW = os.path.join(os.environ.get("VX_PROGRAM_DIR", ""), "vx_pattern_window")


def pattern_pixel(px, py):
    """The colour vx_pattern_window shows at pattern pixel (px, py)."""
    return (px & 0xFF, py & 0xFF, (((px >> 8) & 0xF) << 4) | ((py >> 8) & 0xF))


def screen_segments_of(pid):
    """Shared-memory segments of the screen's size in 32-bit pixels that
    `pid` created and that still exist (cairo's own pool has other sizes)."""
    width, height = screen_size()
    with open("/proc/sysvipc/shm") as table:
        rows = [line.split() for line in list(table)[1:]]
    return sum(1 for row in rows if int(row[4]) == pid and int(row[3]) == width * height * 4)


class Screenshot:
    """The root window's pixels, through ImageMagick."""

    def __init__(self):
        self.width, self.height = screen_size()
        self.data = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                   check=True, stdout=subprocess.PIPE, timeout=20).stdout

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def find_pattern(self, width, height, px0, py0):
        """Top-left corners of every screen rectangle that shows the pattern
        from pattern pixel (px0, py0) on, width by height pixels."""
        # An anchor well inside the pattern: dark corner colours are common
        # on screen, this one is not.
        ax, ay = min(width - 1, 37), min(height - 1, 41)
        anchor = bytes(pattern_pixel(px0 + ax, py0 + ay))
        corners, start = [], 0
        while True:
            i = self.data.find(anchor, start)
            if i < 0:
                return corners
            start = i + 1
            if i % 3:
                continue
            x, y = (i // 3) % self.width - ax, (i // 3) // self.width - ay
            if self.shows_pattern(x, y, width, height, px0, py0):
                corners.append((x, y))

    def shows_pattern(self, x, y, width, height, px0, py0):
        if x < 0 or y < 0 or x + width > self.width or y + height > self.height:
            return False
        for dy in range(height):
            row = bytes(c for dx in range(width) for c in pattern_pixel(px0 + dx, py0 + dy))
            i = ((y + dy) * self.width + x) * 3
            if self.data[i:i + 3 * width] != row:
                return False
        return True


class PatternWindow:
    def __init__(self, *args):
        self.proc = subprocess.Popen([PATTERN_WINDOW] + [str(a) for a in args],
                                     stdout=subprocess.PIPE, text=True)
        fields = vxtest.read_ready_line(self.proc.stdout, "the pattern window").split()
        if len(fields) != 6 or fields[0] != "ready":
            raise AssertionError("pattern window did not start: %r" % fields)
        self.x, self.y, self.width, self.height, self.wid = (int(v) for v in fields[1:6])

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=5)
        self.proc.stdout.close()
        # The server destroys the window once it has seen the client go.
        wait_until(lambda: not vxtest.window_exists(self.wid), what="the pattern window to go")


class X11CaptureTest(unittest.TestCase):
    def setUp(self):
        self.screen = screen_size()
        self.started = []

    def tearDown(self):
        for thing in reversed(self.started):
            if isinstance(thing, Vellumix):
                thing.stop()
                for stream in (thing.proc.stdout, thing.proc.stderr):
                    stream.close()
            else:
                thing.close()
        xdotool("mouseup", "1", check=False)

    def start(self, home=None, env=None):
        vx = Vellumix(home=home, env=env).start()
        self.started.append(vx)
        return vx

    def pattern(self, *args):
        window = PatternWindow(*args)
        self.started.append(window)
        return window

    def sized_windows(self, vx):
        """The process's visible windows with their sizes; a window that went
        between the search and the size query is left out."""
        sized = []
        for w in find_windows(pid=vx.proc.pid):
            try:
                sized.append((w, window_geometry(w)[2:]))
            except subprocess.CalledProcessError:
                pass
        return sized

    def overlays(self, vx):
        return [w for w, size in self.sized_windows(vx) if size == self.screen]

    def annotation_windows(self, vx):
        return [w for w, size in self.sized_windows(vx) if size != self.screen]

    def wait_for_overlay(self, vx):
        wait_until(lambda: vxtest.focused_window() in self.overlays(vx),
                   what="the overlay with the keyboard focus")

    def wait_for_annotation_window(self, vx):
        wait_until(lambda: self.annotation_windows(vx) and not self.overlays(vx),
                   what="an annotation window in place of the overlay")

    def drag(self, x0, y0, x1, y1):
        xdotool("mousemove", x0, y0, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", 0.05,
                "mousemove", x1, y1, "sleep", 0.05, "mouseup", 1)

    def test_esc_ends_the_process(self):
        vx = self.start()
        self.wait_for_overlay(vx)
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(), 0)
        self.assertEqual(vx.text("stderr"), "")

    def test_the_window_managers_close_ends_the_capture_as_esc_does(self):
        vx = self.start()
        self.wait_for_overlay(vx)
        xdotool("key", "alt+F4")
        self.assertEqual(vx.wait_exit(), 0, "no process left without a window")
        # With an annotation window open only the capture ends.
        vx, _, _ = self.drag_capture()
        annotation = self.annotation_windows(vx)
        self.assertEqual(self.start(home=vx.home).wait_exit(), 0)
        self.wait_for_overlay(vx)
        xdotool("key", "alt+F4")
        wait_until(lambda: not self.overlays(vx), what="the overlay to go")
        # The next start is taken, not swallowed by a capture still waiting.
        self.assertEqual(self.start(home=vx.home).wait_exit(), 0)
        self.wait_for_overlay(vx)
        self.assertEqual(self.annotation_windows(vx), annotation)
        xdotool("key", "Escape")
        wait_until(lambda: not self.overlays(vx), what="the overlay to go")
        self.assertTrue(vx.running())

    def test_enter_opens_browse_mode_in_place_of_the_overlay(self):
        vx = self.start()
        self.wait_for_overlay(vx)
        xdotool("key", "Return")
        self.wait_for_annotation_window(vx)
        self.assertTrue(vx.running())

    def test_a_second_start_reactivates_the_first_and_is_ignored(self):
        first = self.start()
        self.wait_for_overlay(first)
        second = self.start(home=first.home)
        # The second start ends once the first has handled its activation.
        self.assertEqual(second.wait_exit(), 0)
        vxtest.roundtrip()
        self.assertTrue(first.running())
        self.assertEqual(len(self.overlays(first)), 1)
        self.assertEqual(first.text().count("ScreenCaptureFactory: Using X11 backend\n"), 1)
        xdotool("key", "Escape")
        self.assertEqual(first.wait_exit(), 0)

    def drag_capture(self):
        """Drags over a pattern window; returns the process, the region and
        the pattern pixel at its corner once the annotation window is up and
        the pattern window has gone."""
        pattern = self.pattern("--x", 0, "--y", 300, "--width", 600, "--height", 500,
                               "--undecorated")
        vx = self.start()
        self.wait_for_overlay(vx)
        # Begins at the left edge: the window is about as wide as the screen
        # and can only be placed there.
        region = (pattern.x, pattern.y + 150, 300, 150)
        self.drag(region[0] + region[2], region[1] + region[3], region[0], region[1])
        self.wait_for_annotation_window(vx)
        pattern.close()
        return vx, region, (region[0] - pattern.x, region[1] - pattern.y)

    def test_the_overlay_shows_the_desktop_it_covers(self):
        # No compositor runs: the overlay paints the picture it took at the start.
        pattern = self.pattern("--x", 100, "--y", 200, "--width", 500, "--height", 300,
                               "--undecorated")
        vx = Vellumix(env={"VELLUMIX_TIMING": "1"}).start()
        self.started.append(vx)
        self.wait_for_overlay(vx)
        # Until its first frame the screen still shows what lay there before.
        vx.wait_for_line("overlay: first frame drawn$", stream="stderr")
        vxtest.roundtrip()  # past the frame, which is then on its way to the server
        self.assertTrue(Screenshot().shows_pattern(pattern.x, pattern.y, 500, 300, 0, 0))

    def test_a_drag_opens_an_annotation_window_with_exactly_the_dragged_pixels(self):
        vx, (x, y, width, height), (px0, py0) = self.drag_capture()
        shot = Screenshot()
        matching = shot.find_pattern(width, height, px0, py0)
        self.assertEqual(len(matching), 1, "the captured pixels, once, on screen")
        cx, cy = matching[0]
        # Nothing of the pattern beyond the region was captured.
        self.assertNotEqual(shot.pixel(cx + width, cy), pattern_pixel(px0 + width, py0))
        self.assertNotEqual(shot.pixel(cx, cy + height), pattern_pixel(px0, py0 + height))
        self.assertTrue(vx.running())
        # The screen-sized segment the grab read through goes once the window
        # is drawn, not when it closes.
        wait_until(lambda: screen_segments_of(vx.proc.pid) == 0, what="the grab's segment released")

    def test_the_annotation_window_lies_exactly_over_the_captured_region(self):
        vx, (x, y, width, height), (px0, py0) = self.drag_capture()
        shot = Screenshot()
        self.assertTrue(shot.shows_pattern(x, y, width, height, px0, py0))

    def test_esc_with_an_annotation_window_open_ends_only_the_new_capture(self):
        vx, _, _ = self.drag_capture()
        annotation = self.annotation_windows(vx)
        second = self.start(home=vx.home)
        self.assertEqual(second.wait_exit(), 0)
        self.wait_for_overlay(vx)
        xdotool("key", "Escape")
        wait_until(lambda: not self.overlays(vx), what="the overlay to go")
        vxtest.roundtrip()
        self.assertTrue(vx.running(), "the process stays")
        self.assertEqual(self.annotation_windows(vx), annotation, "the window stays")

    def test_a_click_captures_the_client_area_of_a_managed_window(self):
        pattern = self.pattern("--x", 200, "--y", 150, "--width", 320, "--height", 240)
        vx = self.start()
        self.wait_for_overlay(vx)
        xdotool("mousemove", pattern.x + 100, pattern.y + 100, "sleep", 0.05, "click", 1)
        self.wait_for_annotation_window(vx)
        out = vx.text()
        self.assertIn("[INFO] Tiny selection \u2192 window capture\n", out)
        self.assertIn("[X11 WindowCapture] Found frame extents on child window\n", out)
        self.assertIn("[X11 WindowCapture] Final: origin=%d,%d size=%dx%d\n"
                      % (pattern.x, pattern.y, pattern.width, pattern.height), out)
        pattern.close()
        shot = Screenshot()
        self.assertEqual(len(shot.find_pattern(pattern.width, pattern.height, 0, 0)), 1,
                         "the window's pixels, exactly")

    def test_a_click_on_a_scaled_screen_captures_the_whole_window(self):
        # The pattern window is unscaled, so its pattern has device pixels; the
        # window's rectangle, measured in device pixels, must become GDK's
        # half-size coordinates before the grab. With odd sizes an edge falls
        # inside a GDK pixel, and the capture still covers the whole window.
        pattern = self.pattern("--x", 201, "--y", 151, "--width", 321, "--height", 241)
        vx = self.start(env={"GDK_SCALE": "2"})
        self.wait_for_overlay(vx)
        xdotool("mousemove", pattern.x + 100, pattern.y + 100, "sleep", 0.05, "click", 1)
        self.wait_for_annotation_window(vx)
        pattern.close()
        # Once the window has drawn its image: the whole window's pixels, once.
        shown = lambda: Screenshot().find_pattern(pattern.width, pattern.height, 0, 0)
        wait_until(lambda: len(shown()) == 1, what="the whole window's pixels on the screen")


if __name__ == "__main__":
    unittest.main()
