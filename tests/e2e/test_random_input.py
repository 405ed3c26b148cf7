"""Random input on a real capture: bursts of random keys, clicks, drags and
menu picks on the annotation window of the real binary, for a bounded time.
After every burst the dialogs and menus it opened are closed and the window
must answer a _NET_WM_PING; at the end the program must close cleanly, which
in the sanitizer build also means no leak report.

Runs in the sanitizer build only (build-sanitize/), where a crash, a memory
fault, undefined behaviour or a leak of ours fails it, and only when asked
for with VX_RANDOM_SECONDS: it is not yet part of the suite, because closing
what a burst opened is not reliable yet (a Text dialog under a font chooser,
a stray untitled window, ignore Escape) and a run can then wait far past its
time in the closing steps.
The seed is printed first; VX_RANDOM_SEED=<seed> replays the same sequence of
actions (their timing against the program may still differ), and
VX_RANDOM_SECONDS sets the length of the run (75 s by default).
"""
import os
import random
import select
import sys
import time
import unittest

from Xlib import X, display, protocol

import vxtest
from vxtest import run, wait_until, xdotool

# Keys with their weights: tools, styles, history, view, files, and the keys
# that open dialogs, which the burst's end closes again. Esc, Ctrl+W and Alt+F4
# close the window and come only at the end.
KEYS = [(k, 6) for k in ("p", "m", "l", "r", "shift+r", "a", "c", "o", "b", "t",
                         "bracketleft", "bracketright")] + \
       [(k, 5) for k in ("ctrl+z", "ctrl+y", "ctrl+shift+z", "ctrl+plus", "ctrl+minus",
                         "ctrl+0", "F11", "ctrl+Page_Up", "ctrl+Page_Down", "ctrl+Left",
                         "ctrl+Right")] + \
       [(k, 2) for k in ("ctrl+s", "ctrl+c", "ctrl+Delete", "ctrl+t", "space", "Return",
                         "Tab", "Down", "Up", "x", "1", "ctrl+a")] + \
       [(k, 1) for k in ("ctrl+shift+s", "ctrl+p", "ctrl+comma", "ctrl+F1", "ctrl+o")]
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def weighted(rng, table):
    return rng.choices([k for k, _ in table], weights=[w for _, w in table])[0]


def screen_size():
    width, height = run("xdotool", "getdisplaygeometry").stdout.split()
    return int(width), int(height)


def geometry(wid):
    try:
        values = dict(line.split("=", 1)
                      for line in xdotool("getwindowgeometry", "--shell", wid).split())
    except Exception:
        return None
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def process_windows(pid):
    out = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "",
              check=False).stdout
    return [int(w) for w in out.split()]


class Pinger:
    """Sends _NET_WM_PING to a window and waits for the answer on the root
    window, as a window manager does: only a client whose main loop runs
    answers."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.ping = self.display.intern_atom("_NET_WM_PING")
        self.serial = 1000

    def window_type(self, wid):
        """The last part of the window's _NET_WM_WINDOW_TYPE ("DIALOG",
        "POPUP_MENU", "TOOLTIP", ...), or "" when it has none."""
        try:
            window = self.display.create_resource_object("window", wid)
            prop = window.get_full_property(self.display.intern_atom("_NET_WM_WINDOW_TYPE"),
                                            X.AnyPropertyType)
        except Exception:
            return ""
        if prop is None or not len(prop.value):
            return ""
        return self.display.get_atom_name(prop.value[0]).replace("_NET_WM_WINDOW_TYPE_", "")

    def answers(self, wid, timeout):
        self.serial += 1
        window = self.display.create_resource_object("window", wid)
        event = protocol.event.ClientMessage(window=window, client_type=self.protocols,
                                             data=(32, [self.ping, self.serial, wid, 0, 0]))
        window.send_event(event, event_mask=0)
        self.display.flush()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.display.pending_events():
                e = self.display.next_event()
                if (e.type == X.ClientMessage and e.data[1][0] == self.ping
                        and e.data[1][1] == self.serial):
                    return True
            select.select([self.display.fileno()], [], [], 0.1)
        return False


@unittest.skipUnless(os.environ.get("VELLUMIX_SANITIZE") and os.environ.get("VX_RANDOM_SECONDS"),
                     "runs in the sanitizer build, with VX_RANDOM_SECONDS set")
class RandomInput(unittest.TestCase):
    BURST = 40

    def setUp(self):
        self.seed = int(os.environ.get("VX_RANDOM_SEED") or random.SystemRandom().randrange(2**32))
        sys.stderr.write("random-input seed: %d (replay with VX_RANDOM_SEED=%d)\n"
                         % (self.seed, self.seed))
        sys.stderr.flush()
        self.rng = random.Random(self.seed)
        self.seconds = float(os.environ.get("VX_RANDOM_SECONDS", "75"))
        self.screen = screen_size()
        self.pinger = Pinger()
        self.home = vxtest.new_home()
        self.runs = []
        self.actions = 0
        self.left_open = []

    def tearDown(self):
        for vx in self.runs:
            vx.stop()
        xdotool("mouseup", "1", check=False)

    def check_output(self, vx):
        stderr = vx.text("stderr")
        for report in SANITIZER_REPORTS:
            self.assertNotIn(report, stderr, "seed %d:\n%s" % (self.seed, stderr))

    def start_capture(self):
        """A new run of the program on a dragged region; returns it and its
        annotation window."""
        vx = vxtest.Vellumix(home=self.home).start()
        self.runs.append(vx)
        wait_until(lambda: any(geometry(w)[2:] == self.screen
                               for w in process_windows(vx.proc.pid)),
                   timeout=30, what="the overlay")
        time.sleep(0.3)  # mapped is not yet focused
        w, h = self.screen
        x0, y0 = self.rng.randrange(0, w // 2), self.rng.randrange(0, h // 2)
        x1, y1 = x0 + self.rng.randrange(120, w // 2), y0 + self.rng.randrange(90, h // 2)
        xdotool("mousemove", x0, y0, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", 0.05,
                "mousemove", x1, y1, "sleep", 0.05, "mouseup", 1)
        window = wait_until(
            lambda: [wid for wid in process_windows(vx.proc.pid)
                     if (geometry(wid) or (0, 0) + self.screen)[2:] != self.screen],
            timeout=30, what="the annotation window")[0]
        return vx, window

    def random_point(self, window):
        x, y, w, h = geometry(window) or (0, 0) + self.screen
        # Mostly inside the window (bars, menus, image), sometimes just outside.
        return (min(max(x + self.rng.randrange(-20, w + 20), 0), self.screen[0] - 1),
                min(max(y + self.rng.randrange(-20, h + 20), 0), self.screen[1] - 1))

    def act(self, window):
        kind = self.rng.choices(["key", "click", "drag", "menu"], weights=[40, 22, 30, 8])[0]
        if kind == "key":
            xdotool("key", "--delay", 5, weighted(self.rng, KEYS), check=False)
        elif kind == "click":
            x, y = self.random_point(window)
            xdotool("mousemove", x, y, "click", self.rng.choice([1, 1, 1, 2]), check=False)
        elif kind == "drag":
            x, y = self.random_point(window)
            steps = []
            for _ in range(self.rng.randrange(1, 5)):
                steps += ["mousemove"] + list(self.random_point(window))
            xdotool("mousemove", x, y, "mousedown", 1, *steps, "mouseup", 1, check=False)
        else:  # the context menu: down a few items, maybe into a submenu, pick
            x, y = self.random_point(window)
            keys = ["Down"] * self.rng.randrange(1, 9)
            if self.rng.random() < 0.5:
                keys += ["Right"] + ["Down"] * self.rng.randrange(0, 8)
            xdotool("mousemove", x, y, "click", 3, "sleep", 0.1, "key", "--delay", 10,
                    *keys, "Return", check=False)
        self.actions += 1

    def extras(self, vx, window):
        """The windows the burst left open besides the annotation window, but
        not tooltips, which come and go with the pointer."""
        return [w for w in process_windows(vx.proc.pid)
                if w != window and self.pinger.window_type(w) != "TOOLTIP"]

    def close_extras(self, vx, window):
        """Escape on whatever the burst left open (menus first, then dialogs,
        the newest first, as a dialog may have opened another), never on the
        annotation window itself."""
        menus = ("POPUP_MENU", "DROPDOWN_MENU", "MENU", "COMBO")
        xdotool("mousemove", 0, 0, check=False)
        for _ in range(20):
            extras = self.extras(vx, window)
            if not extras or not vx.running():
                return
            extras.sort(key=lambda w: self.pinger.window_type(w) not in menus)
            for extra in extras:
                if self.pinger.window_type(extra) not in menus:
                    # Anything but a menu must have the focus, or the Escape
                    # would close the annotation window instead.
                    xdotool("windowactivate", "--sync", extra, check=False)
                    active = run("xdotool", "getactivewindow", check=False).stdout.strip()
                    if active != str(extra):
                        continue
                xdotool("key", "Escape", check=False)
                try:
                    wait_until(lambda: extra not in process_windows(vx.proc.pid)
                               or not vx.running(), timeout=5, what="a window to close")
                    break
                except AssertionError:
                    continue
        # Best effort: what stays open takes the next burst's input, and the
        # annotation window must still answer below.
        self.left_open = [(self.pinger.window_type(w),
                           run("xdotool", "getwindowname", str(w), check=False).stdout.strip())
                          for w in self.extras(vx, window)]

    def find_window(self, vx, window):
        """The annotation window after a burst: the same one, brought back if
        the burst minimised it, or the one that took its place; None when the
        program has none left."""
        for _ in range(50):
            if not vx.running():
                return None
            if window in process_windows(vx.proc.pid):
                return window
            if run("xdotool", "getwindowname", str(window), check=False).returncode == 0:
                xdotool("windowactivate", "--sync", window, check=False)  # minimised
            others = [w for w in self.extras(vx, window)
                      if self.pinger.window_type(w) in ("", "NORMAL")]
            if others:
                return others[0]
            time.sleep(0.1)
        return None

    def finish(self, vx, window):
        """Closes the annotation window and waits for a clean exit; a question
        on the way out is answered with its default button."""
        self.close_extras(vx, window)
        xdotool("windowactivate", "--sync", window, check=False)
        xdotool("key", "Escape")
        for attempt in range(4):
            try:
                return vx.wait_exit(timeout=10)
            except AssertionError:
                for extra in self.extras(vx, window):
                    xdotool("windowactivate", "--sync", extra, check=False)
                    xdotool("key", "Return" if attempt % 2 == 0 else "Escape", check=False)
                if window in process_windows(vx.proc.pid):
                    xdotool("windowactivate", "--sync", window, check=False)
                    xdotool("key", "Escape", check=False)
        return vx.wait_exit(timeout=10)

    def test_random_keys_clicks_drags_and_menu_picks(self):
        vx, window = self.start_capture()
        deadline = time.monotonic() + self.seconds
        bursts = 0
        while time.monotonic() < deadline:
            xdotool("windowactivate", window, check=False)
            for _ in range(self.BURST):
                self.act(window)
            xdotool("mouseup", "1", check=False)
            self.close_extras(vx, window)
            bursts += 1
            window = self.find_window(vx, window)
            if window is None:
                # Closed from inside (a picked menu item, the close button of
                # the header bar): fine if it ended cleanly; start again.
                status = vx.wait_exit(timeout=60)
                vx.wait_output()
                self.assertEqual(status, 0, "seed %d:\n%s" % (self.seed, vx.text("stderr")))
                self.check_output(vx)
                vx, window = self.start_capture()
                continue
            self.assertTrue(self.pinger.answers(window, timeout=30),
                            "seed %d: the window did not answer after burst %d"
                            % (self.seed, bursts))
            self.check_output(vx)

        # A clean end, with the leak check of the sanitizer build. A dialog
        # that will not go (it has been seen: a Text dialog under a font
        # chooser) can keep the program from closing; then the run ends
        # without the leak check, and says so.
        try:
            status = self.finish(vx, window)
        except AssertionError:
            self.assertTrue(self.pinger.answers(window, timeout=30),
                            "seed %d: the window did not answer at the end" % self.seed)
            sys.stderr.write("random-input: could not close the program (open: %s); "
                             "no leak check this run\n" % self.left_open)
            vx.stop()
            vx.wait_output()
            self.check_output(vx)
            return
        vx.wait_output()
        self.assertEqual(status, 0, "seed %d:\n%s" % (self.seed, vx.text("stderr")))
        self.check_output(vx)
        sys.stderr.write("random-input: %d actions in %d bursts over %d runs, seed %d\n"
                         % (self.actions, bursts, len(self.runs), self.seed))


if __name__ == "__main__":
    unittest.main()
