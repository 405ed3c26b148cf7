"""A capture on a scale-2 output beside a scale-1 one: the window that shows
it must show one image pixel per device pixel at 100 % on the scaled output,
whatever output it was built for."""
# session-options: --outputs 2
import unittest

import vxwayland as wl
from vxtest import run, wait_until

GREEN = bytes((0, 255, 0))


def second_output():
    """The second output's device pixels, as sway composes them."""
    path = wl.scratch("second.png")
    run("grim", "-o", "X11-2", path)
    return wl.Picture(path)


class MixedScaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        wl.swaymsg("output", "X11-2", "scale", "2")
        wait_until(lambda: [o for o in wl.swaymsg("-t", "get_outputs")
                            if o["name"] == "X11-2" and o["scale"] == 2.0],
                   what="the second output at scale 2")
        wl.swaymsg("output", "X11-1", "bg", "#ff0000", "solid_color")
        wl.swaymsg("output", "X11-2", "bg", "#00ff00", "solid_color")

    def test_a_capture_on_the_scaled_output_is_shown_pixel_for_pixel(self):
        # sway opens new windows on the output that has the focus.
        wl.swaymsg("focus", "output", "X11-2")
        vx = wl.WaylandVellumix().start()
        self.addCleanup(vx.close)
        vx.wait_for_selection_surface()
        # 200 x 100 device pixels of the plain green second output.
        wl.drag(wl.OUTPUT_WIDTH + 120, 100, wl.OUTPUT_WIDTH + 320, 200)
        vx.wait_for_line(r"^\[Portal\] Selection finished: \d+,\d+ 200x100$")
        vx.wait_for_annotation_window()
        wait_until(lambda: [v for v in wl.views(vx.proc.pid)
                            if v["rect"]["x"] >= wl.OUTPUT_WIDTH and v.get("visible")],
                   what="the window on the second output")

        def one_to_one(picture):
            # The image is all there is of green once the window covers the
            # output: a block of its size, and none wider or taller.
            return (picture.find([GREEN * 200] * 100) and not picture.find([GREEN * 201])
                    and not picture.find([GREEN * 20] * 101))

        # Under the nested compositor the window can take half a minute to
        # show its frames at the new scale (a third of the runs on two
        # cores): a long deadline.
        wait_until(lambda: one_to_one(second_output()), timeout=90,
                   what="the 200 x 100 capture shown at 200 x 100 device pixels")


if __name__ == "__main__":
    unittest.main()
