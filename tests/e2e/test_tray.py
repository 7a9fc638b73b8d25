"""The XEmbed tray with the real program under Xvfb: minimise to a real tray
host (trayer, with openbox as the window manager that minimises), restore by a
double click on the icon with the left or the middle button, not by a single
click; and, with no tray host at all, the window that must stay reachable."""

import time

import nkharness

TITLE = "Ноктавель"
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
START_IN_TRAY = "[komp]\r\nedit=1\r\ndatatime=0\r\ntray=1\r\nform=0\r\nt2=1\r\n"


class TrayTest(nkharness.NkTestCase):

    def session(self, ini, tray_host):
        return self.start_on_desktop(ini=ini, tray_host=tray_host)

    def double_click_icon_and_expect_window(self, s, window, button=1):
        icon = s.wait_until(s.tray_icon, what="the icon in the tray")
        s.shot(s.window("panel"), "tray")
        s.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]),
            "click", "--repeat", "2", "--delay", "120", str(button))
        s.wait_until(lambda: window in s.shown(TITLE), what="the window back from the tray")
        self.assertEqual(s.wm_state(window), "Normal")
        # The icon goes away with every restore.
        s.wait_until(lambda: s.tray_icon() is None, what="the icon to leave the tray")
        self.assertTrue(s.running())

    def test_minimise_goes_to_the_tray_and_a_double_click_brings_it_back(self):
        s = self.session(MINUTES_MODE, tray_host=True)
        window = s.window(TITLE)
        self.assertIsNone(s.tray_icon())
        s.x("xdotool", "windowminimize", "--sync", str(window))
        s.wait_until(lambda: s.wm_state(window) == "Withdrawn", what="the window to leave the screen")
        self.assertEqual(s.shown(TITLE), [])
        self.double_click_icon_and_expect_window(s, window)

    def test_a_single_click_restores_nothing_and_a_middle_double_click_restores(self):
        s = self.session(MINUTES_MODE, tray_host=True)
        window = s.window(TITLE)
        s.x("xdotool", "windowminimize", "--sync", str(window))
        s.wait_until(lambda: s.wm_state(window) == "Withdrawn", what="the window to leave the screen")
        icon = s.wait_until(s.tray_icon, what="the icon in the tray")
        s.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]), "click", "1")
        # Longer than any double-click interval, so the next clicks start afresh.
        time.sleep(1.5)
        self.assertEqual(s.shown(TITLE), [], "an XEmbed tray restores on a double click only")
        self.double_click_icon_and_expect_window(s, window, button=2)

    def test_start_in_the_tray_hides_the_window_and_the_icon_brings_it_back(self):
        s = self.session(START_IN_TRAY, tray_host=True)
        window = s.window(TITLE)
        s.wait_until(lambda: window not in s.shown(TITLE), timeout=15,
                     what="the start-up hide about a second after start")
        self.double_click_icon_and_expect_window(s, window)

    def test_cancel_from_the_tray_menu_stops_a_countdown_started_by_itself(self):
        ini = START_IN_TRAY + "[time]\r\ncherez=1\r\n[zadacha]\r\ntimer=1\r\nproba=0\r\n"
        s = self.session(ini, tray_host=True)
        started = time.monotonic()
        s.open_tray_menu()
        s.key("Down", "Down", "Return")  # "Отмена действия", the menu's second item
        # Without the cancel the request would come 61 s after start.
        time.sleep(max(0.0, 66 - (time.monotonic() - started)))
        self.assertEqual(s.logind_calls(), [])
        self.assertTrue(s.running())

    def test_without_a_tray_host_the_window_is_never_hidden(self):
        s = self.session(START_IN_TRAY, tray_host=False)
        window = s.window(TITLE)
        # The start-up hide comes about one second after start; give it three.
        time.sleep(3)
        self.assertIn(window, s.shown(TITLE), "hidden with nowhere to come back from")

        s.x("xdotool", "windowminimize", "--sync", str(window))
        s.wait_until(lambda: s.wm_state(window) == "Iconic", what="the window minimised")
        time.sleep(1)
        # Still minimised on the taskbar, not withdrawn: the user can get it back.
        self.assertEqual(s.wm_state(window), "Iconic")
        s.x("xdotool", "windowactivate", "--sync", str(window))
        s.wait_until(lambda: window in s.shown(TITLE), what="the window restored")
        self.assertEqual(s.wm_state(window), "Normal")
        self.assertTrue(s.running())


if __name__ == "__main__":
    nkharness.main()
