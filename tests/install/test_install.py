#!/usr/bin/python3
"""The per-user install into a scratch prefix with spaces in its path: the
program folder with its starter settings file (and a user's settings file
kept as it is), the launcher link, the menu entry (validated and naming the
executable by its quoted full path), the icons, AppStream data that
appstreamcli accepts, and the uninstall that removes every file and folder
the install made but the user's settings.

usage: test_install.py <build dir>
"""
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv[1]
SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SETTINGS = "lib/noktavel/fass.ini"
DESKTOP = "share/applications/org.example.noktavel.desktop"
METAINFO = "share/metainfo/org.example.noktavel.metainfo.xml"
# Every file the install writes but the starter settings file.
INSTALLED = ("lib/noktavel/noktavel", "lib/noktavel/libnoktavel-sound.so", "lib/noktavel/libnoktavel-http.so",
             "lib/noktavel/ba.mp3", "bin/noktavel", DESKTOP, METAINFO,
             "share/icons/hicolor/48x48/apps/noktavel.png", "share/icons/hicolor/scalable/apps/noktavel.svg")


def install(prefix):
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as f:
        return f.read()


STARTER = read(os.path.join(SOURCE, "resources", "fass.ini"))


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="nk install ")
        cls.prefix = os.path.join(cls.tmp.name, "my home", ".local")
        install(cls.prefix)
        # Other tests install again, each into a prefix of its own; this is the
        # manifest of the install the layout tests look at.
        with open(os.path.join(BUILD, "install_manifest.txt")) as f:
            cls.manifest = f.read().splitlines()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_program_folder_holds_the_executable_and_the_signal(self):
        exe = self.path("lib/noktavel/noktavel")
        self.assertTrue(os.access(exe, os.X_OK))
        self.assertGreater(os.path.getsize(self.path("lib/noktavel/ba.mp3")), 1000)
        for module in ("libnoktavel-sound.so", "libnoktavel-http.so"):
            self.assertTrue(os.path.isfile(self.path("lib/noktavel/" + module)), module)

    def test_a_new_program_folder_gets_the_starter_settings(self):
        # Without it the program would show no input at all.
        self.assertEqual(read(self.path(SETTINGS)), STARTER)
        self.assertTrue(STARTER.startswith(b"[size]\r\n"))
        self.assertIn(b"\r\n[komp]\r\nedit=1\r\ndatatime=0\r\n", STARTER)

    def test_a_settings_file_already_there_is_kept(self):
        elsewhere = os.path.join(self.tmp.name, "synced", "fass.ini")
        os.makedirs(os.path.dirname(elsewhere))
        with open(elsewhere, "wb") as f:
            f.write(b"[komp]\r\nedit=0\r\ndatatime=1\r\n")
        cases = {
            "the user's own file, byte for byte": b"\xef\xbb\xbf[time]\r\ncherez=25\r\n; mine\n[komp]\r\nedit=1",
            "an empty file": b"",
            "a link to a file elsewhere": elsewhere,
        }
        for name, content in cases.items():
            with self.subTest(name):
                prefix = os.path.join(self.tmp.name, name, ".local")
                settings = os.path.join(prefix, SETTINGS)
                os.makedirs(os.path.dirname(settings))
                if isinstance(content, bytes):
                    with open(settings, "wb") as f:
                        f.write(content)
                else:
                    os.symlink(content, settings)
                install(prefix)
                if isinstance(content, bytes):
                    self.assertFalse(os.path.islink(settings))
                    self.assertEqual(read(settings), content)
                else:
                    self.assertEqual(os.readlink(settings), content)
                    self.assertEqual(read(content), b"[komp]\r\nedit=0\r\ndatatime=1\r\n")
                self.assertTrue(os.access(os.path.join(prefix, "lib/noktavel/noktavel"), os.X_OK))

    def test_the_build_puts_the_starter_beside_the_built_program_only_where_none_is(self):
        built = os.path.join(BUILD, "fass.ini")
        kept = built + ".before-test"
        had = os.path.lexists(built)
        if had:
            os.rename(built, kept)  # a developer's own settings: put back below
        try:
            build = ["cmake", "--build", BUILD, "--target", "nk_starter_settings"]
            subprocess.run(build, check=True, stdout=subprocess.DEVNULL)
            self.assertEqual(read(built), STARTER)
            with open(built, "wb") as f:
                f.write(b"[komp]\r\nedit=0\r\n")
            subprocess.run(build, check=True, stdout=subprocess.DEVNULL)
            self.assertEqual(read(built), b"[komp]\r\nedit=0\r\n")
        finally:
            if had:
                os.replace(kept, built)
            elif os.path.lexists(built):
                os.remove(built)

    def test_uninstall_removes_every_file_and_folder_the_install_made(self):
        # name: what the prefix held before (folder: files in it), what the user
        # wrote into fass.ini (None: the starter stays untouched).
        other_entry = ("share/applications", "other.desktop")
        cases = {
            "a new prefix, the starter untouched": ({}, None),
            "a new prefix, settings the program saved": ({}, b"[size]\r\nleft=120\r\ntop=80\r\n"),
            "folders the user had, one empty and one with a file of another program": (
                {"bin": (), "share/applications": ("other.desktop",)}, None),
        }
        for name, (before, saved) in cases.items():
            with self.subTest(name):
                home = os.path.join(self.tmp.name, "uninstall " + name)
                prefix = os.path.join(home, ".local")
                os.makedirs(home)
                for folder, files in before.items():
                    os.makedirs(os.path.join(prefix, folder))
                    for file in files:
                        with open(os.path.join(prefix, folder, file), "w") as f:
                            f.write("[Desktop Entry]\n")
                had = {os.path.relpath(os.path.join(root, x), home) for root, dirs, files in os.walk(home)
                       for x in dirs + files}
                env = dict(os.environ, PREFIX=prefix, BUILD_DIR=os.path.abspath(BUILD))
                subprocess.run(["sh", os.path.join(SOURCE, "scripts", "install.sh"), "--no-build"], env=env,
                               check=True, stdout=subprocess.DEVNULL)
                with open(os.path.join(BUILD, "install_manifest.txt")) as f:
                    manifest = f.read().splitlines()
                # The manifest is the whole install but for the starter settings.
                written = {os.path.join(root, file) for root, dirs, files in os.walk(prefix) for file in files}
                self.assertEqual(set(manifest) | {os.path.join(prefix, SETTINGS)},
                                 written - {os.path.join(prefix, *other_entry)})
                for relative in INSTALLED:
                    self.assertIn(os.path.join(prefix, relative), manifest)
                settings = os.path.join(prefix, SETTINGS)
                if saved is not None:
                    with open(settings, "wb") as f:
                        f.write(saved)
                subprocess.run(["sh", os.path.join(SOURCE, "scripts", "uninstall.sh")], env=env,
                               check=True, stdout=subprocess.DEVNULL)
                for file in manifest:
                    self.assertFalse(os.path.lexists(file), file)
                left = {os.path.relpath(os.path.join(root, x), home) for root, dirs, files in os.walk(home)
                        for x in dirs + files}
                kept = set()
                if saved is not None:
                    self.assertEqual(read(settings), saved)
                    kept = {".local", ".local/lib", ".local/lib/noktavel", ".local/" + SETTINGS}
                self.assertEqual(left, had | kept)

    def test_launcher_links_to_the_executable_so_it_finds_its_folder(self):
        link = self.path("bin/noktavel")
        self.assertTrue(os.path.islink(link))
        self.assertEqual(os.path.realpath(link), os.path.realpath(self.path("lib/noktavel/noktavel")))

    def test_menu_entry_is_valid_and_names_the_executable(self):
        entry = self.path(DESKTOP)
        subprocess.run(["desktop-file-validate", entry], check=True)
        with open(entry, encoding="utf-8") as f:
            lines = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        self.assertEqual(shlex.split(lines["Exec"]), [self.path("lib/noktavel/noktavel")])
        self.assertEqual(lines["Icon"], "noktavel")

    def test_a_staged_install_writes_only_under_the_stage(self):
        # A packager installs into DESTDIR; the link and the menu entry still
        # name the executable where the package will put it.
        with tempfile.TemporaryDirectory(prefix="nk stage ") as stage:
            prefix = os.path.join(self.tmp.name, "staged prefix")
            env = dict(os.environ, DESTDIR=stage)
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], env=env, check=True,
                           stdout=subprocess.DEVNULL)
            self.assertFalse(os.path.exists(prefix))
            staged = stage + prefix
            exe = os.path.join(prefix, "lib/noktavel/noktavel")
            self.assertEqual(os.readlink(os.path.join(staged, "bin/noktavel")), exe)
            with open(os.path.join(staged, DESKTOP), encoding="utf-8") as f:
                lines = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
            self.assertEqual(shlex.split(lines["Exec"]), [exe])
            self.assertEqual(read(os.path.join(staged, SETTINGS)), STARTER)

    def test_icons_in_the_theme_folders(self):
        self.assertTrue(os.path.isfile(self.path("share/icons/hicolor/48x48/apps/noktavel.png")))
        self.assertTrue(os.path.isfile(self.path("share/icons/hicolor/scalable/apps/noktavel.svg")))

    def test_appstream_data_validates(self):
        subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", self.path(METAINFO)], check=True)

    def test_manifest_lists_the_link_and_the_entry_for_uninstall(self):
        self.assertEqual(sorted(self.manifest), sorted(self.path(relative) for relative in INSTALLED))
        # What the manifest lists, uninstalling removes: never the settings file.
        self.assertNotIn(self.path(SETTINGS), self.manifest)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
