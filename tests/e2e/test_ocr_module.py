"""The recognition module as installed: `cmake --install` of the build into a
fresh prefix, then recognition in the installed program (which lies outside
the build tree and so must find the module under the prefix's library
folder); and the same installation without its module, where the OCR command
says so in a dialog and the program goes on."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import vxtest
from test_ocr_and_settings import (LINE, clipboard, live_windows, screen_size,
                                   start_text_window, window_geometry)
from vxtest import Vellumix, run, wait_until, xdotool


class InstalledRecognition(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="prefix-", dir=vxtest.SESSION_ROOT)
        self.addCleanup(shutil.rmtree, self.prefix, True)
        run("cmake", "--install", vxtest.BINARY_DIR, "--prefix", self.prefix, timeout=120)

    def module_folders(self):
        return glob.glob(os.path.join(self.prefix, "lib*", "**", "vellumix"), recursive=True)

    def start_on_text(self):
        """The installed program with an annotation window over rendered text."""
        text, (x, y, w, h) = start_text_window()
        vx = Vellumix(binary=os.path.join(self.prefix, "bin", "vellumix")).start()
        self.addCleanup(vx.stop)
        screen = screen_size()
        wait_until(lambda: [w for w, g in live_windows(vx.windows()) if g[2:] == screen],
                   what="the overlay")
        xdotool("mousemove", x + 2, y + 2, "sleep", 0.05, "mousedown", 1, "sleep", 0.05,
                "mousemove", x + w // 2, y + h // 2, "sleep", 0.05,
                "mousemove", x + w - 2, y + h - 2, "sleep", 0.05, "mouseup", 1)
        window = wait_until(
            lambda: [w for w, g in live_windows(vx.windows(name="^Vellumix$"))
                     if g[2:] != screen],
            what="the annotation window")[0]
        text.terminate()
        text.wait(timeout=5)
        text.stdout.close()
        xdotool("windowactivate", "--sync", window)
        return vx, window

    def test_installed_program_recognises_and_copies(self):
        folders = self.module_folders()
        self.assertEqual(len(folders), 1, folders)
        self.assertEqual(len(glob.glob(os.path.join(folders[0], "*vellumix-ocr*"))), 1)
        vx, _ = self.start_on_text()
        subprocess.run(["xclip", "-selection", "clipboard"], input="before", text=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        wait_until(lambda: clipboard() == "before", what="the clipboard to hold the old text")
        xdotool("key", "ctrl+o")
        result = wait_until(lambda: vx.windows(name="^OCR Result$"), timeout=30,
                            what="the OCR Result dialog")[0]
        x, y, w, h = window_geometry(result)
        # Copy is the left one of the two buttons at the bottom right.
        xdotool("mousemove", x + w - 155, y + h - 23, "sleep", 0.05, "click", 1)
        wait_until(lambda: not vx.windows(name="^OCR Result$"), what="the dialog to close")
        self.assertEqual(clipboard(), LINE + "\n")

    def test_without_its_module_recognition_reports_and_the_program_goes_on(self):
        for folder in self.module_folders():
            shutil.rmtree(folder)
        vx, window = self.start_on_text()
        before = set(vx.windows())
        xdotool("key", "ctrl+o")
        line = vx.wait_for_line("^Vellumix: Text recognition is not available: ", "stderr",
                                timeout=30)
        self.assertIn("vellumix-ocr", line)
        dialog = wait_until(lambda: set(vx.windows()) - before, what="the error dialog").pop()
        self.assertFalse(vx.windows(name="^OCR Result$"))
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "Return")
        wait_until(lambda: not vxtest.window_exists(dialog) or dialog not in vx.windows(),
                   what="the dialog to close")
        # The window still answers: Ctrl+O again brings the dialog back.
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "ctrl+o")
        wait_until(lambda: set(vx.windows()) - before, what="the error dialog again")
        self.assertTrue(vx.running())


if __name__ == "__main__":
    unittest.main()
