"""The real program under Xvfb asks for the chosen power action: through the
desktop's session manager where one runs, else through the mock logind."""

import time

import nkharness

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
    """Where the desktop has no notification service, a refusal shows in the
    tray icon's balloon."""

    def balloons(self, s):
        # The balloon is a window of the program's own, wider than a tray icon
        # and not the (hidden) main window.
        found = []
        out = s.x("xdotool", "search", "--onlyvisible", "--classname", "noktavel", check=False)
        for w in out.split():
            name = s.x("xdotool", "getwindowname", w, check=False).strip()
            if name != "Ноктавель" and s.geometry(int(w))[2] > 100:
                found.append(int(w))
        return found

    def test_refusal_without_notification_service_shows_the_balloon(self):
        # Start in the tray, count down from 0 minutes by itself, shut down.
        ini = ("[komp]\r\nedit=1\r\ndatatime=0\r\ntray=1\r\nform=0\r\nt2=1\r\n"
               "[time]\r\ncherez=0\r\n[zadacha]\r\ntimer=1\r\nproba=0\r\n")
        s = self.start(ini=ini, start_program=False)
        s.logind_refuse("PowerOff")
        s.start_window_manager()
        s.start_tray_host()
        s.start_program()
        s.wait_until(lambda: "Ошибка" in s.stdout(), what="the error line")
        balloon = s.wait_until(lambda: self.balloons(s), what="the tray balloon")[0]
        s.shot(balloon, "balloon")
        self.assertEqual(s.stdout(), "Ошибка\n")
        self.assertEqual(s.logind_calls(), [["PowerOff", [False]]])
        self.assertTrue(s.running())


if __name__ == "__main__":
    nkharness.main()
