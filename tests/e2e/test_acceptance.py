"""Acceptance: the real program under Xvfb, told as a user's stories. Power
requests reach a mock logind on a private bus; the update check reaches a
local HTTP server on the maker's host the test build was configured with
(NOKTAVEL_MAKER_HOST=127.0.0.1:<port>)."""

import http.server
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest
from datetime import datetime, timedelta

import nkharness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import mainwindow  # noqa: E402
from mainwindow import BUTTON4, STATUS  # noqa: E402

# The context menu, top to bottom.
MENU = ["Проверить обновления", "Отмена действия", "Обратная связь", "О программе", "Настройки", "Выход"]
# The settings window's check boxes and its restart button.
CHECKBOX1 = (31, 8 + 17 + 12)
CHECKBOX5 = (31, 111 + 11 + 16)
CHECKBOX6 = (31, 111 + 40 + 12)
RESTART = (68, 407 + 16)

MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
MAKER_PORT = int(os.environ.get("NK_MAKER_PORT", "0"))


class Acceptance(nkharness.NkTestCase):
    def context_menu(self, s, item):
        w = s.window("Ноктавель")
        s.open_menu(w, *STATUS)
        s.key(*(["Down"] * (MENU.index(item) + 1)), "Return")

    def start_minutes(self, s, minutes):
        mainwindow.start_minutes(s, minutes)
        return time.monotonic()

    def test_first_start_without_a_settings_file_then_exit_writes_the_defaults(self):
        s = self.start()
        s.shot(s.window("Ноктавель"), "first-start")
        self.assertFalse(os.path.exists(os.path.join(s.folder, "fass.ini")))
        self.context_menu(s, "Выход")
        self.assertEqual(s.wait_exit(15), 0)
        keys = nkharness.read_ini(s.folder)
        expected = {f"nastroyka/combo{n}": "0" for n in range(1, 9)}
        expected.update({
            "nastroyka/but4": "1", "zadacha/timer": "0", "zadacha/napominay": "0", "zadacha/zvuk": "0",
            "komp/edit": "0", "komp/datatime": "1", "komp/tray": "0", "komp/form": "1", "komp/t2": "0",
            "komp/cvet": "100",
        })
        for key, value in expected.items():
            self.assertEqual(keys.get(key), value, key)
        self.assertIn("size/left", keys)
        self.assertIn("size/top", keys)
        for absent in ("time/cherez", "time/v", "zadacha/proba"):
            self.assertNotIn(absent, keys)

    def test_options_set_in_the_settings_window_survive_the_restart(self):
        s = self.start()
        first = s.program.pid
        self.context_menu(s, "Настройки")
        settings = s.window("Настройки")
        for box in (CHECKBOX1, CHECKBOX5, CHECKBOX6):
            s.click(settings, *box)
        s.shot(settings, "chosen")
        s.click(settings, *RESTART)
        self.assertEqual(s.wait_exit(15), 0)
        second = s.wait_until(lambda: [p for p in nkharness.processes_of(s.program_path) if p != first],
                              timeout=15, what="the restarted program")
        for pid in second:
            self.addCleanup(os.kill, pid, 15)
        keys = nkharness.read_ini(s.folder)
        for key in ("komp/edit", "zadacha/napominay", "zadacha/zvuk",
                    "nastroyka/combo1", "nastroyka/combo5", "nastroyka/combo6"):
            self.assertEqual(keys.get(key), "1", key)
        self.assertEqual(keys.get("komp/datatime"), "0")

        # The restarted program counts in minutes mode: "0" acts at once.
        s.window("Ноктавель")
        time.sleep(1)
        self.start_minutes(s, "0")
        s.wait_until(lambda: s.logind_calls("PowerOff"), timeout=10, what="a PowerOff call")
        self.assertEqual(s.logind_calls("PowerOff"), [[False]])

    def test_one_minute_reaches_logind_after_61_seconds(self):
        s = self.start(ini=MINUTES_MODE)
        started = self.start_minutes(s, "1")
        s.wait_until(lambda: s.logind_calls(), timeout=90, interval=0.05, what="the power request")
        elapsed = time.monotonic() - started
        print(f"minutes 1: the request reached the mock logind after {elapsed:.2f} s", file=sys.stderr)
        self.assertEqual(s.logind_calls(), [["PowerOff", [False]]])
        # 61 ticks of one second; anything near 60 or 62 would be a counting fault.
        self.assertGreater(elapsed, 60.5)
        self.assertLess(elapsed, 75)
        self.assertTrue(s.running())

    def test_clock_mode_acts_at_the_chosen_second(self):
        target = (datetime.now() + timedelta(seconds=8)).replace(microsecond=0)
        ini = (f"[komp]\r\nedit=0\r\ndatatime=1\r\n[time]\r\nv={target:%H:%M:%S}\r\n"
               "[zadacha]\r\nproba=1\r\n")
        s = self.start(ini=ini)
        w = s.window("Ноктавель")
        s.click(w, *BUTTON4)
        s.wait_until(lambda: s.logind_calls(), timeout=30, interval=0.05, what="the restart request")
        arrived = datetime.now()
        self.assertEqual(s.logind_calls(), [["Reboot", [False]]])
        self.assertGreaterEqual(arrived, target)
        self.assertLess(arrived, target + timedelta(seconds=3))

    def test_reminder_comes_two_minutes_before_and_cancel_stops_the_action(self):
        ini = MINUTES_MODE + "[zadacha]\r\nnapominay=1\r\n"
        s = self.start(ini=ini)
        self.start_minutes(s, "2")
        reminder = s.window("Напоминание", timeout=10)
        s.shot(reminder, "reminder")
        s.click(reminder, 4 + 118 + 36, 64 + 32 + 12)  # "Отменить"
        s.wait_until(lambda: not s.shown("Напоминание"), what="the reminder to hide")
        time.sleep(3)
        self.assertEqual(s.logind_calls(), [])
        self.assertTrue(s.running())

    def test_cancel_from_the_context_menu_stops_the_countdown(self):
        s = self.start(ini=MINUTES_MODE)
        self.start_minutes(s, "1")
        time.sleep(2)
        self.context_menu(s, "Отмена действия")
        time.sleep(64)
        self.assertEqual(s.logind_calls(), [])
        self.assertTrue(s.running())

    def test_exit_saves_the_window_place(self):
        s = self.start(ini=MINUTES_MODE + "[size]\r\nleft=200\r\ntop=150\r\n")
        w = s.window("Ноктавель")
        x, y, _, _ = s.geometry(w)
        self.assertEqual((x, y), (200, 150))
        s.x("xdotool", "windowmove", str(w), "321", "123")
        s.wait_until(lambda: s.geometry(w)[:2] == (321, 123), what="the window to move")
        time.sleep(0.5)
        self.context_menu(s, "Выход")
        self.assertEqual(s.wait_exit(15), 0)
        keys = nkharness.read_ini(s.folder)
        self.assertEqual((keys["size/left"], keys["size/top"]), ("321", "123"))

    @unittest.skipUnless(MAKER_PORT, "the test build has no local maker host (NK_MAKER_PORT)")
    def test_update_check_both_ways(self):
        for body, news in ((b"1\r\n", False), (b"12\r\n", True)):
            with self.subTest(body=body), MarkerServer(MAKER_PORT, body) as server:
                opened = os.path.join(self.session_scratch(), "opened.txt")
                s = self.start(ini=MINUTES_MODE, env=browser_env(opened))
                self.context_menu(s, "Проверить обновления")
                if news:
                    s.wait_until(lambda: os.path.exists(opened), timeout=15, what="the news page")
                    with open(opened) as f:
                        self.assertRegex(f.read().strip(),
                                         rf"^http://127\.0\.0\.1:{MAKER_PORT}/news/noktavel/2013-01-17-8$")
                else:
                    box = s.window("noktavel", timeout=15)
                    s.shot(box, "no-updates")
                    self.assertFalse(os.path.exists(opened))
                self.assertEqual(server.paths, ["/Dlaobnov/noktavel.txt"])
                s.close()

    def session_scratch(self):
        d = tempfile.mkdtemp(prefix="nk-e2e-browser-")
        self.addCleanup(shutil.rmtree, d, True)
        return d


def browser_env(record):
    """A PATH whose xdg-open records the address instead of starting a browser."""
    bindir = tempfile.mkdtemp(prefix="nk-e2e-bin-")
    script = os.path.join(bindir, "xdg-open")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" > "{record}"\n')
    os.chmod(script, 0o755)
    return {"PATH": bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            "XDG_CURRENT_DESKTOP": "", "DESKTOP_SESSION": "", "BROWSER": ""}


class MarkerServer:
    """Serves the update marker on 127.0.0.1 and records the paths asked for."""

    def __init__(self, port, body):
        outer = self
        self.paths = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.paths.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


if __name__ == "__main__":
    nkharness.main()
