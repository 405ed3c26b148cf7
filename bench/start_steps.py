#!/usr/bin/env python3
"""Start to overlay painted, step by step, beside the bare GTK 3 program.

    bench/start_steps.py [--binary PATH]... [--runs N] [--screen WxH]
                         [--bus] [--timer PATH] [--bare PATH]

Inside a private session (tools/session, Xvfb with openbox) each round starts
every binary and then bench/bare_gtk_window, in turn and in reversed order
every other round, so that all of them meet the same machine load. Each
start is timed by bench/x11_timer (its MapNotify and first Damage, on X
events) with VELLUMIX_TIMING=1, and each program's own timestamps are set
beside them on the same clock. Prints per program the median of each step in
ms after the start (the fork and exec of x11_timer). With --bus every round
also records the session bus (dbus-monitor --profile) and lists the
program's method calls and replies among the steps; the monitor costs a
little itself, so leave it out for the figures. Figures only; nothing is
asserted.
"""
import os
import subprocess
import time

import vxbench


def bus_steps(out, start_at, steps):
    """Method calls and their replies from dbus-monitor --profile lines: a
    call is (type, time, serial, sender, destination, path, interface,
    member), a reply or error (type, time, serial, sender, destination,
    serial of the call)."""
    offset = time.time() - time.monotonic()  # the monitor stamps wall-clock time
    calls = {}
    for line in out.splitlines():
        f = line.split("\t")
        if len(f) < 5 or f[0] not in ("mc", "mr", "err"):
            continue
        at = (float(f[1]) - offset) * 1000 - start_at
        if at < 0:
            continue
        if f[0] == "mc" and len(f) >= 8:
            name = "bus: %s.%s" % (f[6].rsplit(".", 1)[-1], f[7])
            n = sum(1 for k in steps if k.startswith(name + " (") and k.endswith(" call"))
            steps["%s (%d) call" % (name, n + 1)] = at
            calls[(f[3], f[2])] = "%s (%d)" % (name, n + 1)
        elif f[0] in ("mr", "err") and len(f) >= 6 and (f[4], f[5]) in calls:
            steps["%s %s" % (calls[(f[4], f[5])], "reply" if f[0] == "mr" else "error")] = at


def run_once(timer, binary, bus):
    monitor = None
    if bus:
        monitor = subprocess.Popen(["dbus-monitor", "--session", "--profile"],
                                   stdout=subprocess.PIPE, text=True)
        # In place once it has lost its name, as a monitor does.
        for line in monitor.stdout:
            if "\tNameLost" in line:
                break
    result = vxbench.run_program(timer, binary)
    bus_out = ""
    if monitor is not None:
        monitor.terminate()
        bus_out = monitor.communicate()[0]
    if result is None:
        return None
    figures, marks = result
    start_at = figures["start_at"]
    steps = {}
    for stamp, step in marks:
        steps.setdefault(step, stamp / 1000 - start_at)
    steps["X: window mapped (MapNotify)"] = figures["start_to_map"]
    steps["X: first drawing (Damage)"] = figures["start_to_paint"]
    if bus:
        bus_steps(bus_out, start_at, steps)
    return steps


def main():
    parser = vxbench.argument_parser(vxbench.PROGRAM, runs=15, screen="1920x1080", timer=True)
    parser.add_argument("--bus", action="store_true")
    parser.add_argument("--bare", default=os.path.join(vxbench.BUILD, "bench", "bare_gtk_window"))
    args = parser.parse_args()
    vxbench.run_in_session(args.screen + "x24")
    binaries = vxbench.binaries(args)
    programs = binaries + [os.path.abspath(args.bare)]
    for program in programs:
        run_once(args.timer, program, False)  # warm-up: the system's caches, the portal
    samples = {p: [] for p in programs}
    for i in range(args.runs):
        for program in (programs if i % 2 == 0 else programs[::-1]):
            steps = run_once(args.timer, program, args.bus)
            if steps is not None:
                samples[program].append(steps)
    print("screen %s, %d rounds; ms after the start, medians" % (args.screen, args.runs))
    for program in programs:
        runs = samples[program]
        print("\n%s (%d runs)" % (program, len(runs)))
        if runs:
            medians = vxbench.step_medians(runs)
            vxbench.print_steps({s: medians[s] for s in sorted(medians, key=medians.get)})


if __name__ == "__main__":
    main()
