"""The tray of the D-Bus desktops (StatusNotifierItem: KDE Plasma, Xfce, LXQt,
GNOME with AppIndicator, Wayland sessions) with the real program under Xvfb: a
mock StatusNotifierWatcher with a host on the private session bus takes the
icon, and the test, as the host would on a click, calls the item's Activate.
Such a tray reports no double click, so one activation must bring the window
back."""

import time

import nkharness

TITLE = "Ноктавель"
WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MOCK_IFACE = "org.freedesktop.DBus.Mock"
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
START_IN_TRAY = "[komp]\r\nedit=1\r\ndatatime=0\r\ntray=1\r\nform=0\r\nt2=1\r\n"


class StatusNotifierTrayTest(nkharness.NkTestCase):

    def session(self, ini, window_manager=False):
        # Qt chooses the kind of tray when it makes the icon, at start-up, so
        # the watcher runs before the program.
        return self.start_on_desktop(ini=ini, window_manager=window_manager, session_mocks=["sni_watcher"])

    @staticmethod
    def visible(s):
        return [int(w) for w in s.x("xdotool", "search", "--onlyvisible", "--name", "^" + TITLE + "$",
                                    check=False).split()]

    @staticmethod
    def answers(s, item):
        """Whether the item is there: it answers for its Id while the icon is in the tray."""
        return "result" in s.session_call(item, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                                          ITEM_IFACE, "Id")

    def item(self, s):
        """The bus name under which the program's item registered, while the icon is in the tray, or None."""
        calls = s.session_call(WATCHER, WATCHER_PATH, MOCK_IFACE, "GetCalls").get("result") or []
        registered = [c[2][0] for c in calls if c[1] == "RegisterStatusNotifierItem"]
        present = [n for n in registered if self.answers(s, n)]
        return present[-1] if present else None

    def activate_and_expect_window(self, s, window):
        item = s.wait_until(lambda: self.item(s), what="the program's item registered with the watcher")
        reply = s.session_call(item, ITEM_PATH, ITEM_IFACE, "Activate", 10, 10)
        self.assertIn("result", reply, reply)
        s.wait_until(lambda: window in self.visible(s), what="the window back from the tray")
        # The icon leaves the tray with every restore.
        s.wait_until(lambda: not self.answers(s, item), what="the item to leave the tray")
        self.assertTrue(s.running())

    def test_one_activation_brings_back_the_window_hidden_at_start(self):
        s = self.session(START_IN_TRAY)
        window = s.window(TITLE)
        s.wait_until(lambda: window not in self.visible(s), timeout=15,
                     what="the start-up hide about a second after start")
        self.activate_and_expect_window(s, window)

    def test_minimise_goes_to_the_tray_and_one_activation_brings_it_back(self):
        s = self.session(MINUTES_MODE, window_manager=True)
        window = s.window(TITLE)
        self.assertIsNone(self.item(s))
        s.x("xdotool", "windowminimize", "--sync", str(window))
        s.wait_until(lambda: window not in self.visible(s), what="the window to leave the screen")
        self.activate_and_expect_window(s, window)
        out = s.x("xprop", "-id", str(window), "WM_STATE", check=False)
        self.assertIn("window state: Normal", out)

    def test_the_secondary_activation_does_not_bring_it_back(self):
        s = self.session(START_IN_TRAY)
        window = s.window(TITLE)
        s.wait_until(lambda: window not in self.visible(s), timeout=15,
                     what="the start-up hide about a second after start")
        item = s.wait_until(lambda: self.item(s), what="the program's item registered with the watcher")
        self.assertIn("result", s.session_call(item, ITEM_PATH, ITEM_IFACE, "SecondaryActivate", 10, 10))
        time.sleep(1)
        self.assertNotIn(window, self.visible(s))
        self.assertEqual(self.item(s), item)


if __name__ == "__main__":
    nkharness.main()
