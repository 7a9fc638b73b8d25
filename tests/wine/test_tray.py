"""The tray of the real noktavel.exe under Wine: its icon docks in an XEmbed
tray (trayer, with openbox as the window manager) and a double click on it
brings the window back, after a start in the tray and after a minimise."""

import time

import winharness

TITLE = "Ноктавель"
START_IN_TRAY = "[komp]\r\nedit=1\r\ndatatime=0\r\ntray=1\r\nform=0\r\nt2=1\r\n"


class TrayStories(winharness.WineTestCase):

    def double_click_icon_and_expect_window(self, s):
        icon = s.wait_until(s.tray_icon, timeout=30, what="the icon docked in the tray")
        # An icon just docked may not take the first clicks yet: one more try.
        for attempt in range(2):
            s.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]),
                "click", "--repeat", "2", "--delay", "120", "1")
            try:
                window = s.window(TITLE, timeout=10 + 20 * attempt)
                break
            except winharness.HarnessError:
                if attempt:
                    raise
        self.assertEqual(s.wm_state(window), "Normal")
        # The icon goes away with every restore.
        s.wait_until(lambda: s.tray_icon() is None, timeout=30, what="the icon to leave the tray")
        return window

    def test_the_icon_docks_and_a_double_click_brings_the_window_back(self):
        s = self.start(start_program=False, ini=START_IN_TRAY)
        s.start_window_manager()
        s.start_tray_host()
        self.assertIsNone(s.tray_icon(), "an icon in the tray before the program runs")
        s.start_program()
        # Shown, then hidden about a second after start (on a busy machine
        # before a search could see it), with the icon left to bring it back.
        s.wait_until(s.tray_icon, timeout=60, what="the icon docked in the tray")
        s.wait_until(lambda: not s.shown(TITLE), timeout=30, what="the start-up hide")
        time.sleep(3)
        self.assertEqual(s.shown(TITLE), [], "the window came back by itself")
        window = self.double_click_icon_and_expect_window(s)

        s.x("xdotool", "windowminimize", "--sync", str(window))
        s.wait_until(lambda: window not in s.shown(TITLE), timeout=30, what="the window to go to the tray")
        self.assertEqual(self.double_click_icon_and_expect_window(s), window)
        self.assertTrue(s.running())


if __name__ == "__main__":
    winharness.main()
