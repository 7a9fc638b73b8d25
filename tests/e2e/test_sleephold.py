"""The real program holds off the automatic sleep with logind's idle lock while
it counts down, and lets go when the countdown is cancelled or acts. logind is
the mock on a private bus."""

import time

import nkharness

EDIT1 = (60, 18)
BUTTON4 = (81, 78)
STATUS = (20, 112)  # Label1: right click shows the window's context menu
CANCEL_ITEM = 2     # "Отмена действия", second in the context menu

IDLE_LOCK = ["idle", "Ноктавель", "Идёт отсчёт до {}", "block"]


class SleepHold(nkharness.NkTestCase):
    def locks(self, s):
        reply = s.logind_call("ListInhibitors")
        return [list(lock[:4]) for lock in reply.get("result", [])]

    def start_minutes(self, s, minutes):
        w = s.window("Ноктавель")
        s.click(w, *EDIT1)
        s.type_text(minutes)
        s.click(w, *BUTTON4)
        return w

    def test_held_while_counting_and_let_go_at_a_cancel(self):
        s = self.start(ini="[komp]\r\nedit=1\r\ndatatime=0\r\n[zadacha]\r\nproba=1\r\n")
        time.sleep(1)
        self.assertEqual(self.locks(s), [])  # nothing before a countdown
        w = self.start_minutes(s, "5")
        lock = [IDLE_LOCK[0], IDLE_LOCK[1], IDLE_LOCK[2].format("перезагрузки"), IDLE_LOCK[3]]
        s.wait_until(lambda: self.locks(s) == [lock], timeout=10, what="the idle lock")
        s.open_menu(w, *STATUS)
        s.key(*(["Down"] * CANCEL_ITEM), "Return")
        s.wait_until(lambda: self.locks(s) == [], timeout=10, what="the idle lock to go")
        self.assertEqual(s.logind_calls("Inhibit"), [lock])
        # No power request; the questions are this test's own.
        self.assertEqual([c for c in s.logind_calls() if c[0] != "ListInhibitors"], [])
        self.assertTrue(s.running())

    def test_let_go_when_the_countdown_acts(self):
        s = self.start(ini="[komp]\r\nedit=1\r\ndatatime=0\r\n[zadacha]\r\nproba=2\r\n")
        self.start_minutes(s, "0")
        s.wait_until(lambda: s.logind_calls("Suspend"), timeout=10, what="the sleep request")
        lock = [IDLE_LOCK[0], IDLE_LOCK[1], IDLE_LOCK[2].format("спящего режима"), IDLE_LOCK[3]]
        self.assertEqual(s.logind_calls("Inhibit"), [lock])
        s.wait_until(lambda: self.locks(s) == [], timeout=10, what="the idle lock to go")
        self.assertEqual([c for c in s.logind_calls() if c[0] != "ListInhibitors"], [["Suspend", [False]]])
        self.assertTrue(s.running())


if __name__ == "__main__":
    nkharness.main()
