"""The portal backend against a stand-in portal (fake_portal.py): failed and
odd answers, an answer that never comes, and a Response forged by another
client on the bus."""
# session-options: --no-portal
import os
import subprocess
import sys
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

import vxwayland as wl  # noqa: E402
from vxtest import xdotool  # noqa: E402

FAKE_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")


def solid_png(path, rgb):
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, wl.OUTPUT_WIDTH,
                                  wl.OUTPUT_HEIGHT)
    pixbuf.fill((rgb[0] << 24) | (rgb[1] << 16) | (rgb[2] << 8) | 0xFF)
    pixbuf.savev(path, "png", [], [])
    return path


def uri(path):
    return "file://" + path


class FakePortalTest(unittest.TestCase):
    def setUp(self):
        self.dir = wl.scratch(self.id().rsplit(".", 1)[1])
        os.makedirs(self.dir, exist_ok=True)

    def portal(self, *args):
        proc = subprocess.Popen([sys.executable, FAKE_PORTAL] + list(args),
                                stdout=subprocess.PIPE, text=True)

        def stop():
            proc.terminate()
            proc.wait(timeout=5)
            proc.stdout.close()

        self.addCleanup(stop)
        self.assertEqual(proc.stdout.readline(), "ready\n")
        return proc

    def vellumix(self, env=None):
        vx = wl.WaylandVellumix(env=env).start()
        self.addCleanup(vx.close)
        return vx

    def test_failed_and_unusable_answers_end_the_capture_with_their_message(self):
        missing = os.path.join(self.dir, "missing.png")
        text = os.path.join(self.dir, "notes.png")
        with open(text, "w") as f:
            f.write("not a picture\n")
        cases = [
            (["code", "1"], ["Screenshot cancelled or failed (response=1)"]),
            (["code", "2"], ["Screenshot cancelled or failed (response=2)"]),
            (["no-uri"], ["No URI in response"]),
            (["uri", uri(missing)],
             ["Failed to open file: Error opening file %s: No such file or directory" % missing,
              "Failed to remove temporary screenshot: ", "Failed to load screenshot"]),
            (["uri", uri(text)], ["Failed to load pixbuf: ", "Failed to load screenshot"]),
            (["error"], ["Screenshot call failed: GDBus.Error:"
                         "org.freedesktop.portal.Error.NotAllowed: denied"]),
        ]
        for args, messages in cases:
            with self.subTest(portal=args[0], arg=args[1:]):
                portal = self.portal(*args)
                vx = self.vellumix()
                self.assertEqual(vx.wait_exit(), 0, "no window: the program ends")
                self.assertEqual(portal.stdout.readline().split()[0], "call")
                errors = vx.lines("stderr")
                for message in messages:
                    self.assertTrue([e for e in errors
                                     if e.startswith("PortalScreenCapture: " + message)],
                                    "%r in %r" % (message, errors))
                self.assertNotIn("Showing selection UI", vx.text())
                self.doCleanups()
        self.assertFalse(os.path.exists(text), "the portal's file goes even when unusable")

    def test_no_session_bus(self):
        vx = self.vellumix(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=%s/none" % self.dir})
        self.assertEqual(vx.wait_exit(), 0)
        self.assertTrue(vx.text("stderr").startswith(
            "PortalScreenCapture: Failed to connect to D-Bus: "), vx.text("stderr"))

    def test_the_request_path_and_a_uri_that_is_not_a_file(self):
        # Loaded through GIO from the program's own resources; nothing to delete.
        icon = "resource:///org/vellumix/Vellumix/icons/vx-tool-pen-symbolic.svg"
        portal = self.portal("uri", icon)
        vx = self.vellumix()
        vx.wait_for_selection_surface()
        _, sender, token = portal.stdout.readline().split()
        self.assertEqual(token, "vellumix_1")
        path = "/org/freedesktop/portal/desktop/request/%s/vellumix_1" % (
            sender[1:].replace(".", "_"))
        out = vx.text()
        self.assertIn("[Portal] Request path: %s\n" % path, out)
        self.assertIn("[Portal] Object path: %s\n" % path, out)
        self.assertIn("[Portal] Screenshot URI: %s\n" % icon, out)
        self.assertEqual(vx.text("stderr"), "")
        xdotool("key", "Return")
        vx.wait_for_annotation_window()

    def test_a_response_from_another_client_is_ignored(self):
        bait = solid_png(os.path.join(self.dir, "bait.png"), (255, 0, 0))
        real = solid_png(os.path.join(self.dir, "real.png"), (0, 0, 255))
        portal = self.portal("spoof", uri(bait), uri(real))
        vx = self.vellumix()
        vx.wait_for_selection_surface()
        portal.stdout.readline()
        spoofer = portal.stdout.readline().split()[1]
        self.assertTrue(os.path.exists(bait), "the planted file survives")
        self.assertNotIn(bait, vx.text())
        self.assertIn("[Portal] Screenshot URI: %s\n" % uri(real), vx.text())
        self.assertFalse(os.path.exists(real))
        self.assertIn("PortalScreenCapture: Ignoring a Response from %s that is not the "
                      "portal's\n" % spoofer, vx.text("stderr"))
        wl.wait_for_picture(lambda p: p.pixel(10, 10) == (0, 0, 255) and
                            p.pixel(wl.SCREEN_WIDTH - 1, wl.SCREEN_HEIGHT - 1) == (0, 0, 255),
                            what="the portal's picture on the surface")
        xdotool("key", "Escape")
        self.assertEqual(vx.wait_exit(), 0)

    def test_a_portal_that_never_answers_ends_the_capture(self):
        self.portal("silent")
        vx = self.vellumix()
        vx.wait_for_line(r"^\[Portal\] Waiting for Response signal\.\.\.$")
        self.assertEqual(vx.wait_exit(timeout=45), 0)
        self.assertEqual(vx.text("stderr"),
                         "PortalScreenCapture: No response from the portal within 30 s\n")


if __name__ == "__main__":
    unittest.main()
