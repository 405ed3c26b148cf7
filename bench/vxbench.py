"""What the X11 benchmark scripts share: their common options, the re-run
inside a private session, a private HOME for the program, bench/x11_timer's
figures and the program's "[timing]" marks (VELLUMIX_TIMING=1)."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE, "build-bench")
PROGRAM = os.path.join(BUILD, "vellumix")
TIMER = os.path.join(BUILD, "bench", "x11_timer")
GRAB_FLOOR_MS = 16  # the grab waits at least this long even with delay_ms=0


def argument_parser(binary, runs, screen, timer=False):
    """--binary (repeatable; `binary` without one), --runs, --screen and,
    with `timer`, --timer."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", action="append",
                        help="the program to measure; repeat to compare (default %s)"
                        % os.path.relpath(binary, SOURCE))
    parser.set_defaults(default_binary=binary)
    parser.add_argument("--runs", type=int, default=runs)
    parser.add_argument("--screen", default=screen)
    if timer:
        parser.add_argument("--timer", default=TIMER)
    return parser


def binaries(args):
    return [os.path.abspath(b) for b in (args.binary or [args.default_binary])]


def run_in_session(screen):
    """Unless already in one, runs this script again with the same arguments
    inside tools/session at `screen` (WxHxD); does not return then. The
    session keeps the working folder, so relative paths still hold."""
    if "VELLUMIX_SESSION_ROOT" in os.environ:
        return
    session = os.path.join(SOURCE, "tools", "session")
    os.execv(session, [session, "--screen", screen, "--", sys.executable,
                       os.path.abspath(sys.argv[0])] + sys.argv[1:])


def display_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], stdout=subprocess.PIPE,
                         text=True, check=True).stdout.split()
    return int(out[0]), int(out[1])


def visible_windows(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", ""], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True).stdout
    return [int(w) for w in out.split()]


def new_home():
    """A private HOME whose settings grab at once (delay_ms=0); the caller
    removes it."""
    home = tempfile.mkdtemp(prefix="bench-home-")
    config = os.path.join(home, ".config", "vellumix")
    os.makedirs(config)
    with open(os.path.join(config, "settings.ini"), "w") as f:
        f.write("[General]\ndelay_ms=0\n")
    return home


def program_env(home, timing=True):
    env = dict(os.environ, HOME=home)
    if timing:
        env["VELLUMIX_TIMING"] = "1"
    env.pop("XDG_CONFIG_HOME", None)  # else the settings would not be the home's
    return env


def timing_marks(stderr):
    """(microseconds, step) of each "[timing] <us> <step>" line, in order."""
    marks = []
    for line in stderr.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] == "[timing]":
            marks.append((int(parts[1]), parts[2]))
    return marks


def run_timer(timer, command, drag=None, env=None):
    """x11_timer on `command`, with a drag (x1, y1, x2, y2) if given: its
    figures and the command's timing marks, or None when it failed."""
    args = [timer]
    if drag:
        args += ["--drag"] + [str(v) for v in drag]
    result = subprocess.run(args + ["--"] + command, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env, timeout=60)
    if result.returncode != 0:
        return None
    figures = {}
    for line in result.stdout.splitlines():
        name, _, value = line.partition(" ")
        figures[name] = float(value)
    return figures, timing_marks(result.stderr)


def run_program(timer, binary, drag=None):
    """run_timer on the program in a private HOME of its own, with its
    timing marks on."""
    home = new_home()
    try:
        return run_timer(timer, [binary], drag, program_env(home))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def steps_after(marks, first):
    """ms after the mark named `first` of each step's first mark from there."""
    start = None
    steps = {}
    for stamp, step in marks:
        if step == first:
            start = stamp
        if start is not None and step not in steps:
            steps[step] = (stamp - start) / 1000
    return steps


def step_medians(runs):
    """The median of each step over `runs` (dicts of step: ms), the steps in
    the order they first come."""
    values = {}
    for steps in runs:
        for step, ms in steps.items():
            values.setdefault(step, []).append(ms)
    return {step: statistics.median(v) for step, v in values.items()}


def print_steps(medians):
    for step, ms in medians.items():
        print("  %8.1f  %s" % (ms, step))
