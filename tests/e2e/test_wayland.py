"""Wayland sessions: the real program under a headless Weston. With XWayland
there it must run on X11, where windows can be placed, minimised to the tray
and made translucent; without XWayland it runs on Wayland itself; a platform
the user chose is kept."""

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


class WaylandTest(nkharness.NkTestCase):
    session_class = nkharness.WestonSession

    def platform_of(self, s):
        """The Qt platform the program settled on, once its plugin is loaded."""
        plugins = s.wait_until(lambda: s.running() and s.qt_platform_plugins(), timeout=20,
                               what="a Qt platform plugin in the program")
        self.assertEqual(len(plugins), 1, plugins)
        return plugins.pop()

    @staticmethod
    def wm_state(s, window):
        out = s.x("xprop", "-id", str(window), "WM_STATE", check=False)
        for state in ("Normal", "Iconic", "Withdrawn"):
            if "window state: " + state in out:
                return state
        return "Withdrawn"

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
        s._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right",
                            "--widthtype", "pixel", "--width", "100",
                            "--heighttype", "pixel", "--height", "30"], env=s._env())
        panel = s.window("panel")
        s.start_program()

        window = s.window(TITLE)  # found on XWayland's display: an X11 window
        self.assertEqual(self.platform_of(s), "xcb")
        s.shot(window, "on-xwayland")
        self.assertFalse(self.icon_in_panel(s, panel))

        subprocess.run(["/usr/bin/python3", "-c", _ICONIFY, str(window)],
                       env=dict(os.environ, DISPLAY=s.display), check=True, timeout=20)
        s.wait_until(lambda: self.wm_state(s, window) == "Withdrawn", what="the window to leave the screen")
        self.assertEqual(s.x("xdotool", "search", "--onlyvisible", "--name", "^" + TITLE + "$", check=False), "")
        s.wait_until(lambda: self.icon_in_panel(s, panel), what="the icon in the tray")
        self.assertTrue(s.running())

    def test_the_platform_follows_the_session_and_the_users_choice(self):
        cases = [
            # (what, X server, environment for the program, the platform expected)
            ("without XWayland, Wayland itself", None, {}, "wayland"),
            ("the user's own choice of Wayland is kept", "xwayland", {"QT_QPA_PLATFORM": "wayland"}, "wayland"),
        ]
        for what, x_server, env, expected in cases:
            with self.subTest(what):
                s = self.start(ini=START_IN_TRAY, x_server=x_server, env=env)
                self.assertTrue(self.platform_of(s).startswith(expected))
                # Past the start-up hide, and still running: nothing failed or quit.
                time.sleep(3)
                self.assertTrue(s.running(), s.stderr())
                self.assertNotIn("Could not load the Qt platform plugin", s.stderr())
                s.close()

    def test_a_wayland_session_with_an_x_server_places_the_window_where_it_was(self):
        s = self.start(ini=MINUTES_MODE + "[size]\r\nleft=200\r\ntop=150\r\n", x_server="xvfb")
        window = s.window(TITLE)
        self.assertEqual(self.platform_of(s), "xcb")
        self.assertEqual(s.geometry(window)[:2], (200, 150))


if __name__ == "__main__":
    nkharness.main()
