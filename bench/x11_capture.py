#!/usr/bin/env python3
"""Capture latency on X11, with the real binary in a private session.

    bench/x11_capture.py [--binary PATH] [--runs N]

Prints the medians (and ranges) over N runs of
  - start to overlay: from starting the process until its full-screen
    overlay is mapped;
  - release to window: from the button release that ends a drag until the
    annotation window is mapped, minus the configured delay_ms.
Both are measured from outside by polling the window list (about 5 ms per
poll), so they include that granularity. Figures only; nothing is asserted.
Re-runs itself inside tools/session when not already in one.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))


def visible_windows(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", ""], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True).stdout
    return [int(w) for w in out.split()]


def size_of(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(wid)],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def screen_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], stdout=subprocess.PIPE,
                         text=True).stdout.split()
    return int(out[0]), int(out[1])


def wait_for(pid, want_overlay, screen, timeout=15.0):
    """Monotonic time at which a window of the wanted kind was first seen."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = time.monotonic()
        for wid in visible_windows(pid):
            if (size_of(wid) == screen) == want_overlay:
                return now
    raise RuntimeError("timed out waiting for a window")


def delay_ms(home):
    import vxtest
    try:
        text = open(vxtest.settings_path(home)).read()
    except OSError:
        return 120
    match = re.search(r"^delay_ms=(-?\d+)", text, re.M)
    return max(int(match.group(1)), 16) if match else 120


def one_run(binary, screen):
    import vxtest
    vxtest.BINARY = binary
    vx = vxtest.Vellumix()
    begin = time.monotonic()
    vx.start()
    try:
        mapped = wait_for(vx.proc.pid, True, screen)
        time.sleep(0.3)  # let it take the focus
        subprocess.run(["xdotool", "mousemove", "100", "100", "mousedown", "1", "mousemove",
                        "200", "200", "mousemove", "400", "300"], check=True)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        released = time.monotonic()
        shown = wait_for(vx.proc.pid, False, screen)
        return (mapped - begin) * 1000, (shown - released) * 1000 - delay_ms(vx.home)
    finally:
        vx.stop()


def describe(name, values):
    print("%-20s median %7.1f ms   min %7.1f   max %7.1f   (%d runs)"
          % (name, statistics.median(values), min(values), max(values), len(values)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(SOURCE_DIR, "build", "vellumix"))
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    if "VELLUMIX_SESSION_ROOT" not in os.environ:
        os.execv(os.path.join(SOURCE_DIR, "tools", "session"),
                 ["session", "--", sys.executable, os.path.abspath(__file__),
                  "--binary", os.path.abspath(args.binary), "--runs", str(args.runs)])
    screen = screen_size()
    one_run(args.binary, screen)  # warm-up: caches, fonts, icon theme
    starts, releases = [], []
    for _ in range(args.runs):
        start, release = one_run(args.binary, screen)
        starts.append(start)
        releases.append(release)
    describe("start to overlay", starts)
    describe("release to window", releases)
    print("(release to window excludes delay_ms; both include ~5 ms of polling)")


if __name__ == "__main__":
    main()
