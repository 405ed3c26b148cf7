"""Text recognition and the Settings dialog in the real binary, driven through
XTest: a capture of rendered text, Ctrl+O and the result dialog's Copy read
back by xclip, and Ctrl+, with Esc and with Save against the key file."""
import os
import subprocess
import sys
import time
import unittest

import vxtest
from test_x11_capture import Screenshot
from vxtest import (Vellumix, live_windows, run, screen_size, wait_until, window_geometry,
                    xdotool)

LINE = "The quick brown fox jumps over the lazy dog"

# A plain window showing LINE, black on white, undecorated, at a fixed place;
# prints "ready X Y W H" once mapped, so placed by the window manager.
TEXT_WINDOW = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, GLib
window = Gtk.Window()
window.set_decorated(False)
window.move(40, 300)
label = Gtk.Label()
label.set_markup('<span font="DejaVu Sans 28" foreground="black">%s</span>' % sys.argv[1])
box = Gtk.EventBox()
box.override_background_color(Gtk.StateFlags.NORMAL, __import__("gi.repository.Gdk",
                              fromlist=["RGBA"]).RGBA(1, 1, 1, 1))
box.add(label)
label.set_margin_start(30); label.set_margin_end(30)
label.set_margin_top(30); label.set_margin_bottom(30)
window.add(box)
window.show_all()
def report():
    x, y = window.get_window().get_origin()[1:]
    print("ready", x, y, window.get_allocated_width(), window.get_allocated_height(), flush=True)
    return False
window.connect("map-event", lambda *_: GLib.idle_add(report) and False)
window.connect("destroy", Gtk.main_quit)
Gtk.main()
"""



def start_text_window():
    """The window showing LINE, once its text is on the screen; the process
    and the window's area."""
    text = subprocess.Popen([sys.executable, "-c", TEXT_WINDOW, LINE], stdout=subprocess.PIPE,
                            text=True)
    fields = vxtest.read_ready_line(text.stdout, "the text window").split()
    if fields[:1] != ["ready"]:
        raise AssertionError("the text window did not start: %r" % fields)
    region = tuple(int(v) for v in fields[1:5])
    wait_until(lambda: shows_text(Screenshot(), *region), what="the text on the screen")
    return text, region


def shows_text(shot, x, y, w, h):
    """Whether the area is white at its corners with black text inside."""
    white = (255, 255, 255)
    if any(shot.pixel(cx, cy) != white for cx in (x, x + w - 1) for cy in (y, y + h - 1)):
        return False
    rows = (shot.data[((y + dy) * shot.width + x) * 3:((y + dy) * shot.width + x + w) * 3]
            for dy in range(h))
    return any(min(row) < 64 for row in rows)


def clipboard():
    return run("xclip", "-selection", "clipboard", "-o", check=False).stdout


class OcrAndSettings(unittest.TestCase):
    def setUp(self):
        self.text, self.region = start_text_window()
        self.addCleanup(self.close_text_window)
        self.vx = Vellumix().start()
        self.addCleanup(self.vx.stop)
        self.screen = screen_size()

    def close_text_window(self):
        if self.text.poll() is None:
            self.text.terminate()
            self.text.wait(timeout=5)
        self.text.stdout.close()

    def windows(self, **kwargs):
        return self.vx.windows(**kwargs)

    def capture_text(self):
        """Drags over the text window; returns the annotation window's id."""
        wait_until(lambda: [w for w, g in live_windows(self.windows()) if g[2:] == self.screen],
                   what="the overlay")
        x, y, w, h = self.region
        xdotool("mousemove", x + 2, y + 2, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", x + w // 2, y + h // 2, "sleep", 0.05,
                "mousemove", x + w - 2, y + h - 2, "sleep", 0.05, "mouseup", 1)
        window = wait_until(
            lambda: [w for w, g in live_windows(self.windows(name="^Vellumix$"))
                     if g[2:] != self.screen],
            what="the annotation window")[0]
        self.close_text_window()
        xdotool("windowactivate", "--sync", window)
        return window

    def dialog(self, title):
        return wait_until(lambda: self.windows(name="^%s$" % title), timeout=30,
                          what="the %s dialog" % title)[0]

    def test_ocr_of_a_capture_and_copy_to_the_clipboard(self):
        window = self.capture_text()
        # xclip stays behind serving "before" until the Copy takes the selection.
        subprocess.run(["xclip", "-selection", "clipboard"], input="before", text=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        wait_until(lambda: clipboard() == "before", what="the clipboard to hold the old text")
        xdotool("key", "ctrl+o")
        result = self.dialog("OCR Result")
        x, y, w, h = window_geometry(result)
        # Copy is the left one of the two buttons at the bottom right.
        xdotool("mousemove", x + w - 155, y + h - 23, "sleep", 0.05, "click", 1)
        wait_until(lambda: not self.windows(name="^OCR Result$"), what="the dialog to close")
        self.assertEqual(clipboard(), LINE + "\n")
        self.assertTrue(self.vx.running())

    def test_settings_escape_writes_nothing_and_save_writes_the_delay(self):
        window = self.capture_text()
        path = vxtest.settings_path(self.vx.home)
        with open(path, "rb") as f:
            before = f.read()
        xdotool("key", "ctrl+comma")
        settings = self.dialog("Settings")
        xdotool("windowactivate", "--sync", settings)
        xdotool("key", "ctrl+a")
        xdotool("type", "2500")
        xdotool("key", "Escape")
        wait_until(lambda: not self.windows(name="^Settings$"), what="the dialog to close")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)

        xdotool("windowactivate", "--sync", window)
        xdotool("key", "ctrl+comma")
        settings = self.dialog("Settings")
        xdotool("windowactivate", "--sync", settings)
        xdotool("key", "ctrl+a")
        xdotool("type", "2500")
        xdotool("key", "alt+s")
        wait_until(lambda: not self.windows(name="^Settings$"), what="the dialog to close")
        with open(path) as f:
            text = f.read()
        self.assertIn("delay_ms=2500\n", text)
        self.assertEqual(text, before.decode().replace("delay_ms=120\n", "delay_ms=2500\n"))


if __name__ == "__main__":
    unittest.main()
