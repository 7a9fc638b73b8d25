"""The real program under Xvfb asks for the chosen power action: through the
desktop's session manager where one runs, else through the mock logind."""

import json
import os
import subprocess
import time

import nkharness

ATSPI_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")
# How long the slow notification service takes to answer, in seconds: more
# than D-Bus's usual 25 s.
SLOW_NOTIFY = 28

# Client rectangles of the main window's controls.
EDIT1 = (8 + 20, 8 + 10)
BUTTON4 = (8 + 73, 62 + 16)

ACTIONS = {0: "PowerOff", 1: "Reboot", 2: "Suspend"}


def settings(action):
    # Minutes mode, whatever the load's defaults, and the remembered action.
    return ("[komp]\r\nedit=1\r\ndatatime=0\r\n"
            f"[zadacha]\r\nproba={action}\r\n")


class PowerActionTest(nkharness.NkTestCase):
    def start_zero_minutes(self, action):
        s = self.start(ini=settings(action))
        w = s.window("Ноктавель")
        s.click(w, *EDIT1)
        s.type_text("0")
        s.click(w, *BUTTON4)
        return s, w

    def test_each_action_sends_one_unattended_request(self):
        for action, method in ACTIONS.items():
            with self.subTest(action=action, method=method):
                s, w = self.start_zero_minutes(action)
                s.wait_until(lambda: s.logind_calls(), what=f"a {method} request")
                # Two more ticks: the countdown must have stopped after the action.
                time.sleep(2.5)
                self.assertEqual(s.logind_calls(), [[method, [False]]])
                self.assertTrue(s.running())
                self.assertEqual(s.stdout(), "")
                s.close()

    def test_refused_request_prints_error_once_and_program_goes_on(self):
        for action, method in ACTIONS.items():
            if method == "Suspend":
                continue  # a failed sleep is not reported; covered below
            with self.subTest(method=method):
                s = self.start(ini=settings(action), start_program=False)
                s.logind_refuse(method)
                s.start_program()
                w = s.window("Ноктавель")
                s.click(w, *EDIT1)
                s.type_text("0")
                s.click(w, *BUTTON4)
                s.wait_until(lambda: "Ошибка" in s.stdout(), what="the error line")
                time.sleep(2.5)
                self.assertEqual(s.stdout(), "Ошибка\n")
                self.assertEqual(s.logind_calls(), [[method, [False]]])
                self.assertTrue(s.running())
                # Still answering: the window is there and takes a screenshot.
                s.window("Ноктавель", timeout=5)
                s.shot(w, "after-refusal")
                s.close()

    def test_refused_sleep_is_silent(self):
        s = self.start(ini=settings(2), start_program=False)
        s.logind_refuse("Suspend")
        s.start_program()
        w = s.window("Ноктавель")
        s.click(w, *EDIT1)
        s.type_text("0")
        s.click(w, *BUTTON4)
        s.wait_until(lambda: s.logind_calls(), what="a Suspend request")
        time.sleep(2.5)
        self.assertEqual(s.logind_calls(), [["Suspend", [False]]])
        self.assertEqual(s.stdout(), "")
        self.assertTrue(s.running())


GNOME_EDITOR = ("org.gnome.TextEditor", "Несохранённый документ")

# The user's stories on each desktop: the desktop (XDG_CURRENT_DESKTOP and the
# mocks on the session bus), what logind says, the action, and then every call
# on logind and on the session managers, what the program printed, and the
# notifications it showed.
STORIES = [
    dict(name="on GNOME the countdown's shut-down goes to GNOME, which asks the programs",
         desktop="GNOME", mocks=["gnome_session", "notification_daemon"], action=0,
         calls={"gnome_session": [["IsInhibited", [1]], ["Shutdown", []]]}),
    dict(name="on GNOME an editor with unsaved work holds the restart up, and the user is told",
         desktop="ubuntu:GNOME",
         mocks=[("gnome_session", {"inhibitors": [list(GNOME_EDITOR)]}), "notification_daemon"], action=1,
         calls={"gnome_session": [["IsInhibited", [1]], ["GetInhibitors", []]]}, out="Ошибка\n",
         notes=[("Ноктавель", "Не удалось перезагрузить компьютер: открытые программы не дают завершить сеанс: "
                              "org.gnome.TextEditor («Несохранённый документ»); ничего не закрыто.")]),
    dict(name="on Plasma a restart starts Plasma's helper once logind agrees",
         desktop="KDE", mocks=[("ksmserver", {"legacy": False}), "notification_daemon"],
         activatable=["kde_shutdown"], action=1,
         calls={"logind": [["CanReboot", []], ["ListInhibitors", []]],
                "kde_shutdown": [["logoutAndReboot", []]]}),
    dict(name="on Xfce another program's block lock stops the shut-down before anything closes",
         desktop="XFCE", mocks=["xfce_session", "notification_daemon"], action=0,
         inhibitors=[("shutdown", "Backup", "Копирование", "block")],
         calls={"logind": [["CanPowerOff", []], ["ListInhibitors", []]]}, out="Ошибка\n",
         notes=[("Ноктавель", "Не удалось выключить компьютер: другие программы не дают это сделать: "
                              "Backup («Копирование»); ничего не закрыто.")]),
    dict(name="on Xfce a shut-down goes to Xfce",
         desktop="XFCE", mocks=["xfce_session", "notification_daemon"], action=0,
         calls={"logind": [["CanPowerOff", []], ["ListInhibitors", []]],
                "xfce_session": [["Shutdown", [True]]]}),
    dict(name="on Plasma sleep goes straight to logind",
         desktop="KDE", mocks=["ksmserver"], activatable=["kde_shutdown"], action=2,
         calls={"logind": [["Suspend", [False]]]}),
    dict(name="with no system bus to reach, the shut-down is refused and the user is told",
         desktop="XFCE", mocks=["xfce_session", "notification_daemon"], action=0, system_bus=False,
         calls={}, out="Ошибка\n",
         notes=[("Ноктавель", "Не удалось выключить компьютер: нет связи с системной шиной D-Bus.")]),
    dict(name="with no session manager a current logind gets PowerOffWithFlags(0)",
         desktop="GNOME", mocks=["notification_daemon"], with_flags=True, action=0,
         calls={"logind": [["PowerOffWithFlags", [0]]]}),
]


class DesktopStoriesTest(nkharness.NkTestCase):
    def test_stories(self):
        for story in STORIES:
            with self.subTest(story["name"]):
                self.run_story(**story)

    def run_story(self, name, desktop, mocks, action, calls, activatable=(), inhibitors=(),
                  with_flags=False, system_bus=True, out="", notes=()):
        s = self.start(ini=settings(action), start_program=False, session_mocks=mocks,
                       activatable=activatable)
        if with_flags:
            for method in ("PowerOff", "Reboot", "Suspend"):
                s.mock_call("AddMethod", nkharness.LOGIND_IFACE, method + "WithFlags", "t", "", "")
        if inhibitors:
            locks = ", ".join(f"({w!r}, {who!r}, {why!r}, {mode!r}, dbus.UInt32(1000), dbus.UInt32(4242))"
                              for w, who, why, mode in inhibitors)
            s.mock_call("AddMethod", nkharness.LOGIND_IFACE, "ListInhibitors", "", "a(ssssuu)",
                        f"ret = dbus.Array([{locks}], signature='(ssssuu)')")
        if not system_bus:
            s.stop_system_bus()
        s.start_program(env={"XDG_CURRENT_DESKTOP": desktop})
        w = s.window("Ноктавель")
        s.click(w, *EDIT1)
        s.type_text("0")
        s.click(w, *BUTTON4)

        templates = [m if isinstance(m, str) else m[0] for m in mocks] + list(activatable)
        managers = [t for t in templates if t != "notification_daemon"]

        def seen():
            result = {"logind": s.logind_calls()} if system_bus and s.logind_calls() else {}
            for t in managers:
                if s.session_calls(t):
                    result[t] = s.session_calls(t)
            return result

        try:
            s.wait_until(lambda: seen() == calls and len(s.notifications()) == len(notes), timeout=15)
        except nkharness.HarnessError:
            pass  # the comparisons below tell what differs

        # Two more ticks: nothing more may come, by any route.
        time.sleep(2.5)
        self.assertEqual(seen(), calls)
        self.assertEqual(s.stdout(), out)
        self.assertEqual(s.notifications(), list(notes))
        self.assertTrue(s.running())
        for t in activatable:
            self.assertEqual(s.started(t), t in calls, f"{t} started")
        s.shot(w, "story")
        s.close()


class TrayBalloonTest(nkharness.NkTestCase):
    """Where the desktop shows no notification, a refusal shows in the tray
    icon's balloon, or in a message window where there is no tray."""

    def balloons(self, s):
        # The balloon is a window of the program's own, wider than a tray icon
        # and titled otherwise than the program's windows.
        found = []
        out = s.x("xdotool", "search", "--onlyvisible", "--classname", "noktavel", check=False)
        for w in out.split():
            name = s.x("xdotool", "getwindowname", w, check=False).strip()
            try:
                wide = s.geometry(int(w))[2] > 100
            except nkharness.HarnessError:
                continue  # gone meanwhile
            if name != "Ноктавель" and wide:
                found.append(int(w))
        return found

    def start_in_the_tray_counting_zero(self, **kw):
        # Start in the tray, count down from 0 minutes by itself, shut down.
        ini = ("[komp]\r\nedit=1\r\ndatatime=0\r\ntray=1\r\nform=0\r\nt2=1\r\n"
               "[time]\r\ncherez=0\r\n[zadacha]\r\ntimer=1\r\nproba=0\r\n")
        s = self.start(ini=ini, start_program=False, **kw)
        s.logind_refuse("PowerOff")
        s.start_window_manager()
        s.start_tray_host()
        return s

    def refuse_with_the_window_on_screen(self, tray_host, accessible=False):
        s = self.start(ini=settings(0), start_program=False)
        s.logind_refuse("PowerOff")
        s.start_window_manager()
        if tray_host:
            s.start_tray_host()
        env = {}
        if accessible:
            s._spawn("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=s._env())
            s.wait_until(lambda: "result" in s.session_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                            "GetAddress"),
                         timeout=20, what="the accessibility bus")
            env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        s.start_program(env=env)
        w = s.window("Ноктавель")
        s.click(w, *EDIT1)
        s.type_text("0")
        s.click(w, *BUTTON4)
        s.wait_until(lambda: "Ошибка" in s.stdout(), what="the error line")
        return s, w

    def test_refusal_without_notification_service_shows_the_balloon(self):
        s = self.start_in_the_tray_counting_zero()
        s.start_program()
        s.wait_until(lambda: "Ошибка" in s.stdout(), what="the error line")
        balloon = s.wait_until(lambda: self.balloons(s), what="the tray balloon")[0]
        s.shot(balloon, "balloon")
        self.assertEqual(s.stdout(), "Ошибка\n")
        self.assertEqual(s.logind_calls(), [["PowerOff", [False]]])
        self.assertTrue(s.running())

    def test_refusal_with_the_window_on_screen_shows_the_icon_for_its_balloon(self):
        s, w = self.refuse_with_the_window_on_screen(tray_host=True)
        balloon = s.wait_until(lambda: self.balloons(s), what="the tray balloon")[0]
        s.shot(balloon, "balloon")
        self.assertIsNotNone(s.tray_icon(), "a balloon needs its icon in the tray")
        # The balloon closes by itself after about 10 s; the icon, shown only
        # for it, goes with it, and the window stays where it was.
        s.wait_until(lambda: not self.balloons(s) and s.tray_icon() is None, timeout=30,
                     what="the balloon and its icon to go")
        self.assertIn(w, s.shown("Ноктавель"))
        self.assertEqual(s.stdout(), "Ошибка\n")
        self.assertTrue(s.running())

    def test_refusal_without_a_tray_shows_a_message_window_and_the_program_goes_on(self):
        s, w = self.refuse_with_the_window_on_screen(tray_host=False, accessible=True)
        boxes = s.wait_until(lambda: set(s.shown("Ноктавель")) - {w}, what="the message window")
        s.shot(next(iter(boxes)), "message")

        def texts():
            tree = subprocess.run(["/usr/bin/python3", ATSPI_TREE, "noktavel"], env=s._env(),
                                  capture_output=True, timeout=60)
            return [n["name"] for n in json.loads(tree.stdout.decode() or "[]") if n["showing"]]
        refusal = s.wait_until(
            lambda: [t for t in texts() if t.startswith("Не удалось выключить компьютер")], timeout=20,
            what="the refusal's text in the message window")
        self.assertEqual(len(refusal), 1, refusal)

        # Not a modal loop: the main window still takes the user's clicks,
        # and a second refusal gets a window of its own. (The message window
        # opens over the main window: moved aside first.)
        s.x("xdotool", "windowmove", "--sync", str(next(iter(boxes))), "600", "500")
        s.open_menu(w, 160, 40)  # the window's context menu, on an empty spot
        s.key("Down", "Down", "Return")  # "Отмена действия" enables the start button again
        s.click(w, *BUTTON4)
        s.wait_until(lambda: len(s.logind_calls("PowerOff")) == 2, what="the second request")
        s.wait_until(lambda: len(set(s.shown("Ноктавель")) - {w}) == 2, what="the second message window")
        self.assertEqual(s.stdout(), "Ошибка\nОшибка\n")
        self.assertTrue(s.running())

    def test_a_slow_notification_service_is_waited_for_and_no_balloon_comes_too(self):
        s = self.start_in_the_tray_counting_zero(session_mocks=["notification_daemon"])
        # The service shows the notification, but answers only after D-Bus's
        # usual 25 s timeout.
        s.session_mock_call("notification_daemon", "AddMethod", "org.freedesktop.Notifications", "Notify",
                            "susssasa{sv}i", "u", "import time\ntime.sleep(SLOW)\nret = dbus.UInt32(1)"
                            .replace("SLOW", str(SLOW_NOTIFY)))
        s.start_program()
        s.wait_until(lambda: "Ошибка" in s.stdout(), what="the error line")
        # Until a little after the answer: a balloon after a timeout would show
        # within this time and stay for 10 s.
        deadline = time.monotonic() + SLOW_NOTIFY + 4
        while time.monotonic() < deadline:
            self.assertEqual(self.balloons(s), [], "a balloon besides the notification")
            time.sleep(0.5)
        self.assertEqual(len(s.notifications()), 1)
        self.assertEqual(s.stdout(), "Ошибка\n")
        self.assertTrue(s.running())


class PrivateBusTest(nkharness.NkTestCase):
    def test_the_buses_start_only_the_sessions_own_services(self):
        # The machine's own services (an accessibility bus, a desktop's
        # shut-down helper) must never come up on a test's bus.
        s = self.start(start_program=False, activatable=["kde_shutdown"])
        self.assertEqual(sorted(s.activatable_names("session")), ["org.freedesktop.DBus", "org.kde.Shutdown"])
        self.assertEqual(s.activatable_names("system"), ["org.freedesktop.DBus"])


if __name__ == "__main__":
    nkharness.main()
