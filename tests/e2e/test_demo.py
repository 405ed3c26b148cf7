"""tools/demo once, on the built binary, in its own private display: each
step's picture shows what that step did, and the saved file holds exactly the
annotated image the window showed, which is not the raw capture. A folder
given to it that holds other files is refused and left as it was."""
import glob
import os
import re
import subprocess
import tempfile
import unittest

import vxtest
from test_saved_images import NAME, png_rgb

STEPS = ["desktop", "selecting", "capture", "arrow", "rectangle", "mosaic", "saved", "browse"]


def crop(picture, x, y, width, height):
    full_width, _, data = picture
    return b"".join(data[((y + dy) * full_width + x) * 3:((y + dy) * full_width + x + width) * 3]
                    for dy in range(height))


def shows(picture, image):
    """Whether the whole image appears somewhere in the picture, unscaled."""
    full_width, _, data = picture
    width, height, pixels = image
    row = width * 3
    # Anchored on the image's most varied row: a plain one matches anywhere.
    anchor = max(range(height), key=lambda dy: len(set(pixels[dy * row:(dy + 1) * row])))
    start = 0
    while True:
        i = data.find(pixels[anchor * row:(anchor + 1) * row], start)
        if i < 0:
            return False
        start = i + 1
        top = i - anchor * full_width * 3
        if i % 3 == 0 and top >= 0 and all(
                data[top + dy * full_width * 3:top + dy * full_width * 3 + row] ==
                pixels[dy * row:(dy + 1) * row] for dy in range(height)):
            return True


class Demo(unittest.TestCase):
    def same(self, a, b, what):
        # Not assertEqual: its diff of two large pictures would take minutes.
        self.assertTrue(a == b, what)

    def differ(self, a, b, what):
        self.assertTrue(a != b, what)

    def test_the_steps_the_saved_image_and_browse_mode(self):
        output = tempfile.mkdtemp(prefix="demo-", dir=vxtest.SESSION_ROOT)
        demo = subprocess.run([os.path.join(vxtest.SOURCE_DIR, "tools", "demo"), "--output",
                               output, os.path.dirname(vxtest.BINARY)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=vxtest.scaled(120))
        self.assertEqual(demo.returncode, 0, demo.stdout)
        self.assertIn("this was a demo in a private virtual display", demo.stdout)
        self.assertIn(output, demo.stdout)
        x, y, w, h = (int(v) for v in
                      re.search(r"region (\d+),(\d+) (\d+)x(\d+)", demo.stdout).groups())

        pictures = {}
        for number, step in enumerate(STEPS, 1):
            path = os.path.join(output, "%02d-%s.png" % (number, step))
            self.assertTrue(os.path.isfile(path), "%s missing\n%s" % (path, demo.stdout))
            pictures[step] = png_rgb(path)
        saved = glob.glob(os.path.join(output, "Vellumix_*.png"))
        self.assertEqual(len(saved), 1, os.listdir(output))
        self.assertRegex(os.path.basename(saved[0]), NAME)
        image = png_rgb(saved[0])

        region = {step: crop(picture, x, y, w, h) for step, picture in pictures.items()}
        # The capture opens exactly over the region with exactly its pixels.
        self.same(region["capture"], region["desktop"], "the capture is not the region")
        self.differ(pictures["capture"], pictures["desktop"], "no window on screen")
        self.differ(region["selecting"], region["desktop"], "no selection on the surface")
        # Each tool changed the image, and saving did not.
        for before, after in (("capture", "arrow"), ("arrow", "rectangle"),
                              ("rectangle", "mosaic")):
            self.differ(region[after], region[before], "no %s on the image" % after)
        self.same(region["saved"], region["mosaic"], "saving changed the shown image")
        # The file is the annotated image as shown, not the raw capture.
        self.assertEqual(image[:2], (w, h))
        self.same(image[2], region["saved"], "the file is not the image the window showed")
        self.differ(image[2], region["desktop"], "the file holds the raw capture")
        # Browse mode opens on it.
        self.assertTrue(shows(pictures["browse"], image), "browse mode does not show the file")

    def test_a_folder_with_other_files_is_left_alone(self):
        output = tempfile.mkdtemp(prefix="demo-", dir=vxtest.SESSION_ROOT)
        for name in ("holiday.png", "01-desktop.png"):
            with open(os.path.join(output, name), "w") as f:
                f.write("mine")
        demo = subprocess.run([os.path.join(vxtest.SOURCE_DIR, "tools", "demo"), "--output",
                               output, os.path.dirname(vxtest.BINARY)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=vxtest.scaled(60))
        self.assertNotEqual(demo.returncode, 0, demo.stdout)
        self.assertEqual(sorted(os.listdir(output)), ["01-desktop.png", "holiday.png"])


if __name__ == "__main__":
    unittest.main()
