"""Wayland sessions: the real program under a headless Weston. With XWayland
there it must run on X11, where windows can be placed, minimised to the tray
and made translucent; without XWayland it runs on Wayland itself; a platform
the user chose is kept."""

import json
import os
import subprocess
import time

import nkharness

TITLE = "Ноктавель"
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
START_IN_TRAY = MINUTES_MODE + "tray=1\r\nform=0\r\nt2=1\r\n"

# Weston's X window manager knows no minimising (it ignores WM_CHANGE_STATE), so
# the test does what a desktop's window manager does when the user minimises:
# it marks the window Iconic in WM_STATE, which is how an X client learns it.
_ICONIFY = r"""
import sys
from Xlib import display
d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
wm_state = d.intern_atom("WM_STATE")
window.change_property(wm_state, wm_state, 32, [3, 0])  # IconicState, no icon window
d.sync()
"""

# What a tray host does on the session bus: reads the watcher's registrations,
# and clicks an item of a tray icon's exported menu by its label.
_SNI_HOST = r"""
import json, sys
import dbus
bus = dbus.bus.BusConnection(sys.argv[1])
command = sys.argv[2]
if command == "items":
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", introspect=False)
    calls = watcher.GetCalls(dbus_interface="org.freedesktop.DBus.Mock")
    print(json.dumps([str(c[2][0]) for c in calls if c[1] == "RegisterStatusNotifierItem"]))
elif command == "owned":
    print(json.dumps(bool(bus.name_has_owner(sys.argv[3]))))
elif command == "click":
    service, label = sys.argv[3], sys.argv[4]
    item = bus.get_object(service, "/StatusNotifierItem")
    path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
    menu = bus.get_object(service, path)
    _, layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
    def find(node):
        ident, props, children = node
        if props.get("label") == label:
            return ident
        for child in children:
            found = find(child)
            if found is not None:
                return found
        return None
    ident = find(layout)
    if ident is None:
        sys.exit(f"no menu item {label!r}")
    menu.Event(ident, "clicked", dbus.Int32(0), dbus.UInt32(0), dbus_interface="com.canonical.dbusmenu")
    print(json.dumps(int(ident)))
"""


class WaylandTest(nkharness.NkTestCase):
    session_class = nkharness.WestonSession

    def platform_of(self, s):
        """The Qt platform the program settled on, told by the plugins it loaded:
        "xcb", or "wayland" when a Wayland plugin is among them (a fallback loads
        xcb first, and keeps it loaded after it failed)."""
        plugins = s.wait_until(lambda: s.running() and s.qt_platform_plugins(), timeout=20,
                               what="a Qt platform plugin in the program")
        if any(p.startswith("wayland") for p in plugins):
            return "wayland"
        self.assertEqual(plugins, {"xcb"})
        return "xcb"

    @staticmethod
    def icon_in_panel(s, panel):
        """Whether the program's icon is embedded in trayer's panel: a window of
        the program, larger than a pixel, somewhere below the panel."""
        for line in s.x("xwininfo", "-id", str(panel), "-tree").splitlines():
            if '"noktavel": ("noktavel" "noktavel")' in line:
                width, height = line.split(")")[-1].split()[0].split("+")[0].split("x")
                if int(width) > 1 and int(height) > 1:
                    return True
        return False

    def test_with_xwayland_the_window_is_an_x11_window_and_minimises_to_the_tray(self):
        s = self.start(ini=MINUTES_MODE, x_server="xwayland", start_program=False)
        panel = s.start_tray_host()
        s.start_program()

        window = s.window(TITLE)  # found on XWayland's display: an X11 window
        self.assertEqual(self.platform_of(s), "xcb")
        s.shot(window, "on-xwayland")
        self.assertFalse(self.icon_in_panel(s, panel))

        subprocess.run(["/usr/bin/python3", "-c", _ICONIFY, str(window)],
                       env=dict(os.environ, DISPLAY=s.display), check=True, timeout=20)
        s.wait_until(lambda: s.wm_state(window) == "Withdrawn", what="the window to leave the screen")
        self.assertEqual(s.x("xdotool", "search", "--onlyvisible", "--name", "^" + TITLE + "$", check=False), "")
        s.wait_until(lambda: self.icon_in_panel(s, panel), what="the icon in the tray")
        self.assertTrue(s.running())

    def test_the_platform_follows_the_session_and_the_users_choice(self):
        cases = [
            # (what, X server, environment for the program, the platform expected)
            ("without XWayland, Wayland itself", None, {}, "wayland"),
            ("the user's own choice of Wayland is kept", "xwayland", {"QT_QPA_PLATFORM": "wayland"}, "wayland"),
            ("an X server that does not answer falls back to Wayland", None, {"DISPLAY": ":9876"}, "wayland"),
        ]
        for what, x_server, env, expected in cases:
            with self.subTest(what):
                s = self.start(ini=START_IN_TRAY, x_server=x_server, env=env)
                self.assertEqual(self.platform_of(s), expected)
                # Past the start-up hide, and still running: nothing failed or quit.
                time.sleep(3)
                self.assertTrue(s.running(), s.stderr())
                s.close()

    # --- Wayland itself, with a tray on the session bus -----------------------

    def sni_host(self, s, *args, check=True):
        r = subprocess.run(["/usr/bin/python3", "-c", _SNI_HOST, s.session_bus, *args],
                           capture_output=True, timeout=20, env=s._env())
        if r.returncode != 0:
            if not check:
                return None
            raise nkharness.HarnessError(f"tray host {args}: {r.stderr.decode(errors='replace')}")
        return json.loads(r.stdout.decode())

    def native_session_with_a_tray(self, ini):
        s = self.start(ini=ini, x_server=None, start_program=False, session_mocks=["sni_watcher"])
        s.start_program()
        self.assertEqual(self.platform_of(s), "wayland")
        # The icon is shown from creation (tray=1), so it registers at once.
        item = s.wait_until(lambda: self.sni_host(s, "items"), what="the tray icon to register")[0]
        return s, item

    def test_on_wayland_itself_the_tray_brings_the_hidden_window_back(self):
        s, item = self.native_session_with_a_tray(START_IN_TRAY)
        time.sleep(2)  # past the start-up hide
        self.sni_host(s, "click", item, "Открыть ноктавель")
        # Restoring hides the icon, and with it the item leaves the bus.
        s.wait_until(lambda: not self.sni_host(s, "owned", item), what="the icon to leave the tray")
        self.assertTrue(s.running())

    def test_on_wayland_itself_exit_keeps_the_saved_place(self):
        # Wayland places the window itself and never tells where: the place
        # from an X11 session must survive a run on Wayland.
        s, item = self.native_session_with_a_tray(START_IN_TRAY + "[size]\r\nleft=200\r\ntop=150\r\n")
        self.sni_host(s, "click", item, "Выход")
        self.assertEqual(s.wait_exit(15), 0)
        keys = nkharness.read_ini(s.folder)
        self.assertEqual((keys["size/left"], keys["size/top"]), ("200", "150"))

    def test_a_wayland_session_with_an_x_server_places_the_window_where_it_was(self):
        s = self.start(ini=MINUTES_MODE + "[size]\r\nleft=200\r\ntop=150\r\n", x_server="xvfb")
        window = s.window(TITLE)
        self.assertEqual(self.platform_of(s), "xcb")
        self.assertEqual(s.geometry(window)[:2], (200, 150))


if __name__ == "__main__":
    nkharness.main()
