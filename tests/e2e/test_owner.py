"""The settings window's owner in the real program under Xvfb: it is transient
for the main window (WM_TRANSIENT_FOR), so a taskbar gives it no button of its
own, whether the main window is on screen or hidden in the tray; with the
main window in the tray it still opens, closes and leaves the main window
where it was; and, minimised with its owner into the tray, it comes back
with it."""

import re

import nkharness

MAIN = "Ноктавель"
SETTINGS = "Настройки"
MAIN_STATUS = (20, 112)        # Label1: no menu of its own, so the window's shows
CONTEXT_SETTINGS = 5           # "Настройки" in the main window's context menu
TRAY_SETTINGS = 3              # "Настройки" in the tray menu
BUTTON4 = (136 + 40, 407 + 16)  # "Отмена"
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
START_IN_TRAY = MINUTES_MODE + "tray=1\r\nform=0\r\nt2=1\r\n"
ICON_LINE = re.compile(r'"noktavel": \("noktavel" "noktavel"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


class OwnerTest(nkharness.NkTestCase):

    def session(self, ini, tray_host=True):
        s = self.start(ini=ini, start_program=False)
        s._spawn("openbox", ["openbox", "--sm-disable"], env=s._env())
        s.wait_until(lambda: "window id" in s.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                     what="the window manager")
        if tray_host:
            s._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right",
                                "--widthtype", "pixel", "--width", "100",
                                "--heighttype", "pixel", "--height", "30"], env=s._env())
            s.window("panel")
        s.start_program()
        return s

    @staticmethod
    def transient_for(s, window):
        out = s.x("xprop", "-id", str(window), "WM_TRANSIENT_FOR", check=False)
        m = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
        return int(m.group(1), 16) if m else None

    @staticmethod
    def shown(s, title):
        argv = ["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"]
        return [int(w) for w in s.x(*argv, check=False).split()]

    @staticmethod
    def main_window(s):
        # Found also while it is hidden: its id stays the same.
        return s.window(MAIN, visible=False)

    def tray_icon(self, s):
        px, py, pw, ph = s.geometry(s.window("panel"))
        for line in s.x("xwininfo", "-root", "-tree").splitlines():
            m = ICON_LINE.search(line)
            if m:
                width, height, x, y = (int(v) for v in m.groups())
                if width > 1 and px <= x < px + pw and py <= y < py + ph:
                    return x + width // 2, y + height // 2
        return None

    def open_from_tray_menu(self, s):
        icon = s.wait_until(lambda: self.tray_icon(s), what="the icon in the tray")
        before = s.mapped_windows()
        s.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]), "click", "3")
        s.wait_until(lambda: s.mapped_windows() - before, what="the tray menu")
        s.key(*(["Down"] * TRAY_SETTINGS), "Return")
        return s.wait_until(lambda: self.shown(s, SETTINGS), what="the settings window")[0]

    def expect_owned_while_in_the_tray(self, s, main):
        settings = self.open_from_tray_menu(s)
        s.shot(settings, "settings-from-the-tray")
        self.assertEqual(self.transient_for(s, settings), main)
        # Opening the settings does not bring the main window back.
        self.assertNotIn(main, self.shown(s, MAIN))

        s.click(settings, *BUTTON4)
        s.wait_until(lambda: not self.shown(s, SETTINGS), what="the settings window to close")
        self.assertNotIn(main, self.shown(s, MAIN))
        self.assertTrue(s.running())
        # And it opens again.
        settings = self.open_from_tray_menu(s)
        self.assertEqual(self.transient_for(s, settings), main)

    def test_settings_window_is_owned_by_the_shown_main_window(self):
        s = self.session(MINUTES_MODE, tray_host=False)
        main = s.window(MAIN)
        self.assertIsNone(self.transient_for(s, main))
        s.open_menu(main, *MAIN_STATUS)
        s.key(*(["Down"] * CONTEXT_SETTINGS), "Return")
        settings = s.window(SETTINGS)
        self.assertEqual(self.transient_for(s, settings), main)

    def test_settings_window_is_owned_while_the_main_window_is_hidden_at_start(self):
        s = self.session(START_IN_TRAY)
        main = self.main_window(s)
        s.wait_until(lambda: main not in self.shown(s, MAIN), timeout=15,
                     what="the start-up hide about a second after start")
        self.expect_owned_while_in_the_tray(s, main)

    def test_settings_window_is_owned_while_the_main_window_is_minimised_to_the_tray(self):
        s = self.session(MINUTES_MODE)
        main = s.window(MAIN)
        s.x("xdotool", "windowminimize", "--sync", str(main))
        s.wait_until(lambda: main not in self.shown(s, MAIN), what="the window to go to the tray")
        self.expect_owned_while_in_the_tray(s, main)

    def test_settings_window_goes_to_the_tray_and_comes_back_with_the_main_window(self):
        s = self.session(MINUTES_MODE)
        main = s.window(MAIN)
        s.open_menu(main, *MAIN_STATUS)
        s.key(*(["Down"] * CONTEXT_SETTINGS), "Return")
        settings = s.window(SETTINGS)
        s.x("xdotool", "windowminimize", "--sync", str(main))
        s.wait_until(lambda: not self.shown(s, MAIN) and not self.shown(s, SETTINGS),
                     what="both windows to leave the screen")
        icon = s.wait_until(lambda: self.tray_icon(s), what="the icon in the tray")
        s.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]),
            "click", "--repeat", "2", "--delay", "120", "1")
        s.wait_until(lambda: main in self.shown(s, MAIN), what="the main window back from the tray")
        s.wait_until(lambda: settings in self.shown(s, SETTINGS), what="the settings window back with it")
        self.assertEqual(self.wm_state(s, settings), "Normal")
        self.assertEqual(self.transient_for(s, settings), main)

    @staticmethod
    def wm_state(s, window):
        out = s.x("xprop", "-id", str(window), "WM_STATE", check=False)
        m = re.search(r"window state: (\w+)", out)
        return m.group(1) if m else "Withdrawn"


if __name__ == "__main__":
    nkharness.main()
