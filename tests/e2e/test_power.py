"""The real program under Xvfb asks the mock logind for the chosen power action."""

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


if __name__ == "__main__":
    nkharness.main()
