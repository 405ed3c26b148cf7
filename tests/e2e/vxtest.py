"""Helpers for end-to-end tests that drive the real vellumix binary.

Every test module runs inside tools/session (Xvfb, openbox, a private D-Bus
bus and HOME). Each Vellumix instance gets its own HOME unless told otherwise,
so settings and saved images never leak between tests.
"""
import os
import queue
import re
import select
import shutil
import subprocess
import tempfile
import threading
import time

BINARY = os.environ.get("VELLUMIX_BINARY", "")
SOURCE_DIR = os.environ.get("VELLUMIX_SOURCE_DIR", "")
BINARY_DIR = os.environ.get("VELLUMIX_BINARY_DIR", "")
SESSION_ROOT = os.environ.get("VELLUMIX_SESSION_ROOT", tempfile.gettempdir())

# Deadlines are written for the plain build. In the sanitizer build every
# allocation records its stack with the slow unwinder, and reading the theme
# alone takes seconds instead of tens of milliseconds (eight on two busy
# cores), so each deadline there is this many times longer. A condition that
# holds is still seen at once; only a failure takes longer to report.
DEADLINE_SCALE = float(os.environ.get("VX_DEADLINE_SCALE")
                       or (4 if os.environ.get("VELLUMIX_SANITIZE") else 1))


def scaled(seconds):
    """A deadline of the plain build, in this build's time."""
    return seconds * DEADLINE_SCALE


def new_home():
    """A fresh, empty home folder inside the session's private area."""
    return tempfile.mkdtemp(prefix="home-", dir=SESSION_ROOT)


def settings_path(home):
    return os.path.join(home, ".config", "vellumix", "settings.ini")


def run(*args, check=True, timeout=20, env=None):
    return subprocess.run(list(args), check=check, timeout=scaled(timeout), env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def xdotool(*args, check=True):
    return run("xdotool", *[str(a) for a in args], check=check).stdout


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + scaled(timeout)
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + what)


def read_ready_line(stream, what, timeout=10.0):
    """The first line a helper program writes to its output pipe; fails after
    the deadline rather than waiting for ever on a helper that is stuck."""
    if not select.select([stream], [], [], scaled(timeout))[0]:
        raise AssertionError("%s wrote nothing in time" % what)
    return stream.readline()


def focused_window():
    """The top-level (the window with WM_CLASS) that has the keyboard focus."""
    out = run("xdotool", "getwindowfocus", check=False).stdout.strip()
    return int(out) if out.isdigit() else None


def window_exists(wid):
    return run("xwininfo", "-id", str(wid), check=False).returncode == 0


def roundtrip(app_id="org.vellumix.Vellumix"):
    """Asks the running program a question its main loop answers (the list
    of its actions over D-Bus): once answered, the program has handled what
    it was given before and has not ended its run."""
    run("gdbus", "call", "--session", "--dest", app_id,
        "--object-path", "/" + app_id.replace(".", "/"), "--method", "org.gtk.Actions.List")


def find_windows(pid=None, name=None, class_name=None, only_visible=True):
    """Window ids (ints) matching the given properties, through xdotool."""
    # --all: every given condition must hold (xdotool's default is "any").
    args = ["search", "--all"]
    if only_visible:
        args.append("--onlyvisible")
    if pid is not None:
        args += ["--pid", str(pid)]
    if class_name is not None:
        args += ["--class", class_name]
    if name is not None:
        args += ["--name", name]
    elif class_name is None:
        args += ["--name", ""]
    # xdotool ends on the first X error, with nothing printed: a window that
    # went away while it walked the tree (a closing dialog, a tooltip). The
    # walk is made again then.
    for _ in range(20):
        result = run("xdotool", *args, check=False)
        if "X Error of failed request" not in result.stderr:
            break
    return [int(w) for w in result.stdout.split()]


def screen_size(env=None):
    """Width and height of the X screen (the root window: once monitors are
    set with `xrandr --setmonitor`, xdotool's display geometry is only the
    first monitor's)."""
    values = dict(line.strip().split(": ", 1)
                  for line in run("xwininfo", "-root", env=env).stdout.splitlines()
                  if ": " in line)
    return int(values["Width"]), int(values["Height"])


def window_geometry(wid):
    """(x, y, width, height) of the window's frame on the screen."""
    values = dict(line.split("=", 1)
                  for line in xdotool("getwindowgeometry", "--shell", wid).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def live_windows(wids):
    """(window, geometry) of each window in `wids` that still exists: a window
    can go between a search and the geometry query."""
    found = []
    for w in wids:
        try:
            found.append((w, window_geometry(w)))
        except subprocess.CalledProcessError:
            pass
    return found


class Vellumix:
    """One run of the real binary with captured output."""

    def __init__(self, home=None, env=None, cwd=None, args=(), binary=None):
        self.binary = binary or BINARY
        self.home = home or new_home()
        self.env = dict(os.environ)
        self.env["HOME"] = self.home
        self.env.pop("XDG_CONFIG_HOME", None)
        self.env.pop("LANGUAGE", None)
        if env:
            for key, value in env.items():
                if value is None:
                    self.env.pop(key, None)
                else:
                    self.env[key] = value
        self.cwd = cwd or self.home
        self.args = list(args)
        self.proc = None
        self._readers = []
        self._lines = {"stdout": [], "stderr": []}
        self._cond = threading.Condition()

    def start(self):
        self.proc = subprocess.Popen([self.binary] + self.args, env=self.env, cwd=self.cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, bufsize=1)
        self._readers = [threading.Thread(target=self._pump, args=(name, getattr(self.proc, name)),
                                          daemon=True) for name in ("stdout", "stderr")]
        for reader in self._readers:
            reader.start()
        return self

    def wait_output(self, timeout=10.0):
        """After the process has ended: waits until everything it wrote has
        been read, so lines() and text() hold its whole output."""
        deadline = time.monotonic() + scaled(timeout)
        for reader in self._readers:
            reader.join(max(0.0, deadline - time.monotonic()))
            if reader.is_alive():
                raise AssertionError("the output pipes of vellumix did not close")

    def _pump(self, name, stream):
        for line in stream:
            with self._cond:
                self._lines[name].append(line)
                self._cond.notify_all()

    def lines(self, stream="stdout"):
        with self._cond:
            return list(self._lines[stream])

    def text(self, stream="stdout"):
        return "".join(self.lines(stream))

    def wait_for_line(self, pattern, stream="stdout", timeout=10.0):
        """Waits for a line matching the regular expression; returns it."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + scaled(timeout)
        with self._cond:
            while True:
                for line in self._lines[stream]:
                    if regex.search(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no line matching %r on %s; got:\n%s\n[other stream]\n%s"
                                         % (pattern, stream, "".join(self._lines[stream]),
                                            "".join(self._lines["stderr" if stream == "stdout"
                                                                else "stdout"])))
                self._cond.wait(left)

    def wait_exit(self, timeout=10.0):
        try:
            return self.proc.wait(timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError("vellumix did not exit; stdout:\n%s\nstderr:\n%s"
                                 % (self.text(), self.text("stderr")))

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def windows(self, **kwargs):
        return find_windows(pid=self.proc.pid, **kwargs)

    def wait_for_window(self, timeout=10.0, **kwargs):
        return wait_until(lambda: self.windows(**kwargs), timeout, what="a vellumix window")[0]

    def overlays(self):
        """The process's windows that cover the whole screen: the overlay."""
        screen = screen_size()
        return [w for w, g in live_windows(self.windows()) if g[2:] == screen]

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def close(self):
        """Stops the program and closes the pipes of its output, for a test's
        cleanup once nothing more is read from them."""
        self.stop()
        self.proc.stdout.close()
        self.proc.stderr.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False
