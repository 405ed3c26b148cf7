#!/usr/bin/env python3
"""Release to window, step by step, for one or more builds side by side.

    bench/release_steps.py [--binary PATH]... [--runs N] [--screen WxH]
                           [--region X1,Y1,X2,Y2] [--timer PATH]

Inside a private session (tools/session, Xvfb with openbox) each round runs
every binary once on the same drag, in turn, so that all of them meet the
same machine load; a busy machine moves the figures of all of them alike.
Prints per binary the medians of release_to_map and release_to_paint (from
bench/x11_timer, on X events) less the grab's 16 ms floor, the peak RSS, and
the median time of each traced step after the release (VELLUMIX_TIMING=1).
The default region is the 600x444 one of tools/bench; "full" drags over the
whole screen. Figures only; nothing is asserted.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GRAB_FLOOR_MS = 16


def run_once(timer, binary, drag):
    home = tempfile.mkdtemp(prefix="bench-home-")
    os.makedirs(os.path.join(home, ".config", "vellumix"))
    with open(os.path.join(home, ".config", "vellumix", "settings.ini"), "w") as f:
        f.write("[General]\ndelay_ms=0\n")
    env = dict(os.environ, HOME=home, VELLUMIX_TIMING="1")
    env.pop("XDG_CONFIG_HOME", None)
    try:
        result = subprocess.run([timer, "--drag"] + [str(v) for v in drag] + ["--", binary],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env, timeout=60)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if result.returncode != 0:
        return None
    figures = {}
    for line in result.stdout.splitlines():
        name, _, value = line.partition(" ")
        figures[name] = float(value)
    start = None
    steps = {}
    for line in result.stderr.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3 or parts[0] != "[timing]":
            continue
        if parts[2] == "release handled":
            start = int(parts[1])
        if start is not None and parts[2] not in steps:
            steps[parts[2]] = (int(parts[1]) - start) / 1000
    figures["steps"] = steps
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", action="append")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--screen", default="1920x1080")
    parser.add_argument("--region", default="100,100,700,544")
    parser.add_argument("--timer", default=os.path.join(SOURCE, "build-bench", "bench",
                                                        "x11_timer"))
    args = parser.parse_args()
    binaries = [os.path.abspath(b) for b in
                (args.binary or [os.path.join(SOURCE, "build-bench", "vellumix")])]
    if "VELLUMIX_SESSION_ROOT" not in os.environ:
        command = [os.path.join(SOURCE, "tools", "session"), "--screen", args.screen + "x24",
                   "--", sys.executable, os.path.abspath(__file__), "--runs", str(args.runs),
                   "--screen", args.screen, "--region", args.region, "--timer", args.timer]
        for binary in binaries:
            command += ["--binary", binary]
        os.execv(command[0], command)
    width, height = (int(v) for v in args.screen.split("x"))
    drag = ((0, 0, width - 1, height - 1) if args.region == "full"
            else tuple(int(v) for v in args.region.split(",")))
    for binary in binaries:
        run_once(args.timer, binary, drag)  # warm-up: font and icon caches of the system
    samples = {b: [] for b in binaries}
    for _ in range(args.runs):
        for binary in binaries:
            f = run_once(args.timer, binary, drag)
            if f is not None:
                samples[binary].append(f)
    print("screen %s, region %s, %d rounds; ms after the release, medians"
          % (args.screen, args.region, args.runs))
    for binary in binaries:
        runs = samples[binary]
        if not runs:
            print("%s: no run completed" % binary)
            continue

        def med(key):
            values = [r[key] for r in runs if key in r]
            return statistics.median(values) if values else float("nan")

        print("\n%s (%d runs)" % (binary, len(runs)))
        print("  release to window mapped, less %d ms: %7.1f" % (GRAB_FLOOR_MS,
                                                               med("release_to_map") -
                                                               GRAB_FLOOR_MS))
        print("  release to first drawing, less %d ms: %7.1f" % (GRAB_FLOOR_MS,
                                                               med("release_to_paint") -
                                                               GRAB_FLOOR_MS))
        print("  peak RSS: %.1f MiB" % (med("peak_rss_kib") / 1024))
        order = []
        for r in runs:
            for step in r["steps"]:
                if step not in order:
                    order.append(step)
        for step in order:
            values = [r["steps"][step] for r in runs if step in r["steps"]]
            print("  %8.1f  %s" % (statistics.median(values), step))


if __name__ == "__main__":
    main()
