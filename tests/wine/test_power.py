"""The power actions of the real noktavel.exe under Wine. A countdown of 0
minutes that starts by itself acts at the first tick; Wine's relay trace shows
the calls, and our own end-session window shows what the other programs of the
session are asked. Each story has its own prefix and wineserver: the shut-down
that Wine carries out ends only that story's programs."""

import time

import winharness

TITLE = "Ноктавель"


def countdown_ini(action):
    """Minutes mode, 0 minutes, the countdown started at start-up, action 0, 1 or 2."""
    return ("[komp]\r\nedit=1\r\ndatatime=0\r\n[time]\r\ncherez=0\r\n"
            f"[zadacha]\r\ntimer=1\r\nproba={action}\r\n")


def privilege_steps_then_request(calls, request):
    """The calls of the thread that made the request, from the token's opening
    up to the request, with the request's arguments as given."""
    thread = [c for c in calls if c[2] == "user32.ExitWindowsEx"][0][:2]
    own = [(name, args) for p, t, name, args in calls if (p, t) == thread]
    end = own.index(("user32.ExitWindowsEx", request))
    opened = max(i for i, (name, _) in enumerate(own[:end]) if name == "advapi32.OpenProcessToken")
    return own[opened:end + 1]


ES_CONTINUOUS_SYSTEM_REQUIRED = "80000001"
ES_CONTINUOUS = "80000000"


def idle_hold_then_release_before(calls, request_function):
    """The arguments of the execution-state calls made before the power
    request, in order (Wine's kernel32 may hand the call on to kernelbase: one
    entry a call)."""
    names = ("kernel32.SetThreadExecutionState", "kernelbase.SetThreadExecutionState")
    end = next(i for i, c in enumerate(calls) if c[2] == request_function)
    states, last = [], None
    for p, t, name, args in calls[:end]:
        if name in names:
            # The forwarded call shows twice, once for each library.
            if last is not None and last == (p, t, args) and name.startswith("kernelbase"):
                continue
            states.append(args.split(",")[0])
            last = (p, t, args)
    return states


class PowerStories(winharness.WineTestCase):

    def test_shut_down_and_restart_ask_every_window_once_and_end_the_session(self):
        for name, action, request in (("shut-down", 0, "00000008,00000001"),
                                      ("restart", 1, "00000002,00000001")):
            with self.subTest(name):
                ini = countdown_ini(action)
                s = self.start(ini=ini, trace=True, start_program=False, name=name)
                s.start_endsession_window("agree")
                s.start_program()
                # No look for the window first: a busy machine may end the session before it.
                first = s.wait_until(lambda: s.calls("user32.ExitWindowsEx"), timeout=60, what="the request")
                self.assertEqual(first[0], request)
                s.wait_until(lambda: "end wParam=1 lParam=0x0" in s.endsession_log(), timeout=60,
                             what="the end of the session in our window")
                # The session ends: Wine ends the program as Windows would.
                s.wait_exit(60)
                self.assertEqual(s.calls("user32.ExitWindowsEx"), [request])
                steps = privilege_steps_then_request(s.trace_calls(), request)
                self.assertEqual([n for n, _ in steps], [
                    "advapi32.OpenProcessToken", "advapi32.LookupPrivilegeValueW",
                    "advapi32.AdjustTokenPrivileges", "user32.ExitWindowsEx"])
                # Idle sleep held off while counting, let go before the request.
                self.assertEqual(idle_hold_then_release_before(s.trace_calls(), "user32.ExitWindowsEx"),
                                 [ES_CONTINUOUS_SYSTEM_REQUIRED, ES_CONTINUOUS])
                # TOKEN_ADJUST_PRIVILEGES alone; the local system's shut-down
                # privilege; not all disabled, no buffer for the previous state.
                self.assertRegex(steps[0][1], r"^ffffffff,00000020,")
                self.assertRegex(steps[1][1], r'^00000000,L"SeShutdownPrivilege",')
                self.assertRegex(steps[2][1], r"^[0-9a-f]+,00000000,[0-9a-f]+,00000000,00000000,")
                # Asked with lParam 0 (a shut-down, not a log-off), then told it ends.
                self.assertEqual(s.endsession_log(), ["ready", "query lParam=0x0", "end wParam=1 lParam=0x0"])
                # Ended by the system, the program does not save.
                with open(s.folder + "/fass.ini", "rb") as f:
                    self.assertEqual(f.read(), ini.encode())
                s.close()

    def test_a_window_that_refuses_holds_the_shut_down_up_and_the_program_runs_on(self):
        s = self.start(ini=countdown_ini(0), trace=True, start_program=False)
        s.start_endsession_window("refuse")
        s.start_program()
        window = s.window(TITLE)
        first = s.wait_until(lambda: s.calls("user32.ExitWindowsEx"), timeout=60, what="the request")
        self.assertEqual(first[0], "00000008,00000001")
        s.wait_until(lambda: "end wParam=0 lParam=0x0" in s.endsession_log(), timeout=60,
                     what="the cancelled end of the session in our window")
        self.assertEqual(s.endsession_log(), ["ready", "query lParam=0x0", "end wParam=0 lParam=0x0"])
        # Longer than the ticks that would ask again if the countdown had not stopped.
        time.sleep(4)
        self.assertTrue(s.running())
        self.assertIn(window, s.shown(TITLE))
        self.assertEqual(s.calls("user32.ExitWindowsEx"), ["00000008,00000001"])

    def test_sleep_runs_the_written_command_line_and_nothing_else(self):
        # Wine's own rundll32 would reach only a stub of SetSuspendState; the
        # recorder stands in for it so the command line can be read back.
        s = self.start(ini=countdown_ini(2), trace=True, fake_programs=("rundll32.exe",))
        s.window(TITLE)
        s.wait_until(lambda: s.recorded("rundll32.exe"), timeout=60, what="the sleep command")
        time.sleep(3)
        self.assertEqual(s.calls("shell32.ShellExecuteW"),
                         ['00000000,L"open",L"cmd.exe",L"/c rundll32.exe powrprof.dll,SetSuspendState",'
                          '00000000,00000000'])
        self.assertEqual(s.recorded("rundll32.exe"), ["rundll32.exe powrprof.dll,SetSuspendState"])
        # The idle-sleep hold is let go before the sleep command, too.
        self.assertEqual(idle_hold_then_release_before(s.trace_calls(), "shell32.ShellExecuteW"),
                         [ES_CONTINUOUS_SYSTEM_REQUIRED, ES_CONTINUOUS])
        # No shut-down request and no privilege for sleep.
        self.assertEqual(s.calls("user32.ExitWindowsEx"), [])
        self.assertEqual(s.calls("advapi32.LookupPrivilegeValueW"), [])
        self.assertTrue(s.running())


if __name__ == "__main__":
    winharness.main()
