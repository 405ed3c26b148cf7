"""Helpers for end-to-end tests on the nested Wayland stack.

A module whose name begins with test_wayland_ runs inside tools/wayland-session
(sway in Xvfb, pipewire, the desktop portal, a private bus and HOME); a line
    # session-options: --scale 2
in it passes options to that script. Pointer and keys go in through xdotool on
the Xvfb display; each output's X window lies at x = i * width there, and
Xvfb pixels are the outputs' device pixels. Pictures of the screen come from
grim and compare byte for byte.
"""
import json
import os
import subprocess

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

import vxtest  # noqa: E402
from vxtest import run, wait_until  # noqa: E402

_fields = os.environ.get("VELLUMIX_WAYLAND_OUTPUTS", "1280 720 1 1").split()
OUTPUT_WIDTH, OUTPUT_HEIGHT, OUTPUTS = int(_fields[0]), int(_fields[1]), int(_fields[3])
SCALE = float(_fields[2])
SCREEN_WIDTH = OUTPUT_WIDTH * OUTPUTS
SCREEN_HEIGHT = OUTPUT_HEIGHT
PORTAL_FILE = "/tmp/out.png"


def scratch(name):
    return os.path.join(vxtest.SESSION_ROOT, name)


def swaymsg(*args):
    out = run("swaymsg", "-r", *args).stdout
    return json.loads(out) if out.strip() else None


class Picture:
    """RGB pixels of a PNG, row after row, three bytes a pixel."""

    def __init__(self, path):
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        self.width, self.height = pixbuf.get_width(), pixbuf.get_height()
        raw, stride = pixbuf.get_pixels(), pixbuf.get_rowstride()
        channels = pixbuf.get_n_channels()
        rows = []
        for y in range(self.height):
            row = raw[y * stride:y * stride + self.width * channels]
            if channels == 4:
                row = bytes(b for i, b in enumerate(row) if i % 4 != 3)
            rows.append(bytes(row))
        self.data = b"".join(rows)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def rows(self, x, y, width, height):
        return [self.data[((y + dy) * self.width + x) * 3:((y + dy) * self.width + x + width) * 3]
                for dy in range(height)]

    def find(self, rows):
        """Top-left corners where these rows of pixels appear."""
        width = len(rows[0]) // 3
        found, start = [], 0
        while True:
            i = self.data.find(rows[0], start)
            if i < 0:
                return found
            start = i + 1
            if i % 3:
                continue
            x, y = (i // 3) % self.width, (i // 3) // self.width
            if x + width <= self.width and y + len(rows) <= self.height and \
                    self.rows(x, y, width, len(rows)) == rows:
                found.append((x, y))


def grim(name="grim.png"):
    """The whole layout as grim sees it, in device pixels."""
    path = scratch(name)
    run("grim", path)
    return Picture(path)


def pattern_rows(width, height, x0=0):
    """Rows of a picture in which every pixel's colour says where it is, so
    that any part of it is found in one place only."""
    low = bytes(x & 0xFF for x in range(x0, x0 + width))
    high = [((x >> 8) & 0xF) << 4 for x in range(x0, x0 + width)]
    rows = []
    for y in range(height):
        row = bytearray(width * 3)
        row[0::3] = low
        row[1::3] = bytes([y & 0xFF]) * width
        row[2::3] = bytes(h | ((y >> 8) & 0xF) for h in high)
        rows.append(bytes(row))
    return rows


def show_pattern():
    """Puts the pattern behind every window, each output showing its own
    part in device pixels, and waits until grim shows it. Returns the
    picture of the whole layout."""
    rows = [b""] * OUTPUT_HEIGHT
    for i in range(OUTPUTS):
        part = pattern_rows(OUTPUT_WIDTH, OUTPUT_HEIGHT, i * OUTPUT_WIDTH)
        pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(
            GLib.Bytes.new(b"".join(part)), GdkPixbuf.Colorspace.RGB, False, 8,
            OUTPUT_WIDTH, OUTPUT_HEIGHT, OUTPUT_WIDTH * 3)
        path = scratch("pattern-%d.png" % (i + 1))
        pixbuf.savev(path, "png", [], [])
        swaymsg("output", "X11-%d" % (i + 1), "bg", path, "stretch")
        rows = [a + b for a, b in zip(rows, part)]
    expected = b"".join(rows)
    return wait_for_picture(lambda p: p.data == expected, what="the pattern on the desktop")


def show_colour(colour):
    """A plain colour behind every window; returns at once."""
    swaymsg("output", "*", "bg", colour, "solid_color")


def views(pid):
    """sway's views of the process, with their "rect" in layout pixels."""
    found = []

    def walk(node):
        if node.get("pid") == pid:
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)

    walk(swaymsg("-t", "get_tree"))
    return found


def to_screen(x, y):
    """The Xvfb position of a layout position: the outputs' device pixels."""
    output = min(int(x // (OUTPUT_WIDTH / SCALE)), OUTPUTS - 1)
    return (int(round(output * OUTPUT_WIDTH + (x - output * OUTPUT_WIDTH / SCALE) * SCALE)),
            int(round(y * SCALE)))


def drag(x0, y0, x1, y1, release=True):
    """A primary-button drag in Xvfb pixels, through a midpoint."""
    args = ["mousemove", x0, y0, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
            "mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", 0.05,
            "mousemove", x1, y1, "sleep", 0.05]
    if release:
        args += ["mouseup", 1]
    vxtest.xdotool(*args)


class WaylandVellumix(vxtest.Vellumix):
    """vellumix on the Wayland stack, with waits on what its output says."""

    def wait_for_selection_surface(self, timeout=15.0):
        self.wait_for_line(r"^\[Portal\] Showing selection UI$", timeout=timeout)
        surfaces = wait_until(lambda: [v for v in views(self.proc.pid)
                                       if v.get("fullscreen_mode") and v.get("visible")],
                              timeout=timeout, what="the selection surface")
        # Mapped is not yet focused: the first key must reach it, not an
        # annotation window that had the focus before.
        wait_until(lambda: any(v.get("focused") and v.get("fullscreen_mode")
                               for v in views(self.proc.pid)),
                   timeout=timeout, what="the selection surface to take the focus")
        return surfaces

    def wait_for_annotation_window(self, timeout=15.0):
        return wait_until(lambda: [v for v in views(self.proc.pid)
                                   if v.get("visible") and not v.get("fullscreen_mode")]
                          if not [v for v in views(self.proc.pid) if v.get("fullscreen_mode")]
                          else None,
                          timeout=timeout, what="an annotation window in place of the surface")

    def wait_for_tiled_picture(self, desktop, predicate, timeout=10.0, what="the window"):
        """A picture of the screen that satisfies the predicate, taken once
        the process's window fills its tile (the desktop is seen at none of
        the tile's corners). A new window's first frame has the size it chose
        itself, and sway shows that centred in the tile until the window has
        drawn at the tile's size: a slow process stays in that state for
        several pictures, and positions found in them are not the window's."""
        def fills(picture):
            for view in views(self.proc.pid):
                r = view["rect"]
                x0, y0 = to_screen(r["x"], r["y"])
                x1, y1 = to_screen(r["x"] + r["width"], r["y"] + r["height"])
                if all(picture.pixel(x, y) != desktop.pixel(x, y)
                       for x in (x0, x1 - 1) for y in (y0, y1 - 1)):
                    return True
            return False

        return wait_for_picture(lambda p: fills(p) and predicate(p), timeout=timeout, what=what)


def wait_for_picture(predicate, timeout=10.0, what="the screen"):
    """Takes grim pictures until one satisfies the predicate; returns it."""
    return wait_until(lambda: (lambda p: p if predicate(p) else None)(grim()),
                      timeout=timeout, interval=0.1, what=what)


def clipboard_picture(name="clipboard.png"):
    """The image on the clipboard, read as another client would (wl-paste),
    or None when there is none."""
    path = scratch(name)
    with open(path, "wb") as f:
        result = subprocess.run(["wl-paste", "--no-newline", "--type", "image/png"], stdout=f,
                                stderr=subprocess.DEVNULL, timeout=10)
    if result.returncode != 0 or os.path.getsize(path) == 0:
        return None
    return Picture(path)
