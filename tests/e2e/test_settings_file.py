"""The settings file as the real program writes and survives it at start-up."""
import os
import random
import shutil
import stat
import subprocess
import tempfile
import threading
import unittest

import vxtest

FACTORY_LINE = r"ScreenCaptureFactory: Detected display server"

# (group, key, default) in the order the program writes them.
DEFAULTS = [
    ("General", "delay_ms", "120"),
    ("General", "save_directory", None),  # home + /Pictures/Vellumix
    ("OCR", "language", "eng+jpn+chi_sim+kor"),
    ("UI", "language", "system"),
    ("UI", "toolbars_visible", "true"),
    ("Drawing", "line_width", "8"),
    ("Drawing", "shadow_enabled", "true"),
    ("Drawing", "outline_enabled", "true"),
    ("Drawing", "shadow_offset", "3"),
    ("Drawing", "shadow_color_r", "0"),
    ("Drawing", "shadow_color_g", "0"),
    ("Drawing", "shadow_color_b", "0"),
    ("Drawing", "shadow_color_a", "0.5"),
    ("Drawing", "outline_width", "2"),
    ("Drawing", "outline_color_r", "1"),
    ("Drawing", "outline_color_g", "1"),
    ("Drawing", "outline_color_b", "1"),
    ("Drawing", "outline_color_a", "1"),
    ("Drawing", "pen_color_r", "1"),
    ("Drawing", "pen_color_g", "0"),
    ("Drawing", "pen_color_b", "0"),
    ("Drawing", "pen_color_a", "1"),
    ("Capture", "window_margin_top", "0"),
    ("Capture", "window_margin_bottom", "0"),
    ("Capture", "window_margin_left", "0"),
    ("Capture", "window_margin_right", "0"),
    ("Text", "font_name", "Sans"),
    ("Text", "font_size", "24"),
    ("Effects", "mosaic_block_size", "10"),
    ("Effects", "blur_strength", "3"),
    ("Effects", "blur_radius", "5"),
    ("Behavior", "auto_save_on_close", "false"),
    ("Behavior", "auto_copy_on_close", "false"),
    ("Behavior", "confirm_unsaved_edits", "false"),
]


def defaults_text(home):
    groups = []
    for group, key, value in DEFAULTS:
        if value is None:
            value = home + "/Pictures/Vellumix"
        if not groups or groups[-1][0] != group:
            groups.append((group, []))
        groups[-1][1].append("%s=%s\n" % (key, value))
    return "\n".join("[%s]\n%s" % (group, "".join(lines)) for group, lines in groups)


def parse_keys(text):
    """(group, key) pairs in file order, as a plain reader of the format sees them."""
    keys, group = [], None
    for line in text.splitlines():
        if line.startswith("["):
            group = line.strip("[]")
        elif "=" in line:
            keys.append((group, line.split("=", 1)[0]))
    return keys


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


def start_and_settle(app, wait_for_file=True):
    """Starts the program, waits until start-up is over, and stops it again."""
    with app:
        app.wait_for_line(FACTORY_LINE, timeout=30)
        if wait_for_file:
            vxtest.wait_until(lambda: os.path.isfile(vxtest.settings_path(app.home)),
                              what="the settings file")
    return app


def settled_stderr(app):
    # The output pumps may still be reading after the process has gone.
    app.wait_output()
    return app.text("stderr")


class UnprivilegedVellumix(vxtest.Vellumix):
    """Runs the program as the unprivileged user 65534 with a session bus of its own
    (the test session's bus only admits its owner)."""

    PREFIX = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              "dbus-run-session", "--"]

    def start(self):
        self.proc = subprocess.Popen(self.PREFIX + [vxtest.BINARY] + self.args, env=self.env,
                                     cwd=self.cwd, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self._readers = [threading.Thread(target=self._pump, args=(name, getattr(self.proc, name)),
                                          daemon=True) for name in ("stdout", "stderr")]
        for reader in self._readers:
            reader.start()
        return self

    def stop(self):
        # dbus-run-session does not pass the signal on, so end its children first.
        if self.running():
            path = "/proc/%d/task/%d/children" % (self.proc.pid, self.proc.pid)
            try:
                children = [int(p) for p in read(path).split()]
            except OSError:
                children = []
            for pid in children:
                try:
                    os.kill(pid, 15)
                except ProcessLookupError:
                    pass
        super().stop()


class FirstStart(unittest.TestCase):
    def test_empty_home_gets_every_key_in_order_with_defaults_and_the_save_folder(self):
        app = start_and_settle(vxtest.Vellumix())
        text = read(vxtest.settings_path(app.home))
        self.assertEqual(parse_keys(text), [(g, k) for g, k, _ in DEFAULTS])
        self.assertEqual(len(set(g for g, _, _ in DEFAULTS)), 8)
        self.assertEqual(text, defaults_text(app.home))
        self.assertTrue(os.path.isdir(os.path.join(app.home, "Pictures", "Vellumix")))
        self.assertNotIn("Failed", settled_stderr(app))

    def test_save_folder_is_created_even_when_the_file_names_another(self):
        home = vxtest.new_home()
        text = "[General]\nsave_directory=%s/elsewhere\n" % home
        write(vxtest.settings_path(home), text)
        start_and_settle(vxtest.Vellumix(home=home))
        self.assertTrue(os.path.isdir(os.path.join(home, "Pictures", "Vellumix")))
        self.assertFalse(os.path.exists(os.path.join(home, "elsewhere")))
        self.assertEqual(read(vxtest.settings_path(home)), text)


class BadSettingsFiles(unittest.TestCase):
    def test_files_that_are_not_key_files_are_moved_aside_then_replaced(self):
        cases = [
            ("unparsable text", "this is not a key file\n[General\ndelay_ms=5\n"),
            ("random bytes", random_bytes(64 * 1024, 1)),
            ("several megabytes of random bytes", random_bytes(8 * 1024 * 1024, 2)),
        ]
        for name, content in cases:
            with self.subTest(name):
                home = vxtest.new_home()
                path = vxtest.settings_path(home)
                write(path, content)
                write(path + ".bad", "an older bad file\n")
                app = start_and_settle(vxtest.Vellumix(home=home))
                self.assertEqual(read(path, "rb"), defaults_text(home).encode())
                self.assertEqual(read(path + ".bad", "rb"),
                                 content.encode() if isinstance(content, str) else content)
                app.wait_for_line(r"WARNING \*\*: .*The settings file %s does not parse .*; "
                                  r"moved it aside to %s\.bad$" % (path, path), stream="stderr")

    def test_readable_key_files_are_left_as_they_are(self):
        padding = "".join("key%d=value %d\n" % (i, i) for i in range(300000))
        cases = [
            ("values of the wrong type",
             "[General]\ndelay_ms=abc\n[Drawing]\nline_width=abc\nshadow_enabled=maybe\n"
             "[Effects]\nblur_radius=2.5\n[UI]\nlanguage=\n"),
            ("several megabytes", "[General]\ndelay_ms=200\n[Padding]\n" + padding),
            ("empty file", ""),
        ]
        for name, content in cases:
            with self.subTest(name):
                home = vxtest.new_home()
                path = vxtest.settings_path(home)
                write(path, content)
                app = start_and_settle(vxtest.Vellumix(home=home))
                self.assertEqual(read(path), content)
                self.assertNotIn("Failed", settled_stderr(app))

    def test_configuration_folder_that_is_a_plain_file(self):
        home = vxtest.new_home()
        folder = os.path.join(home, ".config", "vellumix")
        write(folder, "not a folder\n")
        app = start_and_settle(vxtest.Vellumix(home=home), wait_for_file=False)
        app.wait_for_line(r"WARNING \*\*: .*Failed to create the settings directory: "
                          + folder + ": Not a directory$", stream="stderr")
        self.assertEqual(read(folder), "not a folder\n")

    def test_settings_path_that_is_no_regular_file_is_reported_and_kept(self):
        for name, make, kind in [("folder", os.makedirs, os.path.isdir),
                                 ("fifo", os.mkfifo, lambda p: stat.S_ISFIFO(os.stat(p).st_mode))]:
            with self.subTest(name):
                home = vxtest.new_home()
                path = vxtest.settings_path(home)
                os.makedirs(os.path.dirname(path))
                make(path)
                app = start_and_settle(vxtest.Vellumix(home=home), wait_for_file=False)
                app.wait_for_line(r"WARNING \*\*: .*Cannot read the settings file %s: "
                                  % path, stream="stderr")
                self.assertTrue(kind(path))

    def test_save_folder_that_cannot_be_created(self):
        home = vxtest.new_home()
        write(os.path.join(home, "Pictures"), "a file\n")
        app = start_and_settle(vxtest.Vellumix(home=home))
        app.wait_for_line(r"WARNING \*\*: .*Failed to create the default save directory: "
                          + home + "/Pictures/Vellumix: Not a directory$", stream="stderr")
        self.assertEqual(read(vxtest.settings_path(home)), defaults_text(home))


class UnwritableSettingsFile(unittest.TestCase):
    """A damaged settings file in a configuration folder the user may not write to."""

    def setUp(self):
        # The session's own area is closed to other users, so this home lives in /tmp.
        self.home = tempfile.mkdtemp(prefix="vx-settings-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.path = vxtest.settings_path(self.home)
        write(self.path, "damaged\n")

    def test_damaged_file_that_cannot_be_replaced_is_kept_and_reported(self):
        if os.geteuid() == 0:
            # Permission bits do not stop root: run the program as another user who
            # owns the home folder but not the configuration folder in it.
            os.chown(self.home, 65534, 65534)
            os.chmod(self.home, 0o755)
            env = {"XDG_RUNTIME_DIR": None, "DBUS_SESSION_BUS_ADDRESS": None,
                   "XDG_CONFIG_HOME": None, "XDG_DATA_HOME": None, "XDG_CACHE_HOME": None}
            app = UnprivilegedVellumix(home=self.home, env=env)
        else:
            os.chmod(os.path.dirname(self.path), 0o555)
            self.addCleanup(os.chmod, os.path.dirname(self.path), 0o755)
            app = vxtest.Vellumix(home=self.home)
        start_and_settle(app, wait_for_file=False)
        app.wait_for_line(r"WARNING \*\*: .*The settings file .* does not parse .* cannot be "
                          r"moved aside to .*\.bad: Permission denied", stream="stderr")
        self.assertEqual(read(self.path), "damaged\n")
        self.assertTrue(os.path.isdir(os.path.join(self.home, "Pictures", "Vellumix")))


if __name__ == "__main__":
    unittest.main()
