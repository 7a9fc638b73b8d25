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


class OwnerTest(nkharness.NkTestCase):

    def session(self, ini, tray_host=True):
        return self.start_on_desktop(ini=ini, tray_host=tray_host)

    @staticmethod
    def transient_for(s, window):
        out = s.x("xprop", "-id", str(window), "WM_TRANSIENT_FOR", check=False)
        m = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
        return int(m.group(1), 16) if m else None

    @staticmethod
    def main_window(s):
        # Found also while it is hidden: its id stays the same.
        return s.window(MAIN, visible=False)

    def open_from_tray_menu(self, s):
        s.open_tray_menu()
        s.key(*(["Down"] * TRAY_SETTINGS), "Return")
        return s.wait_until(lambda: s.shown(SETTINGS), what="the settings window")[0]

    def expect_owned_while_in_the_tray(self, s, main):
        settings = self.open_from_tray_menu(s)
        s.shot(settings, "settings-from-the-tray")
        self.assertEqual(self.transient_for(s, settings), main)
        # Opening the settings does not bring the main window back.
        self.assertNotIn(main, s.shown(MAIN))

        s.click(settings, *BUTTON4)
        s.wait_until(lambda: not s.shown(SETTINGS), what="the settings window to close")
        self.assertNotIn(main, s.shown(MAIN))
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
        s.wait_until(lambda: main not in s.shown(MAIN), timeout=15,
                     what="the start-up hide about a second after start")
        self.expect_owned_while_in_the_tray(s, main)

    def test_settings_window_is_owned_while_the_main_window_is_minimised_to_the_tray(self):
        s = self.session(MINUTES_MODE)
        main = s.window(MAIN)
        s.x("xdotool", "windowminimize", "--sync", str(main))
        s.wait_until(lambda: main not in s.shown(MAIN), what="the window to go to the tray")
        self.expect_owned_while_in_the_tray(s, main)

    def test_settings_window_goes_to_the_tray_and_comes_back_with_the_main_window(self):
        s = self.session(MINUTES_MODE)
        main = s.window(MAIN)
        s.open_menu(main, *MAIN_STATUS)
        s.key(*(["Down"] * CONTEXT_SETTINGS), "Return")
        settings = s.window(SETTINGS)
        s.x("xdotool", "windowminimize", "--sync", str(main))
        s.wait_until(lambda: not s.shown(MAIN) and not s.shown(SETTINGS),
                     what="both windows to leave the screen")
        icon = s.wait_until(s.tray_icon, what="the icon in the tray")
        s.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]),
            "click", "--repeat", "2", "--delay", "120", "1")
        s.wait_until(lambda: main in s.shown(MAIN), what="the main window back from the tray")
        s.wait_until(lambda: settings in s.shown(SETTINGS), what="the settings window back with it")
        self.assertEqual(s.wm_state(settings), "Normal")
        self.assertEqual(self.transient_for(s, settings), main)


if __name__ == "__main__":
    nkharness.main()
