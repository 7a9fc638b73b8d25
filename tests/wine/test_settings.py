"""The settings file and the autostart value of the real noktavel.exe under
Wine: leaving through «Выход» writes fass.ini beside the executable with CRLF
line ends, and "П" in the settings window sets and deletes the Run value."""

import os

import winharness

TITLE = "Ноктавель"
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
# Client points of the main window and the settings window (96 dpi layout).
STATUS = (20, 112)  # Label1: a right click there shows the window's context menu
MENU = ["Проверить обновления", "Отмена действия", "Обратная связь", "О программе", "Настройки", "Выход"]
CHECKBOX4 = (31, 191 + 17 + 16)          # "Автозапуск с Windows"
BUTTON_P = (8 + 149 + 8, 191 + 27 + 8)   # "П"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


def context_menu(s, item):
    s.open_menu(s.window(TITLE), *STATUS)
    s.key(*(["Down"] * (MENU.index(item) + 1)), "Return")


class SettingsStories(winharness.WineTestCase):

    def test_exit_writes_the_settings_file_beside_the_executable_with_crlf(self):
        # No file yet: the line ends are the program's own choice, not the file's.
        s = self.start_on_desktop()
        path = os.path.join(s.folder, "fass.ini")
        s.window(TITLE)
        self.assertFalse(os.path.exists(path))
        context_menu(s, "Выход")
        self.assertEqual(s.wait_exit(30), 0)
        with open(path, "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"), data)
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""), "a line end without CR")
        self.assertNotIn(b"\r", data.replace(b"\r\n", b""), "a CR without LF")
        keys = winharness.read_ini(s.folder)
        # The settings window was never touched: its boxes are off, the slider at 100.
        expected = {f"nastroyka/combo{n}": "0" for n in range(1, 9)}
        expected.update({"nastroyka/but4": "1", "zadacha/timer": "0", "komp/edit": "0",
                         "komp/datatime": "1", "komp/tray": "0", "komp/form": "1", "komp/t2": "0",
                         "komp/cvet": "100"})
        self.assertEqual({k: keys.get(k) for k in expected}, expected)
        self.assertIn("size/left", keys)
        # Beside the executable, and nowhere else: not in the working folder.
        self.assertFalse(os.path.exists(os.path.join(s.dir, "fass.ini")))

    def test_p_sets_and_deletes_the_run_value(self):
        s = self.start_on_desktop(ini=MINUTES_MODE)
        s.window(TITLE)
        query = ("reg", "query", RUN_KEY, "/v", "noktavel.exe")
        self.assertNotIn("noktavel.exe", s.wine(*query, check=False))
        context_menu(s, "Настройки")
        settings = s.window("Настройки")

        s.click(settings, *CHECKBOX4)
        s.click(settings, *BUTTON_P)
        listed = s.wait_until(lambda: "noktavel.exe" in s.wine(*query, check=False) and s.wine(*query),
                              timeout=30, what="the Run value")
        value = [line.split(None, 2) for line in listed.splitlines() if "noktavel.exe" in line]
        # The full path, in quotes so that a folder with blanks cannot start another program.
        self.assertEqual(value, [["noktavel.exe", "REG_SZ", '"' + s.windows_folder + '\\noktavel.exe"']])
        self.assertEqual(winharness.read_ini(s.folder)["nastroyka/combo4"], "1")

        s.click(settings, *CHECKBOX4)
        s.click(settings, *BUTTON_P)
        s.wait_until(lambda: "noktavel.exe" not in s.wine(*query, check=False), timeout=30,
                     what="the Run value to go")
        self.assertEqual(winharness.read_ini(s.folder)["nastroyka/combo4"], "0")
        self.assertTrue(s.running())


if __name__ == "__main__":
    winharness.main()
