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
import statistics

import vxbench


def run_once(timer, binary, drag):
    result = vxbench.run_program(timer, binary, drag)
    if result is None:
        return None
    figures, marks = result
    figures["steps"] = vxbench.steps_after(marks, "release handled")
    return figures


def main():
    parser = vxbench.argument_parser(vxbench.PROGRAM, runs=15, screen="1920x1080", timer=True)
    parser.add_argument("--region", default="100,100,700,544")
    args = parser.parse_args()
    vxbench.run_in_session(args.screen + "x24")
    binaries = vxbench.binaries(args)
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
        floor = vxbench.GRAB_FLOOR_MS
        print("  release to window mapped, less %d ms: %7.1f" % (floor,
                                                               med("release_to_map") - floor))
        print("  release to first drawing, less %d ms: %7.1f" % (floor,
                                                               med("release_to_paint") - floor))
        print("  peak RSS: %.1f MiB" % (med("peak_rss_kib") / 1024))
        vxbench.print_steps(vxbench.step_medians(r["steps"] for r in runs))


if __name__ == "__main__":
    main()
