#!/usr/bin/env python3
"""Resident memory of one program process over many captures.

    bench/capture_memory.py [--build DIR] [--cycles N] [--edits N]

Inside a display session (tools/session): starts the program and, while the
user would be choosing, reads what the process holds (the grab's shared
segment is made ready then); drags out a full-screen capture whose window
stays open and reads it again. Then runs N captures of a 600x444 region in
the same process (the program is single-instance: each start hands the
capture to the first process), closing each window with Esc, and draws N pen
strokes on the full-screen window.

Prints "cycle rss_mib hwm_mib" lines (cycle 0: the full-screen capture open),
"edits N rss_mib hwm_mib" after the strokes, and for the selection, the open
full-screen window and the first region's open window the memory of the
process by kind and each mapping that is not a file's and is about as large
as an RGB image of the screen or larger, "buffer <when> <MiB> <mapping>". The
drags go through bench/x11_timer (XTest, X events). Figures only. Any wait that
runs past its deadline ends the run with what was waited for and the tail of
the program's output.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import vxbench

APP_ID = "org.vellumix.Vellumix"
SETTLE_MS = 3000  # the user's hand: time to read the process during the selection


class Failure(Exception):
    pass


def status_mib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return -1.0


def mappings(pid):
    """(name, rss_kib) of each mapping of the process."""
    out = []
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if not fields[0].endswith(":"):
                name = " ".join(fields[5:]) or "[anonymous]"
                if name.startswith("/SYSV"):
                    name = "shared segment %s" % fields[4]  # the inode is its shmid
            elif fields[0] == "Rss:":
                out.append((name, int(fields[1])))
    return out


def shared_segments(pid, min_kib):
    return [rss for name, rss in mappings(pid) if name.startswith("shared") and rss >= min_kib]


def report_buffers(pid, when, min_kib):
    print("memory %s: RSS %.1f MiB (anonymous %.1f, files %.1f, shared %.1f), peak %.1f MiB"
          % (when, status_mib(pid, "VmRSS"), status_mib(pid, "RssAnon"),
             status_mib(pid, "RssFile"), status_mib(pid, "RssShmem"), status_mib(pid, "VmHWM")))
    for name, rss in mappings(pid):
        if rss >= min_kib and not name.startswith("/"):  # not a library's
            print("buffer %s %.1f %s" % (when.replace(" ", "_"), rss / 1024.0, name))


def wait_until(predicate, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise Failure("%s: not within %.0f s" % (what, timeout))


def roundtrip():
    """Returns once the program's main loop has handled what came before."""
    subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
                    "/" + APP_ID.replace(".", "/"), "--method", "org.gtk.Actions.List"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True, timeout=15)


def child_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


def first_capture(timer, program, env, log, width, height, buffer_kib):
    """Starts the program; returns its pid once its full-screen capture is open."""
    image_kib = width * height * 4 // 1024
    proc = subprocess.Popen([timer, "--keep", "--settle", str(SETTLE_MS), "--drag", "0", "0",
                             str(width - 1), str(height - 1), "--", program],
                            stdout=subprocess.PIPE, stderr=log, text=True, env=env)
    try:
        # The overlay is up and the segment is made ready in its first idle,
        # well inside the hand's settle time.
        pid = None
        deadline = time.monotonic() + SETTLE_MS / 1000.0
        while time.monotonic() < deadline and proc.poll() is None:
            pid = pid or child_of(proc.pid)
            if pid and shared_segments(pid, image_kib * 9 // 10):
                report_buffers(pid, "selection", buffer_kib)
                break
            time.sleep(0.02)
        else:
            print("memory selection: no screen-sized shared segment seen")
        out, _ = proc.communicate(timeout=60)
    except BaseException:
        proc.kill()
        raise
    if proc.returncode != 0:
        raise Failure("the full-screen capture: x11_timer exited with %d" % proc.returncode)
    pid = int([line for line in out.splitlines() if line.startswith("pid ")][0].split()[1])
    wait_until(lambda: len(vxbench.visible_windows(pid)) == 1, "the full-screen capture's window")
    roundtrip()
    report_buffers(pid, "window open", buffer_kib)
    return pid


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=vxbench.BUILD)
    parser.add_argument("--cycles", type=int, default=100)
    parser.add_argument("--edits", type=int, default=50)
    args = parser.parse_args()
    timer = os.path.join(args.build, "bench", "x11_timer")
    program = os.path.join(args.build, "vellumix")
    home = vxbench.new_home()
    env = vxbench.program_env(home, timing=False)
    width, height = vxbench.display_size()
    log = tempfile.TemporaryFile(mode="w+")
    pid = None
    step = "the start"
    try:
        print("screen %dx%d" % (width, height))
        # The smallest image buffer is an RGB image of the screen.
        buffer_kib = width * height * 3 * 9 // 10 // 1024
        pid = first_capture(timer, program, env, log, width, height, buffer_kib)
        print("%6s %9s %9s" % ("cycle", "RSS MiB", "peak MiB"))
        print("%6d %9.1f %9.1f" % (0, status_mib(pid, "VmRSS"), status_mib(pid, "VmHWM")))
        for cycle in range(1, args.cycles + 1):
            step = "cycle %d" % cycle
            timer_run = subprocess.run([timer, "--settle", "50", "--drag", "100", "100", "700",
                                        "544", "--", program], stdout=subprocess.DEVNULL,
                                       stderr=log, env=env)
            if timer_run.returncode != 0:
                raise Failure("%s: x11_timer exited with %d" % (step, timer_run.returncode))
            wait_until(lambda: len(vxbench.visible_windows(pid)) == 2,
                       step + ": the region's window")
            if cycle == 1:
                roundtrip()
                report_buffers(pid, "region window open", buffer_kib)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_until(lambda: len(vxbench.visible_windows(pid)) == 1,
                       step + ": the window closed by Esc")
            if cycle in (1, 10, 25, 50, 75, 100) or cycle == args.cycles:
                print("%6d %9.1f %9.1f" % (cycle, status_mib(pid, "VmRSS"),
                                           status_mib(pid, "VmHWM")), flush=True)
        if args.edits:
            before = status_mib(pid, "VmRSS")
            # Short pen strokes in the middle of the full-screen window, away
            # from its tool bars.
            for edit in range(args.edits):
                step = "stroke %d" % (edit + 1)
                x, y = width // 3 + 7 * edit, height // 3 + 5 * edit
                subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1",
                                "mousemove", str(x + 40), str(y + 20), "mousemove",
                                str(x + 80), str(y + 10), "mouseup", "1"], check=True)
                roundtrip()
            print("edits %d %.1f %.1f" % (args.edits, status_mib(pid, "VmRSS"),
                                          status_mib(pid, "VmHWM")))
            print("edits: %.2f MiB each" % ((status_mib(pid, "VmRSS") - before) / args.edits))
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as error:
        log.seek(0)
        tail = log.read().splitlines()[-5:]
        what = str(error) if isinstance(error, Failure) else "%s: %s" % (step, error)
        print("failed: %s%s" % (what, "".join("\n  | " + t for t in tail)), file=sys.stderr)
        sys.exit(1)
    finally:
        if pid is not None:
            subprocess.run(["kill", str(pid)])
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
