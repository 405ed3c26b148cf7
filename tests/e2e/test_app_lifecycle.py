"""The real binary through the loss of its session bus and of its X server, and
a second start while one of its modal dialogs is open."""
import os
import signal
import subprocess
import tempfile
import unittest

import vxtest
from vxtest import run, screen_size, wait_until, xdotool

FACTORY_X11 = r"^ScreenCaptureFactory: Using X11 backend$"
BUS_LOST = "Vellumix: lost the session bus"
DISPLAY_LOST = "Vellumix: display connection lost\n"
PRESENTED = "[INFO] A dialog is open; presenting it instead of starting a capture\n"


def process_windows(pid, name=None):
    return vxtest.find_windows(pid=pid, name=name)


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.screen = screen_size()

    def start(self, **kwargs):
        vx = vxtest.Vellumix(**kwargs).start()
        self.addCleanup(vx.stop)
        return vx

    def overlays(self, vx):
        return [w for w, g in vxtest.live_windows(process_windows(vx.proc.pid))
                if g[2:] == self.screen]

    def annotation_windows(self, vx):
        # The name matches the overlay too (the search ignores case), which
        # can go between the search and the size query.
        return [w for w, g in vxtest.live_windows(process_windows(vx.proc.pid, "^Vellumix$"))
                if g[2:] != self.screen]

    def capture(self, vx, x0=200, y0=200, x1=500, y1=400):
        """Drags out a region on the overlay; waits for the annotation window."""
        wait_until(lambda: self.overlays(vx), what="the overlay")
        xdotool("mousemove", x0, y0, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "sleep", 0.05,
                "mousemove", x1, y1, "sleep", 0.05, "mouseup", 1)
        wait_until(lambda: self.annotation_windows(vx) and not self.overlays(vx),
                   what="an annotation window in place of the overlay")
        return self.annotation_windows(vx)[0]

    def test_losing_the_session_bus_keeps_the_program_running(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        self.addCleanup(bus.stdout.close)
        self.addCleanup(lambda: bus.poll() is None and bus.kill())
        address = bus.stdout.readline().strip()
        vx = self.start(env={"DBUS_SESSION_BUS_ADDRESS": address})
        vx.wait_for_line(FACTORY_X11)
        wait_until(lambda: self.overlays(vx), what="the overlay")

        bus.send_signal(signal.SIGKILL)
        bus.wait()
        vx.wait_for_line("^" + BUS_LOST, stream="stderr")
        # Still answers: the capture goes on into an annotation window.
        window = self.capture(vx)
        self.assertTrue(vx.running())
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(), 0)
        vx.wait_output()
        self.assertEqual(vx.text("stderr").count(BUS_LOST), 1, vx.text("stderr"))

    def test_losing_the_x_server_is_said_before_the_end(self):
        # An X server of its own, so that killing it leaves the session alone.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "800x600x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: xvfb.poll() is None and xvfb.kill())
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = ":" + f.readline().strip()
        vx = self.start(env={"DISPLAY": display})
        vx.wait_for_line(FACTORY_X11)
        env = dict(os.environ, DISPLAY=display)
        wait_until(lambda: run("xdotool", "search", "--onlyvisible", "--pid", str(vx.proc.pid),
                               "--name", "", env=env, check=False).stdout.strip(),
                   what="the overlay on the private display")

        xvfb.send_signal(signal.SIGKILL)
        xvfb.wait()
        self.assertNotEqual(vx.wait_exit(), 0)
        vx.wait_output()
        stderr = vx.lines("stderr")
        self.assertIn(DISPLAY_LOST, stderr)
        self.assertEqual(stderr[0], DISPLAY_LOST, "said first:\n" + "".join(stderr))

    def test_a_second_start_presents_the_open_dialog_instead_of_capturing(self):
        vx = self.start()
        window = self.capture(vx)
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "t")  # the text tool
        xdotool("mousemove", 350, 300, "click", 1)
        dialog = wait_until(lambda: process_windows(vx.proc.pid, "^Text$"),
                            what="the text dialog")[0]
        xdotool("type", "--delay", "20", "kept")

        second = vxtest.Vellumix(home=vx.home).start()
        self.assertEqual(second.wait_exit(), 0)
        # Handled either way: the dialog presented, or (wrongly) a new overlay.
        wait_until(lambda: PRESENTED in vx.text() or self.overlays(vx),
                   what="the first process to handle the second start")
        self.assertEqual(self.overlays(vx), [])
        self.assertEqual(process_windows(vx.proc.pid, "^Text$"), [dialog])
        self.assertNotIn("Using X11 backend\n", vx.text().split(PRESENTED)[1])
        # The dialog still takes the keys and its text: Return commits it.
        xdotool("key", "Return")
        wait_until(lambda: not process_windows(vx.proc.pid, "^Text$"),
                   what="the dialog to close")
        self.assertTrue(vx.running())
        self.assertEqual(self.overlays(vx), [])


if __name__ == "__main__":
    unittest.main()
