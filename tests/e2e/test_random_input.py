"""Random input on a real capture: bursts of random keys, clicks, drags and
menu picks on the annotation window of the real binary, for a bounded time.
After every burst the dialogs and menus it opened are closed and the window
must answer a _NET_WM_PING; at the end the program must close cleanly, which
in the sanitizer build also means no leak report of ours.

Runs in the sanitizer build only (build-sanitize/), where a crash, a memory
fault, undefined behaviour or a leak of ours fails it.
The seed is printed first; VX_RANDOM_SEED=<seed> replays the same sequence of
actions (their timing against the program may still differ), and
VX_RANDOM_SECONDS sets the time spent in bursts (50 s by default; starting
and closing add a few seconds to each run of the program).
"""
import collections
import os
import random
import re
import select
import sys
import time
import unittest

from Xlib import X, display, protocol

import vxtest
from vxtest import run, wait_until, xdotool

# This run exists only in the sanitizer build, and its deadlines are written
# for it: a window that does not close is given up on after seconds, not
# after four times as long.
vxtest.DEADLINE_SCALE = 1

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
# The window role of GTK's own file choosers, which random input can open
# (Save As, the settings' save folder, the print dialog's output file) in
# any language. Their file list's context menu offers Rename, and GTK 3.24
# aborts (load_state == LOAD_FINISHED in show_and_select_files) when the
# renamed file's row changes while a folder is still loading: its handler
# for that row skips the check that the function's other two callers make.
# Right-click menu picks stay out of those windows.
FILE_CHOOSER_ROLE = "GtkFileChooserDialog"
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "runtime error:")
# Where a stack leaves the code that handled one event (or ran one thread)
# and enters the loop that dispatched it.
LOOP_FRAMES = (" in g_main_context_dispatch ", " in g_thread_proxy ", " in start_thread ")


# The exit status the sanitizer build's ASAN_OPTIONS give a run with a report.
LEAK_STATUS = 66


def leaks(report):
    """The leaks of a LeakSanitizer report, split into those of our code and
    those inside the libraries. A leak is the libraries' when no frame of our
    sources is on its stack and the stack either reaches the main loop (or
    thread start) that ran the code, or passes through GTK's own internal
    code (GTK's dialogs leak a few strings of their own while one of ours
    runs them); anything else counts as ours. Indirect leaks count too:
    leaked blocks that point at each other are all reported as indirect."""
    ours, theirs = [], []
    # A frame of ours names its source file; the sanitizer's own allocation
    # functions, linked into our binary, name only the binary.
    ours_frame = re.compile(r" %s\S*:\d+" % re.escape(os.path.join(vxtest.SOURCE_DIR, "")))
    # Unnamed frames in GTK or GDK: their internal functions (the exported
    # ones carry names, and our calls into them show our frame further up).
    gtk_internal = re.compile(r"#\d+ 0x[0-9a-f]+  \(\S*/lib(gtk|gdk)-3\.so\.0\+0x")
    for record in re.split(r"\n(?=Direct leak|Indirect leak|SUMMARY:)", report):
        if not record.startswith(("Direct leak", "Indirect leak")):
            continue
        frames = [line for line in record.split("\n") if re.match(r"\s+#\d+ ", line)]
        handled = []
        for frame in frames:
            if any(mark in frame for mark in LOOP_FRAMES):
                break
            handled.append(frame)
        reaches_loop = len(handled) < len(frames)
        library = not any(ours_frame.search(f) for f in handled) and (
            reaches_loop or any(gtk_internal.search(f) for f in handled))
        (theirs if library else ours).append(record.strip())
    return ours, theirs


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
    return vxtest.find_windows(pid=pid)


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

    def window(self, wid):
        return self.display.create_resource_object("window", wid)

    def viewable(self, wid):
        try:
            return self.window(wid).get_attributes().map_state == X.IsViewable
        except Exception:
            return False

    def foreign_popups(self, pid):
        """The window manager's menus and other grabbing popups on screen
        that are not the program's."""
        found = []
        pid_atom = self.display.intern_atom("_NET_WM_PID")
        for child in self.root.query_tree().children:
            try:
                attributes = child.get_attributes()
                if not attributes.override_redirect or attributes.map_state != X.IsViewable:
                    continue
                g = child.get_geometry()
                owner = child.get_full_property(pid_atom, X.AnyPropertyType)
            except Exception:
                continue
            if g.width > 1 and g.height > 1 and g.x + g.width > 0 and g.y + g.height > 0 \
                    and (owner is None or owner.value[0] != pid):
                found.append(child.id)
        return found

    def override_redirect(self, wid):
        try:
            return bool(self.window(wid).get_attributes().override_redirect)
        except Exception:
            return False

    def transient_depth(self, wid, among, depth=0):
        """How many of the windows `among` this one is (indirectly) transient
        for: a dialog opened from another dialog is deeper."""
        try:
            parent = self.window(wid).get_wm_transient_for()
        except Exception:
            return depth
        if parent is None or parent.id not in among or depth > len(among):
            return depth
        return self.transient_depth(parent.id, among, depth + 1)

    def role(self, wid):
        try:
            role = self.window(wid).get_full_property(
                self.display.intern_atom("WM_WINDOW_ROLE"), X.AnyPropertyType)
        except Exception:
            return ""
        return role.value.decode() if role else ""

    def describe(self, wid):
        try:
            name = self.window(wid).get_full_property(
                self.display.intern_atom("_NET_WM_NAME"), X.AnyPropertyType)
            name = name.value.decode() if name else ""
        except Exception:
            name = "?"
        return "%s %r (%s%s)" % (hex(wid), name, self.window_type(wid) or "no type",
                                 ", override-redirect" if self.override_redirect(wid) else "")

    def delete(self, wid):
        """WM_DELETE_WINDOW, as the close button of a title bar sends it."""
        event = protocol.event.ClientMessage(
            window=self.window(wid), client_type=self.protocols,
            data=(32, [self.display.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        try:
            self.window(wid).send_event(event, event_mask=0)
            self.display.flush()
        except Exception:
            pass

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


@unittest.skipUnless(os.environ.get("VELLUMIX_SANITIZE"), "runs in the sanitizer build")
class RandomInput(unittest.TestCase):
    BURST = 40

    def setUp(self):
        self.seed = int(os.environ.get("VX_RANDOM_SEED") or random.SystemRandom().randrange(2**32))
        sys.stderr.write("random-input seed: %d (replay with VX_RANDOM_SEED=%d)\n"
                         % (self.seed, self.seed))
        sys.stderr.flush()
        self.rng = random.Random(self.seed)
        self.seconds = float(os.environ.get("VX_RANDOM_SECONDS", "50"))
        self.screen = screen_size()
        self.pinger = Pinger()
        self.home = vxtest.new_home()
        # One recognition language: recognition runs on the main thread and
        # would spend most of the run loading four languages' data under
        # the sanitizers.
        os.makedirs(os.path.dirname(vxtest.settings_path(self.home)))
        with open(vxtest.settings_path(self.home), "w") as f:
            f.write("[OCR]\nlanguage=eng\n")
        self.runs = []
        self.actions = 0
        self.library_leaks = 0

    def tearDown(self):
        for vx in self.runs:
            vx.stop()
        xdotool("mouseup", "1", check=False)

    def check_output(self, vx):
        stderr = vx.text("stderr")
        for report in SANITIZER_REPORTS:
            self.assertNotIn(report, stderr, "seed %d:\n%s" % (self.seed, stderr))
        ours, theirs = leaks(stderr)
        self.assertFalse(ours, "seed %d: leaks of ours:\n%s" % (self.seed, "\n".join(ours)))
        if theirs:
            self.library_leaks += len(theirs)
            sys.stderr.write("random-input: %d leak(s) inside the libraries, not ours:\n%s\n"
                             % (len(theirs),
                                "\n".join("\n".join(r.split("\n")[:6]) for r in theirs)))

    def check_exit(self, vx, status):
        """A clean exit; the sanitizers' exit status for leaks counts as one
        when every leak lies inside the libraries."""
        vx.wait_output()
        self.check_output(vx)
        stderr = vx.text("stderr")
        if status == LEAK_STATUS and "ERROR: LeakSanitizer" in stderr and not leaks(stderr)[0]:
            status = 0
        self.assertEqual(status, 0, "seed %d:\n%s" % (self.seed, stderr))

    def start_capture(self):
        """A new run of the program on a dragged region; returns it and its
        annotation window."""
        # Stacks deep enough to tell our leaks from the libraries' (see
        # leaks(); deeper ones slow every allocation down).
        env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":malloc_context_size=30"}
        xdotool("mouseup", 1, check=False)
        self.close_foreign_popups(0)
        vx = vxtest.Vellumix(home=self.home, env=env).start()
        self.runs.append(vx)
        overlay = wait_until(lambda: [w for w in process_windows(vx.proc.pid)
                                      if (geometry(w) or (0, 0, 0, 0))[2:] == self.screen],
                             timeout=30, what="the overlay")[0]
        wait_until(lambda: vxtest.focused_window() == overlay, timeout=30,
                   what="the focus on the overlay")
        w, h = self.screen
        x0, y0 = self.rng.randrange(0, w // 2), self.rng.randrange(0, h // 2)
        x1, y1 = x0 + self.rng.randrange(120, w // 2), y0 + self.rng.randrange(90, h // 2)
        xdotool("mousemove", x0, y0, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", 0.05,
                "mousemove", x1, y1, "sleep", 0.05, "mouseup", 1)
        try:
            window = wait_until(
                lambda: [wid for wid in process_windows(vx.proc.pid)
                         if (geometry(wid) or (0, 0) + self.screen)[2:] != self.screen],
                timeout=30, what="the annotation window")[0]
        except AssertionError:
            raise AssertionError("seed %d: no annotation window after the drag; windows: %s"
                                 % (self.seed, [self.pinger.describe(w)
                                                for w in process_windows(vx.proc.pid)]))
        return vx, window

    def random_point(self, window, margin=20):
        """Mostly inside the window (bars, menus, image), sometimes up to
        `margin` outside it; None once the window is closed or minimised,
        when a click would go to the desktop."""
        rect = geometry(window) if self.pinger.viewable(window) else None
        if rect is None:
            return None
        x, y, w, h = rect
        return (min(max(x + self.rng.randrange(-margin, w + margin), 0), self.screen[0] - 1),
                min(max(y + self.rng.randrange(-margin, h + margin), 0), self.screen[1] - 1))

    def act(self, window):
        """One random action; False when the window is no longer there to
        take it."""
        kind = self.rng.choices(["key", "click", "drag", "menu"], weights=[40, 22, 30, 8])[0]
        if kind != "key" and not self.pinger.viewable(window):
            return False
        if kind == "menu" and any(self.pinger.role(w) == FILE_CHOOSER_ROLE
                                  for w in process_windows(self.runs[-1].proc.pid)):
            kind = "click"
        if kind == "key":
            xdotool("key", "--delay", 5, weighted(self.rng, KEYS), check=False)
        elif kind == "click":
            # The middle and right buttons stay inside: on the desktop they
            # open the window manager's menus, which hold the pointer.
            button = self.rng.choice([1, 1, 1, 2])
            point = self.random_point(window, margin=20 if button == 1 else 0)
            if point is None:
                return False
            xdotool("mousemove", *point, "click", button, check=False)
        elif kind == "drag":
            points = [self.random_point(window) for _ in range(self.rng.randrange(2, 6))]
            if None in points:
                return False
            steps = []
            for point in points[1:]:
                steps += ["mousemove"] + list(point)
            xdotool("mousemove", *points[0], "mousedown", 1, *steps, "mouseup", 1, check=False)
        else:  # the context menu: down a few items, maybe into a submenu, pick
            point = self.random_point(window, margin=0)
            if point is None:
                return False
            x, y = point
            keys = ["Down"] * self.rng.randrange(1, 9)
            if self.rng.random() < 0.5:
                keys += ["Right"] + ["Down"] * self.rng.randrange(0, 8)
            xdotool("mousemove", x, y, "click", 3, "sleep", 0.1, "key", "--delay", 10,
                    *keys, "Return", check=False)
        self.actions += 1
        return True

    def extras(self, vx, window):
        """The windows the burst left open besides the annotation window, but
        not tooltips, which come and go with the pointer."""
        return [w for w in process_windows(vx.proc.pid)
                if w != window and self.pinger.window_type(w) != "TOOLTIP"
                and self.on_screen(w)]

    def on_screen(self, wid):
        """False for GTK's drag-and-drop helper, a 1 by 1 window kept mapped
        off the screen's edge for the next drag."""
        rect = geometry(wid)
        return rect is not None and rect[0] + rect[2] > 0 and rect[1] + rect[3] > 0

    def gone(self, vx, wid, timeout):
        try:
            wait_until(lambda: wid not in process_windows(vx.proc.pid) or not vx.running(),
                       timeout=timeout, what="a window to close")
            return True
        except AssertionError:
            return False

    def close_one(self, vx, extra):
        """Closes one window the burst left open, as a user would: Escape,
        and the close button of its title bar where Escape is not enough (a
        file chooser's search takes the first one)."""
        if self.pinger.override_redirect(extra):
            # A menu, a drag in progress: it holds the pointer and keyboard
            # grab, takes the Escape itself and can never be activated.
            xdotool("key", "Escape", check=False)
            return self.gone(vx, extra, 3)
        for _ in range(2):
            # Never Escape without the focus on the window: the key would
            # close the annotation window instead.
            xdotool("windowactivate", extra, check=False)
            try:
                wait_until(lambda: vxtest.focused_window() == extra
                           or extra not in process_windows(vx.proc.pid), timeout=3,
                           what="the focus")
            except AssertionError:
                break
            xdotool("key", "Escape", check=False)
            if self.gone(vx, extra, 3):
                return True
        self.pinger.delete(extra)
        return self.gone(vx, extra, 5)

    def close_foreign_popups(self, pid):
        """Escape on a menu of the window manager that a click at the edge
        of a dialog's frame opened: it holds the pointer and the keyboard."""
        for _ in range(3):
            if not self.pinger.foreign_popups(pid):
                return
            xdotool("key", "Escape", check=False)
            time.sleep(0.2)  # not ours to wait on; the check above repeats
        popups = self.pinger.foreign_popups(pid)
        self.assertFalse(popups, "seed %d: popups of other programs stay open: %s"
                         % (self.seed, [self.pinger.describe(w) for w in popups]))

    def close_extras(self, vx, window):
        """Closes whatever the burst left open: grabbing popups first, then
        the dialogs, each before the one it was opened from."""
        xdotool("mousemove", 0, 0, check=False)
        self.close_foreign_popups(vx.proc.pid)
        deadline = time.monotonic() + 60
        failed = collections.Counter()
        while time.monotonic() < deadline and vx.running():
            extras = self.extras(vx, window)
            if not extras:
                return
            extra = max(extras, key=lambda w: (self.pinger.override_redirect(w),
                                               self.pinger.transient_depth(w, extras)))
            # A failure may be a dialog the burst opened last, mapped only
            # now, on top of this one: look again before giving up on it.
            if not self.close_one(vx, extra) and extra in self.extras(vx, window):
                failed[extra] += 1
                self.assertLess(failed[extra], 3, "seed %d: a window stays open: %s"
                                % (self.seed, self.pinger.describe(extra)))
        if vx.running() and self.extras(vx, window):
            self.fail("seed %d: windows stay open: %s"
                      % (self.seed, [self.pinger.describe(w) for w in self.extras(vx, window)]))

    def find_window(self, vx, window):
        """The annotation window after a burst: the same one, brought back if
        the burst minimised it, or the one that took its place; None when the
        program has none left."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if not vx.running():
                return None
            if window in process_windows(vx.proc.pid):
                return window
            if run("xdotool", "getwindowname", str(window), check=False).returncode == 0:
                xdotool("windowactivate", window, check=False)  # minimised
            others = [w for w in self.extras(vx, window)
                      if self.pinger.window_type(w) in ("", "NORMAL")]
            if others:
                return others[0]
            time.sleep(0.1)
        return None

    def finish(self, vx, window):
        """Closes the annotation window and waits for a clean exit: Escape
        with the focus on it, its close button where it does not take the
        focus; a question on the way out (unsaved changes) is answered with
        its default button. A dialog that the burst's last keys open only
        now is closed first."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.close_extras(vx, window)
            if not vx.running():
                return vx.wait_exit()
            if window in process_windows(vx.proc.pid):
                xdotool("windowactivate", window, check=False)
                try:
                    wait_until(lambda: vxtest.focused_window() == window, timeout=3,
                               what="the focus on the annotation window")
                    xdotool("key", "Escape", check=False)
                except AssertionError:
                    self.pinger.delete(window)
            try:
                return vx.wait_exit(timeout=5)
            except AssertionError:
                for extra in self.extras(vx, window):
                    if self.pinger.window_type(extra) == "DIALOG" and \
                            self.pinger.transient_depth(extra, [window]) == 1:
                        xdotool("windowactivate", extra, check=False)
                        wait_until(lambda: vxtest.focused_window() == extra
                                   or not self.pinger.viewable(extra), timeout=3,
                                   what="the focus on %s" % self.pinger.describe(extra))
                        xdotool("key", "Return", check=False)
                try:
                    return vx.wait_exit(timeout=5)
                except AssertionError:
                    pass
        return vx.wait_exit(timeout=10)

    def test_random_keys_clicks_drags_and_menu_picks(self):
        started = time.monotonic()
        vx, window = self.start_capture()
        deadline = time.monotonic() + self.seconds
        bursts = 0
        while time.monotonic() < deadline:
            xdotool("windowactivate", window, check=False)
            for _ in range(self.BURST):
                if not self.act(window):
                    break
            xdotool("mouseup", "1", check=False)
            self.close_extras(vx, window)
            bursts += 1
            window = self.find_window(vx, window)
            answered = window is not None and self.pinger.answers(window, timeout=30)
            self.assertTrue(answered or not vx.running(),
                            "seed %d: the window did not answer after burst %d"
                            % (self.seed, bursts))
            if not answered:
                # Closed from inside (a picked menu item, the close button of
                # the header bar): fine if it ended cleanly; start again.
                self.check_exit(vx, vx.wait_exit(timeout=60))
                vx, window = self.start_capture()
                continue
            self.check_output(vx)

        # A clean end, with the leak check of the sanitizer build.
        self.check_exit(vx, self.finish(vx, window))
        sys.stderr.write("random-input: %d actions in %d bursts over %d runs of the program "
                         "in %.0f s, %d leak records inside the libraries, seed %d\n"
                         % (self.actions, bursts, len(self.runs), time.monotonic() - started,
                            self.library_leaks, self.seed))


if __name__ == "__main__":
    unittest.main()
