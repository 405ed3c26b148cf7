#!/usr/bin/env python3
"""Capture latency on X11, with the real binary in a private session.

    bench/x11_capture.py [--binary PATH]... [--runs N] [--screen WxHxD]

Prints, for each binary, the medians (and ranges) over N runs of
  - start to overlay: from starting the process until its full-screen
    overlay is mapped;
  - release to window: from the button release that ends a drag until the
    annotation window is mapped, minus the configured delay_ms.
Both are measured from outside by polling the window list (about 5 ms per
poll), so they include that granularity. With several binaries (say a build
before and after a change) their runs alternate in one session, so both
meet the same machine load. Figures only; nothing is asserted.
Re-runs itself inside tools/session when not already in one.
"""
import os
import re
import statistics
import subprocess
import sys
import time

import vxbench
from vxbench import visible_windows

sys.path.insert(0, os.path.join(vxbench.SOURCE, "tests", "e2e"))


def size_of(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(wid)],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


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
    parser = vxbench.argument_parser(os.path.join(vxbench.SOURCE, "build", "vellumix"),
                                     runs=10, screen="1280x1024x24")
    args = parser.parse_args()
    vxbench.run_in_session(args.screen)
    binaries = vxbench.binaries(args)
    screen = vxbench.display_size()
    for binary in binaries:
        one_run(binary, screen)  # warm-up: caches, fonts, icon theme
    starts = {b: [] for b in binaries}
    releases = {b: [] for b in binaries}
    for _ in range(args.runs):
        for binary in binaries:
            start, release = one_run(binary, screen)
            starts[binary].append(start)
            releases[binary].append(release)
    print("screen %dx%d" % screen)
    for binary in binaries:
        print(binary)
        describe("start to overlay", starts[binary])
        describe("release to window", releases[binary])
    print("(release to window excludes delay_ms; both include ~5 ms of polling)")


if __name__ == "__main__":
    main()
