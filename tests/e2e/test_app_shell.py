"""The application shell against the real binary: the backend choice the
factory reports for each session type, and the interface language."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import vxtest

FACTORY = "ScreenCaptureFactory: "
NO_BACKEND = "Vellumix: Failed to create capture backend\n"


def factory_lines(app, stream):
    return [line for line in app.lines(stream) if line.startswith(FACTORY)]


class BackendChoice(unittest.TestCase):
    # The session runs GDK on X11, so only the exact "wayland" picks the portal.
    CASES = [
        ("wayland", "Wayland", "Using Portal backend"),
        ("x11", "X11", "Using X11 backend"),
        ("Wayland", "X11", "Using X11 backend"),  # not recognised: GDK decides
        (None, "X11", "Using X11 backend"),
    ]

    def test_session_type_decides_the_backend(self):
        for session_type, detected, using in self.CASES:
            with self.subTest(XDG_SESSION_TYPE=session_type):
                app = vxtest.Vellumix(env={"XDG_SESSION_TYPE": session_type})
                with app:
                    app.wait_for_line("^" + re.escape(FACTORY + using) + "$")
                    # The capture itself may still be on screen; only the
                    # choice matters here.
                app.stop()
                app.wait_output()
                self.assertEqual(factory_lines(app, "stdout"),
                                 [FACTORY + "Detected display server: " + detected + "\n",
                                  FACTORY + using + "\n"])
                self.assertEqual(factory_lines(app, "stderr"), [])
                self.assertNotIn(NO_BACKEND, app.lines("stderr"))


def glib_translation(message, language):
    """GLib's own translation of `message`, as gettext(1) finds it."""
    env = dict(os.environ, LANG="C.UTF-8", LANGUAGE=language)
    return subprocess.run(["gettext", "-d", "glib20", message], env=env, check=True,
                          stdout=subprocess.PIPE, text=True).stdout


def home_with_ui_language(value):
    """A home whose settings file, written by the program itself, has
    `UI/language` = value."""
    home = vxtest.new_home()
    first = vxtest.Vellumix(home=home, args=["--help"]).start()
    first.wait_exit()
    path = vxtest.settings_path(home)
    with open(path) as f:
        text = f.read()
    if "\n[UI]\nlanguage=system\n" not in text:
        raise AssertionError("no UI/language in the first settings file:\n" + text)
    with open(path, "w") as f:
        f.write(text.replace("\n[UI]\nlanguage=system\n", "\n[UI]\nlanguage=%s\n" % value))
    return home


def built_catalogue():
    mo = os.path.join(vxtest.BINARY_DIR, "ja", "LC_MESSAGES", "Vellumix.mo")
    if not os.path.isfile(mo):
        raise AssertionError(mo + " was not built")
    return mo


def working_folder(languages):
    """A folder laid out like the source root after a build, with the built
    Japanese catalogue standing in for each of `languages`."""
    work = tempfile.mkdtemp(prefix="work-", dir=vxtest.SESSION_ROOT)
    for lang in languages:
        folder = os.path.join(work, "build", lang, "LC_MESSAGES")
        os.makedirs(folder)
        shutil.copy(built_catalogue(), folder)
    return work


class InterfaceLanguage(unittest.TestCase):
    # gettext honours "LANGUAGE" only outside the plain C locale.
    ENV = {"LANG": "C.UTF-8", "LANGUAGE": "fr"}

    def test_setting_decides_language_of_the_help_text(self):
        # GLib translates its --help text by "LANGUAGE", so the text shows
        # which value the process ended up with; the caller passes "fr".
        # GLib may also hold back its translations for a language the program
        # itself lacks, hence a catalogue of ours for both.
        work = working_folder(["ja", "fr"])
        japanese, french = glib_translation("Usage:", "ja"), glib_translation("Usage:", "fr")
        self.assertNotIn("Usage:", japanese + french,
                         "GLib's Japanese and French catalogues are missing (libglib2.0-data)")
        cases = [
            ("ja", japanese),
            ("system", french),
            ("", french),
            ("System", "Usage:"),  # not the keyword: passed on, and no catalogue matches it
        ]
        for value, expected in cases:
            with self.subTest(ui_language=value):
                app = vxtest.Vellumix(home=home_with_ui_language(value), cwd=work,
                                      args=["--help"], env=self.ENV).start()
                self.assertEqual(app.wait_exit(), 0, app.text("stderr"))
                app.wait_output()
                self.assertTrue(app.text().startswith(expected), app.text())

    def test_catalogue_beside_the_working_folder_only_for_the_built_binary(self):
        work = working_folder(["ja"])
        beside = os.path.join(work, "build", "ja", "LC_MESSAGES", "Vellumix.mo")
        # A copy outside the build folder stands for an installed program; the
        # installed folder has no catalogue of ours, so it must find none.
        installed = os.path.join(tempfile.mkdtemp(prefix="bin-", dir=vxtest.SESSION_ROOT),
                                 "vellumix")
        shutil.copy(vxtest.BINARY, installed)
        for binary, expected in ((vxtest.BINARY, {beside}), (installed, set())):
            with self.subTest(binary=binary):
                self.assertEqual(catalogues_in_use(binary, work, self.ENV), expected)


def catalogues_in_use(binary, work, env):
    """The catalogues of ours that `binary`, started in browse mode from the
    working folder `work` with "ja" as its interface language, maps."""
    # Shift held: the browse window builds its labels through gettext, which
    # maps the catalogue it found into the process before the window shows.
    app = vxtest.Vellumix(home=home_with_ui_language("ja"), cwd=work, env=env, binary=binary)
    vxtest.xdotool("keydown", "shift")
    try:
        app.start()
        vxtest.wait_until(lambda: own_windows(app.proc.pid), what="the browse window")
    finally:
        vxtest.xdotool("keyup", "shift")
    try:
        if app.text() != "":
            raise AssertionError("capture mode started instead of browse mode:\n" + app.text())
        with open("/proc/%d/maps" % app.proc.pid) as f:
            return {line.split()[-1] for line in f if line.rstrip().endswith("/Vellumix.mo")}
    finally:
        app.stop()


def own_windows(pid):
    # Only --pid: xdotool joins conditions with "or", so adding --name would
    # match every window.
    out = vxtest.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).stdout
    return [int(w) for w in out.split()]


if __name__ == "__main__":
    unittest.main()
