"""The settings window's restart in the real program under Xvfb: the first
instance saves and ends, and a second process of the same executable starts
and reads what the first one saved."""

import os
import signal
import time

import nkharness

# Client points of the controls (the settings window's group boxes are at
# GroupBox2 8,111 and GroupBox1 8,8; the boxes' indicators sit at their left).
MAIN_STATUS = (20, 112)        # Label1: no menu of its own, so the window's shows
CHECKBOX2 = (8 + 16 + 7, 8 + 40 + 12)
CHECKBOX5 = (8 + 16 + 7, 111 + 11 + 16)
BUTTON2 = (8 + 60, 407 + 16)   # "Принять \ Перезапуск"
SETTINGS_ITEM = 5              # "Настройки" in the main window's context menu


def stop(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


class RestartTest(nkharness.NkTestCase):
    def open_settings(self, s):
        w = s.window("Ноктавель")
        s.open_menu(w, *MAIN_STATUS)
        s.key(*(["Down"] * SETTINGS_ITEM), "Return")
        return s.window("Настройки")

    def test_restart_saves_ends_and_starts_the_same_executable(self):
        s = self.start(ini="[komp]\r\ncvet=100\r\n")
        first = s.program.pid
        settings = self.open_settings(s)
        s.click(settings, *CHECKBOX2)
        s.click(settings, *CHECKBOX5)
        s.shot(settings, "changed")
        s.click(settings, *BUTTON2)

        self.assertEqual(s.wait_exit(15), 0)
        others = s.wait_until(lambda: [p for p in nkharness.processes_of(s.program_path) if p != first],
                              timeout=15, what="a second process of the same executable")
        for pid in others:
            self.addCleanup(stop, pid)  # detached: not the session's own child
        self.assertEqual(len(others), 1)

        with open(os.path.join(s.folder, "fass.ini"), "rb") as f:
            saved = f.read().decode("utf-8")
        self.assertIn("combo2=1", saved)
        self.assertIn("combo5=1", saved)
        self.assertIn("cvet=100", saved)

        # The new instance is up and shows the options the old one saved.
        settings = self.open_settings(s)
        s.shot(settings, "after-restart")
        self.assertIn(others[0], nkharness.processes_of(s.program_path))

    def test_refused_save_neither_ends_nor_restarts(self):
        s = self.start(start_program=False)
        # A folder where the settings file belongs: every write of it is refused.
        os.mkdir(os.path.join(s.folder, "fass.ini"))
        s.start_program()
        first = s.program.pid
        settings = self.open_settings(s)
        s.click(settings, *CHECKBOX5)
        s.click(settings, *BUTTON2)

        box = s.window("Noktavel", timeout=15)  # the error box, titled after the executable
        s.shot(box, "refused")
        time.sleep(2)
        self.assertTrue(s.running())
        self.assertEqual(nkharness.processes_of(s.program_path), [first])
        s.window("Ноктавель", timeout=5)


if __name__ == "__main__":
    nkharness.main()
