"""The real program holds off the automatic sleep with logind's idle lock while
it counts down, and lets go when the countdown is cancelled or acts; a cancel
while the release is still unanswered withdraws the power request. logind is
the mock on a private bus, the desktop's services mocks on a private session bus."""

import os
import sys
import time

import nkharness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import mainwindow  # noqa: E402

IDLE_LOCK = ["idle", "Ноктавель", "Идёт отсчёт до {}", "block"]

# The countdown acts, its release goes to a PowerManagement service that never
# answers, and the user cancels before the release's call gives up: the request
# is never made, by any route. Each row: the desktop, the action, the session
# manager on the bus, and whether a new countdown follows the cancel.
WITHDRAWN = [
    dict(name="a cancel withdraws the sleep request", desktop="KDE", action=2, manager=None, restart=False),
    dict(name="a cancel and a new countdown: the old sleep request stays withdrawn", desktop="KDE", action=2,
         manager=None, restart=True),
    dict(name="a cancel withdraws the shut-down, and no session manager is asked", desktop="XFCE", action=0,
         manager="xfce_session", restart=False),
]

# The release's call gives up after 5 s, and the request would follow at once.
RELEASE_GIVES_UP_S = 5
MARGIN_S = 7


class SleepHold(nkharness.NkTestCase):
    def locks(self, s):
        reply = s.logind_call("ListInhibitors")
        return [list(lock[:4]) for lock in reply.get("result", [])]

    def test_held_while_counting_and_let_go_at_a_cancel(self):
        s = self.start(ini="[komp]\r\nedit=1\r\ndatatime=0\r\n[zadacha]\r\nproba=1\r\n")
        time.sleep(1)
        self.assertEqual(self.locks(s), [])  # nothing before a countdown
        w = mainwindow.start_minutes(s, "5")
        lock = [IDLE_LOCK[0], IDLE_LOCK[1], IDLE_LOCK[2].format("перезагрузки"), IDLE_LOCK[3]]
        s.wait_until(lambda: self.locks(s) == [lock], timeout=10, what="the idle lock")
        mainwindow.cancel(s, w)
        s.wait_until(lambda: self.locks(s) == [], timeout=10, what="the idle lock to go")
        self.assertEqual(s.logind_calls("Inhibit"), [lock])
        # No power request; the questions are this test's own.
        self.assertEqual([c for c in s.logind_calls() if c[0] != "ListInhibitors"], [])
        self.assertTrue(s.running())

    def test_let_go_when_the_countdown_acts(self):
        s = self.start(ini="[komp]\r\nedit=1\r\ndatatime=0\r\n[zadacha]\r\nproba=2\r\n")
        mainwindow.start_minutes(s, "0")
        s.wait_until(lambda: s.logind_calls("Suspend"), timeout=10, what="the sleep request")
        lock = [IDLE_LOCK[0], IDLE_LOCK[1], IDLE_LOCK[2].format("спящего режима"), IDLE_LOCK[3]]
        self.assertEqual(s.logind_calls("Inhibit"), [lock])
        s.wait_until(lambda: self.locks(s) == [], timeout=10, what="the idle lock to go")
        self.assertEqual([c for c in s.logind_calls() if c[0] != "ListInhibitors"], [["Suspend", [False]]])
        self.assertTrue(s.running())

    def test_a_cancel_while_the_release_is_unanswered_withdraws_the_request(self):
        for row in WITHDRAWN:
            with self.subTest(row["name"]):
                self.withdrawn(**{k: v for k, v in row.items() if k != "name"})

    def withdrawn(self, desktop, action, manager, restart):
        mocks = [("power_management", {"release": "never"})] + ([manager] if manager else [])
        s = self.start(ini=f"[komp]\r\nedit=1\r\ndatatime=0\r\n[zadacha]\r\nproba={action}\r\n",
                       start_program=False, session_mocks=mocks)
        s.start_program(env={"XDG_CURRENT_DESKTOP": desktop})

        def released():
            return [c for c in s.session_calls("power_management") if c[0] == "UnInhibit"]

        def holds():
            return [c for c in s.session_calls("power_management") if c[0] == "Inhibit"]

        w = mainwindow.start_minutes(s, "0")
        s.wait_until(released, timeout=15, what="the release of the hold")
        # The request waits for the release's answer, which does not come.
        self.assertEqual(s.logind_calls(), [])
        mainwindow.cancel(s, w)
        if restart:
            s.click(w, *mainwindow.EDIT1)
            s.key("ctrl+a")
            s.type_text("5")
            s.click(w, *mainwindow.BUTTON4)
            s.wait_until(lambda: len(holds()) == 2, timeout=10, what="the new countdown's hold")
        time.sleep(RELEASE_GIVES_UP_S + MARGIN_S)
        requests = {"logind": s.logind_calls()}
        if manager:
            requests[manager] = s.session_calls(manager)
        self.assertEqual(requests, {bus: [] for bus in requests})
        self.assertEqual(len(released()), 1)
        self.assertEqual(s.stdout(), "")
        self.assertTrue(s.running())
        s.close()


if __name__ == "__main__":
    nkharness.main()
