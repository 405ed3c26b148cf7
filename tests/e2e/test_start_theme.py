"""The theme through the real binary: the program starts on an empty theme
of its own and reads the user's once the overlay is up, so the windows it
then opens must look exactly as they do when the user's theme is named in
the environment, which the program leaves alone from the start."""
import os
import subprocess
import unittest

import vxtest
from vxtest import Vellumix, wait_until, xdotool


def window_pixels(window):
    return subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                          check=True, stdout=subprocess.PIPE, timeout=20).stdout


class StartTheme(unittest.TestCase):
    def tearDown(self):
        xdotool("keyup", "shift", check=False)
        xdotool("mouseup", "1", check=False)

    def open_window(self, how, theme, chosen):
        """Starts the program with GTK_THEME=`theme` (None: unset) and the
        theme `chosen` in GTK's settings file (None: none) and opens its
        window `how`; its geometry and pixels once it has the focus."""
        home = vxtest.new_home()
        if chosen is not None:
            os.makedirs(os.path.join(home, ".config", "gtk-3.0"))
            with open(os.path.join(home, ".config", "gtk-3.0", "settings.ini"), "w") as f:
                f.write("[Settings]\ngtk-theme-name=%s\n" % chosen)
        vx = Vellumix(home=home, env={"GTK_THEME": theme})
        try:
            return self.look_of_window(vx, how)
        finally:
            # The next start must not find this one on the bus.
            vx.stop()

    def look_of_window(self, vx, how):
        width, height = (int(v) for v in xdotool("getdisplaygeometry").split())
        if how == "browse":
            xdotool("keydown", "shift")
            vx.start()
            window = vx.wait_for_window(name="^Vellumix$", timeout=15)
            xdotool("keyup", "shift")
        else:
            vx.start()
            wait_until(lambda: vxtest.focused_window() in vx.overlays(), timeout=15,
                       what="the overlay with the keyboard focus")
            xdotool("mousemove", 300, 200, "mousedown", 1, "mousemove", 450, 300,
                    "mousemove", 600, 400, "mouseup", 1)
            window = wait_until(lambda: not vx.overlays() and vx.windows() and vx.windows()[0],
                                timeout=15, what="the annotation window")
        xdotool("mousemove", 0, height - 1)  # no button under the pointer
        xdotool("windowactivate", "--sync", window)
        wait_until(lambda: vxtest.focused_window() == window, what="the focus")
        geometry = vxtest.window_geometry(window)
        # Two alike screenshots in a row: the window has settled.
        pixels = wait_until(lambda: (lambda a, b: a == b and a)(window_pixels(window),
                                                               window_pixels(window)),
                            what="a settled window")
        return geometry, pixels

    # How the window opens, and the theme in GTK's settings file.
    CASES = [("capture", None), ("browse", None), ("capture", "HighContrast")]

    def test_windows_look_as_under_the_users_theme(self):
        for how, chosen in self.CASES:
            with self.subTest(how=how, chosen=chosen):
                started = self.open_window(how, None, chosen)
                named = self.open_window(how, chosen or "Adwaita", None)
                self.assertEqual(started[0], named[0])
                self.assertTrue(started[1] == named[1], "the windows differ in their pixels")


if __name__ == "__main__":
    unittest.main()
