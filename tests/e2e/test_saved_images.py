"""Saved images through the real binary: a dragged and drawn-on capture saved
with Ctrl+S holds exactly the shown pixels under the automatic name; browse
mode opens on it and steps through the folder; Delete asks, removes the file
and shows the neighbour; Esc on an edited capture asks before it goes."""
import os
import re
import subprocess
import unittest

import vxtest
from test_x11_capture import PatternWindow, Screenshot
from vxtest import Vellumix, wait_until, xdotool

NAME = re.compile(r"^Vellumix_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(_\d+)?\.png$")


def png_rgb(path):
    """Width, height and RGB bytes of an image file, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          stdout=subprocess.PIPE, text=True, timeout=20).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          stdout=subprocess.PIPE, timeout=20).stdout
    return int(size[0]), int(size[1]), data


def screen_rgb(shot, x, y, width, height):
    return b"".join(shot.data[((y + dy) * shot.width + x) * 3:((y + dy) * shot.width + x + width) * 3]
                    for dy in range(height))


def solid_png(path, width, height, colour):
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "xc:" + colour, path],
                   check=True, timeout=20)


class SavedImages(unittest.TestCase):
    def setUp(self):
        self.home = vxtest.new_home()
        self.folder = os.path.join(self.home, "Pictures", "Vellumix")
        self.started = []

    def tearDown(self):
        for thing in reversed(self.started):
            if isinstance(thing, Vellumix):
                thing.stop()
            else:
                thing.close()
        xdotool("mouseup", "1", check=False)

    def settings(self, **behaviour):
        path = vxtest.settings_path(self.home)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("[Behavior]\n")
            for key, value in behaviour.items():
                f.write("%s=%s\n" % (key, "true" if value else "false"))

    def saved(self):
        if not os.path.isdir(self.folder):
            return []
        return sorted(n for n in os.listdir(self.folder))

    def drag(self, x0, y0, x1, y1):
        xdotool("mousemove", x0, y0, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", 0.05,
                "mousemove", x1, y1, "sleep", 0.05, "mouseup", 1)

    def capture_and_draw(self):
        """Drags a capture over a pattern window and draws a pen stroke on it;
        returns the process, its annotation window and the region."""
        pattern = PatternWindow("--x", 0, "--y", 300, "--width", 600, "--height", 500,
                                "--undecorated")
        self.started.append(pattern)
        vx = Vellumix(home=self.home).start()
        self.started.append(vx)
        wait_until(lambda: vxtest.focused_window() in vx.overlays(),
                   what="the overlay with the keyboard focus")
        region = (pattern.x, pattern.y + 150, 300, 150)
        self.drag(region[0] + region[2], region[1] + region[3], region[0], region[1])
        window = wait_until(lambda: not vx.overlays() and vx.windows() and vx.windows()[0],
                            what="the annotation window")
        pattern.close()
        xdotool("windowactivate", "--sync", window)
        before = Screenshot()
        x, y, w, h = region
        self.drag(x + 40, y + 40, x + 220, y + 110)  # the pen, the tool at start
        wait_until(lambda: screen_rgb(Screenshot(), x, y, w, h) != screen_rgb(before, x, y, w, h),
                   what="the stroke on screen")
        return vx, window, region

    def test_ctrl_s_saves_the_shown_pixels_and_browse_mode_steps_through_them(self):
        vx, window, (x, y, w, h) = self.capture_and_draw()
        xdotool("key", "ctrl+s")
        names = wait_until(self.saved, what="a saved file")
        self.assertEqual(len(names), 1)
        self.assertRegex(names[0], NAME)
        shown = screen_rgb(Screenshot(), x, y, w, h)
        self.assertEqual(png_rgb(os.path.join(self.folder, names[0])), (w, h, shown))
        # Nothing is unsaved any more: Esc closes without a question.
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(), 0)

        # Two older images: the capture is the newest of three.
        solid_png(os.path.join(self.folder, "Vellumix_2020-01-01_00-00-01.png"), 210, 120,
                  "#0000ff")
        solid_png(os.path.join(self.folder, "Vellumix_2020-01-01_00-00-02.png"), 230, 130,
                  "#00ff00")
        browse = Vellumix(home=self.home)
        xdotool("keydown", "shift")
        try:
            browse.start()
            self.started.append(browse)
            window = browse.wait_for_window(name="^Vellumix$", timeout=15)
        finally:
            xdotool("keyup", "shift")
        xdotool("windowactivate", "--sync", window)

        def shows(expected):
            def check():
                shot = Screenshot()
                if expected == "capture":
                    return shot.data.find(shown[:w * 3]) >= 0
                colour = bytes.fromhex(expected)
                return shot.data.count(colour * 200) > 100
            return check

        wait_until(shows("capture"), what="the newest file on opening")
        for key, expected in (("Left", "00ff00"), ("Left", "0000ff"), ("Left", "capture"),
                              ("Right", "0000ff"), ("Right", "00ff00")):
            xdotool("key", key)
            wait_until(shows(expected), what="%s to show %s" % (key, expected))

        # Delete asks; Yes removes the green file and shows the blue one before it.
        xdotool("key", "Delete")
        question = wait_until(lambda: [d for d in browse.windows() if d != window],
                              what="the question")[0]
        xdotool("windowactivate", "--sync", question)
        xdotool("key", "alt+y")
        wait_until(lambda: len(self.saved()) == 2, what="the file to go")
        self.assertNotIn("Vellumix_2020-01-01_00-00-02.png", self.saved())
        wait_until(shows("0000ff"), what="the neighbour")
        xdotool("key", "Escape")
        self.assertEqual(browse.wait_exit(), 0)
        self.assertEqual(browse.text("stderr").count("CRITICAL"), 0, browse.text("stderr"))

    def test_esc_on_an_edited_capture_asks_and_cancel_keeps_the_window(self):
        self.settings(confirm_unsaved_edits=True)
        vx, window, region = self.capture_and_draw()
        xdotool("key", "Escape")
        dialog = vx.wait_for_window(name="^Unsaved Changes$")
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "alt+c")
        wait_until(lambda: not vx.windows(name="^Unsaved Changes$"), what="the dialog to go")
        self.assertIn(window, vx.windows())  # the next question proves it stayed

        # Closed through the window manager, the question also keeps the window;
        # Discard then closes it without a file.
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "Escape")
        dialog = vx.wait_for_window(name="^Unsaved Changes$")
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "alt+F4")
        wait_until(lambda: not vx.windows(name="^Unsaved Changes$"), what="the dialog to go")
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "Escape")
        dialog = vx.wait_for_window(name="^Unsaved Changes$")
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "alt+d")
        self.assertEqual(vx.wait_exit(), 0)
        self.assertEqual(self.saved(), [])


if __name__ == "__main__":
    unittest.main()
