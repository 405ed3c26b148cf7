#!/usr/bin/env python3
"""Capture latency through the desktop portal on the nested Wayland stack
(sway in Xvfb, pipewire, the real portal), with the real binary.

    bench/wayland_capture.py [--binary PATH] [--runs N] [-- wayland-session options]

Prints the medians (and ranges) over N runs, after one warm-up run, of
  - start to portal answer: process start until the portal's Response has
    arrived (the program's "[Portal] Response signal received!" line);
  - start to surface: process start until sway maps the full-screen
    selection surface;
  - release to window: the button release ending a drag until sway maps the
    annotation window;
and, as the anchor, grim writing a PNG of the same full screen (which is
what the portal's wlr backend runs for each request).
Map times come from sway's window events on its IPC socket, read as they
arrive. Figures only; nothing is asserted. Re-runs itself inside
tools/wayland-session when not already in one.
"""
import argparse
import json
import os
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))


class WindowEvents:
    """sway's window events, each with the time it was read, straight from
    its IPC socket (swaymsg would buffer them)."""

    MAGIC = b"i3-ipc"
    SUBSCRIBE = 2

    def __init__(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.environ["SWAYSOCK"])
        payload = b'["window"]'
        self.sock.sendall(self.MAGIC + struct.pack("=II", len(payload), self.SUBSCRIBE) + payload)
        # The subscription's answer: from then on nothing is missed.
        if not json.loads(self._message()[1]).get("success"):
            raise RuntimeError("could not subscribe to sway's window events")
        self.events = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def _message(self):
        header = self._exactly(len(self.MAGIC) + 8)
        length, kind = struct.unpack("=II", header[len(self.MAGIC):])
        return kind, self._exactly(length)

    def _read(self):
        try:
            while True:
                _, body = self._message()
                now = time.monotonic()
                with self.cond:
                    self.events.append((now, json.loads(body)))
                    self.cond.notify_all()
        except (EOFError, OSError):
            pass

    def wait_new(self, pid, after, timeout=15.0):
        """When sway mapped the process's first view after `after`."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for when, event in self.events:
                    node = event.get("container", {})
                    if when >= after and event.get("change") == "new" and \
                            node.get("pid") == pid:
                        return when
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("timed out waiting for a window")
                self.cond.wait(left)

    def close(self):
        self.sock.close()


def timed_vellumix():
    import vxwayland as wl

    class TimedVellumix(wl.WaylandVellumix):
        """Notes when each output line was read."""

        def _pump(self, name, stream):
            for line in stream:
                self.seen.setdefault(line.rstrip("\n"), time.monotonic())
                with self._cond:
                    self._lines[name].append(line)
                    self._cond.notify_all()

    vx = TimedVellumix()
    vx.seen = {}
    return vx


def one_run(events):
    import vxwayland as wl
    vx = timed_vellumix()
    t0 = time.monotonic()
    vx.start()
    try:
        surface = events.wait_new(vx.proc.pid, t0)
        vx.wait_for_line(r"^\[Portal\] Response signal received!$")
        answered = vx.seen["[Portal] Response signal received!"]
        vx.wait_for_selection_surface()
        wl.drag(300, 200, 700, 500, release=False)
        released = time.monotonic()
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        window = events.wait_new(vx.proc.pid, released)
        return answered - t0, surface - t0, window - released
    finally:
        vx.stop()
        vx.proc.stdout.close()
        vx.proc.stderr.close()


def grim_time(path):
    t0 = time.monotonic()
    subprocess.run(["grim", path], check=True)
    return time.monotonic() - t0


def report(name, values):
    ms = [v * 1000 for v in values]
    print("%-26s median %6.1f ms   min %6.1f   max %6.1f" %
          (name, statistics.median(ms), min(ms), max(ms)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(SOURCE_DIR, "build", "vellumix"))
    parser.add_argument("--runs", type=int, default=10)
    args, session_options = parser.parse_known_args()
    if "VELLUMIX_WAYLAND_OUTPUTS" not in os.environ:
        session_options = [o for o in session_options if o != "--"]
        os.execv(os.path.join(SOURCE_DIR, "tools", "wayland-session"),
                 ["wayland-session"] + session_options +
                 ["--", "/usr/bin/python3", os.path.abspath(__file__),
                  "--binary", os.path.abspath(args.binary), "--runs", str(args.runs)])

    import vxtest
    import vxwayland as wl
    vxtest.BINARY = args.binary

    wl.show_pattern()
    events = WindowEvents()
    try:
        one_run(events)
        runs = [one_run(events) for _ in range(args.runs)]
    finally:
        events.close()
    grim_path = wl.scratch("bench-grim.png")
    grim_time(grim_path)
    grims = [grim_time(grim_path) for _ in range(args.runs)]

    print("Wayland capture, %s x %s at scale %s, %s output(s), %d runs"
          % (wl.OUTPUT_WIDTH, wl.OUTPUT_HEIGHT, wl.SCALE, wl.OUTPUTS, args.runs))
    report("start to portal answer", [r[0] for r in runs])
    report("start to surface", [r[1] for r in runs])
    report("release to window", [r[2] for r in runs])
    report("grim, same screen (anchor)", grims)


if __name__ == "__main__":
    main()
