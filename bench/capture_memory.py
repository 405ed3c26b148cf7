#!/usr/bin/env python3
"""Resident memory of one program process over many captures.

    bench/capture_memory.py [--build DIR] [--cycles N]

Inside a display session (tools/session): starts the program with a
full-screen capture whose window stays open, then runs N captures of a
600x444 region in the same process (the program is single-instance: each
start hands the capture to the first process) and closes each window with
Esc. Prints the first process's VmRSS and VmHWM after the first capture and
at points of the cycle, one "cycle rss_mib hwm_mib" line each. The drags go
through bench/x11_timer (XTest, X events). Figures only.
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def status_mib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return -1.0


def visible_windows(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", ""], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True).stdout
    return len(out.split())


def wait_until(predicate, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise RuntimeError("timed out")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build-bench"))
    parser.add_argument("--cycles", type=int, default=100)
    args = parser.parse_args()
    timer = os.path.join(args.build, "bench", "x11_timer")
    program = os.path.join(args.build, "vellumix")
    home = tempfile.mkdtemp(prefix="bench-home-")
    os.makedirs(os.path.join(home, ".config", "vellumix"))
    with open(os.path.join(home, ".config", "vellumix", "settings.ini"), "w") as f:
        f.write("[General]\ndelay_ms=0\n")
    env = dict(os.environ, HOME=home)
    env.pop("XDG_CONFIG_HOME", None)
    width, height = (int(v) for v in subprocess.run(
        ["xdotool", "getdisplaygeometry"], stdout=subprocess.PIPE, text=True,
        check=True).stdout.split())
    first = subprocess.run([timer, "--keep", "--drag", "0", "0", str(width - 1), str(height - 1),
                            "--", program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, env=env, check=True).stdout
    pid = int([line for line in first.splitlines() if line.startswith("pid ")][0].split()[1])
    try:
        wait_until(lambda: visible_windows(pid) == 1)
        print("screen %dx%d; full-screen capture open" % (width, height))
        print("%6s %9s %9s" % ("cycle", "RSS MiB", "peak MiB"))
        print("%6d %9.1f %9.1f" % (0, status_mib(pid, "VmRSS"), status_mib(pid, "VmHWM")))
        for cycle in range(1, args.cycles + 1):
            subprocess.run([timer, "--settle", "50", "--drag", "100", "100", "700", "544", "--",
                            program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=env, check=True)
            wait_until(lambda: visible_windows(pid) == 2)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_until(lambda: visible_windows(pid) == 1)
            if cycle in (1, 10, 25, 50, 75, 100) or cycle == args.cycles:
                print("%6d %9.1f %9.1f" % (cycle, status_mib(pid, "VmRSS"),
                                           status_mib(pid, "VmHWM")), flush=True)
    finally:
        subprocess.run(["kill", str(pid)])
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
