#!/usr/bin/python3
"""The per-user install into a scratch prefix with spaces in its path: the
program folder, the launcher link, the menu entry (validated and naming the
executable by its quoted full path), the icons, and AppStream data that
appstreamcli accepts.

usage: test_install.py <build dir>
"""
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv[1]
DESKTOP = "share/applications/org.example.noktavel.desktop"
METAINFO = "share/metainfo/org.example.noktavel.metainfo.xml"


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="nk install ")
        cls.prefix = os.path.join(cls.tmp.name, "my home", ".local")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)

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
        self.assertFalse(os.path.exists(self.path("lib/noktavel/fass.ini")))  # made by the first save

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

    def test_icons_in_the_theme_folders(self):
        self.assertTrue(os.path.isfile(self.path("share/icons/hicolor/48x48/apps/noktavel.png")))
        self.assertTrue(os.path.isfile(self.path("share/icons/hicolor/scalable/apps/noktavel.svg")))

    def test_appstream_data_validates(self):
        subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", self.path(METAINFO)], check=True)

    def test_manifest_lists_the_link_and_the_entry_for_uninstall(self):
        with open(os.path.join(BUILD, "install_manifest.txt")) as f:
            listed = f.read().splitlines()
        for relative in ("bin/noktavel", DESKTOP, "lib/noktavel/noktavel"):
            self.assertIn(self.path(relative), listed)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
