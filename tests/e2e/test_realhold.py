"""The real program holds off the automatic sleep through the real desktop
services of Debian's archive (gnome-session, xfce4-power-manager, powerdevil,
and xdg-desktop-portal with its gtk and kde backends beside them), each run on
the session's private buses by tests/support/realdesktop.py, and asked back
through its own query methods. logind and upower are python3-dbusmock's.

What the mocks of tst_sleepinhibit could not show, and these rows pin down:
the portal answers a request it passes on to a service that refuses (GNOME:
gnome-session wants an application id the portal does not give; Xfce: the gtk
backend knows only idle inhibits), so the program must ask the desktop's own
service while it is on the bus; a service that restarts forgets every
inhibitor, so the program must ask again; and one that comes only after the
countdown started (a login with the countdown in autostart), or again after
one that died before it answered, must be asked when it comes."""

import os
import signal
import sys
import time

import nkharness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import mainwindow  # noqa: E402
import realdesktop  # noqa: E402

INI = "[komp]\r\nedit=1\r\ndatatime=0\r\n[zadacha]\r\nproba=1\r\n"  # minutes, restart
REASON = "Идёт отсчёт до перезагрузки"

# A real service takes a while on a busy machine, and powerdevil lets an
# inhibit count only after holding it for five seconds.
HOLD_TIMEOUT = 60


# --- what each desktop's own service says ------------------------------------------
# Each returns what the service holds for us, in a form to compare with a
# row's expectation: None while the service has no answer.

def gnome_hold(s):
    held, inhibitors = realdesktop.gnome_inhibitors(s)
    if held is None:
        return None
    return {"suspend inhibited": held, "inhibitors": inhibitors}


GNOME_HELD = {"suspend inhibited": True, "inhibitors": [["noktavel", 4, REASON]]}
GNOME_FREE = {"suspend inhibited": False, "inhibitors": []}


def xfce_hold(s):
    held = realdesktop.power_management_held(s)
    if held is None:
        return None
    # xfce4-power-manager also switches the X screen saver off while it is
    # inhibited, and back on (600 s, Xvfb's default) when it is not.
    return {"inhibited": held, "screen saver timeout": realdesktop.screen_saver_timeout(s)}


XFCE_HELD = {"inhibited": True, "screen saver timeout": 0}
XFCE_FREE = {"inhibited": False, "screen saver timeout": 600}


def plasma_hold(s):
    held = realdesktop.power_management_held(s, "org.freedesktop.PowerManagement.Inhibit")
    inhibitions = realdesktop.powerdevil_inhibitions(s)
    if held is None or inhibitions is None:
        return None
    # The portal's kde backend passes an inhibit on with an empty name: ours
    # shows that the program asked powerdevil itself.
    return {"inhibited": held, "inhibitions": inhibitions}


PLASMA_HELD = {"inhibited": True, "inhibitions": [["Ноктавель", REASON]]}
PLASMA_FREE = {"inhibited": False, "inhibitions": []}

# desktop name: (XDG_CURRENT_DESKTOP, the desktop's own service, query, held, free)
DESKTOPS = {
    "gnome": ("GNOME", "gnome-session", gnome_hold, GNOME_HELD, GNOME_FREE),
    "xfce": ("XFCE", "xfce4-power-manager", xfce_hold, XFCE_HELD, XFCE_FREE),
    "plasma": ("KDE", "powerdevil", plasma_hold, PLASMA_HELD, PLASMA_FREE),
}

# row name: (desktop, the portal backend beside its service). Each desktop's
# service alone is the first half of the restart rows below.
HOLD_ROWS = {
    "gnome_session_beside_the_portal_whose_gtk_backend_it_refuses": ("gnome", "portal-gtk"),
    "xfce4_power_manager_beside_the_portal_whose_gtk_backend_refuses": ("xfce", "portal-gtk"),
    "powerdevil_beside_the_portal_and_its_kde_backend": ("plasma", "portal-kde"),
}


class RealSleepHold(nkharness.NkTestCase):
    def start_desktop(self, desktop, portal=None):
        """A session with the desktop's own service (and the portal) running
        before the program; returns the session and the desktop's row."""
        current, service, query, held, free = DESKTOPS[desktop]
        absent = realdesktop.missing([service] + ([portal] if portal else []))
        if absent:
            self.skipTest(f"not installed: {', '.join(absent)} (scripts/deps.sh --test installs them)")
        s = self.start(ini=INI, start_program=False)
        realdesktop.start_service(s, service, current)
        if portal:
            realdesktop.start_service(s, portal, current)
        s.start_program(env={"XDG_CURRENT_DESKTOP": current})
        return s, (service, query, held, free)

    def wait_for(self, s, query, expected, what):
        """Waits until query(s) == expected; on a time-out, says what the service said last."""
        last = []

        def matches():
            last[:] = [query(s)]
            return last[0] == expected
        try:
            s.wait_until(matches, timeout=HOLD_TIMEOUT, interval=0.5, what=what)
        except nkharness.HarnessError as e:
            raise AssertionError(f"{e}; the service says {last[0]!r}, expected {expected!r}") from None

    def check_held_and_let_go(self, desktop, portal):
        s, (service, query, held, free) = self.start_desktop(desktop, portal)
        w = s.window("Ноктавель")
        self.assertEqual(query(s), free)  # nothing before a countdown
        mainwindow.start_minutes(s, "5")
        self.wait_for(s, query, held, f"{service} to hold the sleep off")
        mainwindow.cancel(s, w)
        self.wait_for(s, query, free, f"{service} to let go after the cancel")
        self.assertTrue(s.running())

    def check_held_again_after_a_restart(self, desktop):
        s, (service, query, held, free) = self.start_desktop(desktop)
        w = mainwindow.start_minutes(s, "5")
        self.wait_for(s, query, held, f"{service} to hold the sleep off")
        realdesktop.stop_service(s, service)
        # The name stays away a moment: a program that asks at once finds nobody.
        time.sleep(2)
        realdesktop.start_service(s, service, DESKTOPS[desktop][0])
        self.wait_for(s, query, held, f"the restarted {service} to hold the sleep off again")
        mainwindow.cancel(s, w)
        self.wait_for(s, query, free, f"the restarted {service} to let go after the cancel")
        self.assertTrue(s.running())

    def check_held_when_the_service_comes_later(self, desktop):
        """A login with the countdown in autostart: the countdown starts before
        the desktop's own service has its name on the bus, and the chain has
        ended with nothing held by the time it comes; it is asked then."""
        current, service, query, held, free = DESKTOPS[desktop]
        absent = realdesktop.missing([service])
        if absent:
            self.skipTest(f"not installed: {', '.join(absent)} (scripts/deps.sh --test installs them)")
        s = self.start(ini=INI, start_program=False)
        s.start_program(env={"XDG_CURRENT_DESKTOP": current})
        w = mainwindow.start_minutes(s, "5")
        time.sleep(1)
        began = time.monotonic()
        realdesktop.start_service(s, service, current)
        on_bus = time.monotonic() - began
        self.wait_for(s, query, held, f"{service}, come after the countdown started, to hold the sleep off")
        # The figures, for whoever reads the log.
        print(f"\n{service}: on the bus {on_bus:.1f} s after its start, holding {time.monotonic() - began:.1f} s "
              "after its start", file=sys.stderr)
        mainwindow.cancel(s, w)
        self.wait_for(s, query, free, f"{service} to let go after the cancel")
        self.assertTrue(s.running())

    def check_held_after_the_service_died_while_asked(self, desktop):
        """The desktop's own service dies before it answers the countdown's
        Inhibit (stopped, then killed while the call waits): its pending call
        ends with NoReply, and the service started again is asked."""
        current, service, query, held, free = DESKTOPS[desktop]
        absent = realdesktop.missing([service])
        if absent:
            self.skipTest(f"not installed: {', '.join(absent)} (scripts/deps.sh --test installs them)")
        s = self.start(ini=INI, start_program=False)
        p = realdesktop.start_service(s, service, current)
        s.start_program(env={"XDG_CURRENT_DESKTOP": current})
        os.killpg(p.pid, signal.SIGSTOP)
        try:
            w = mainwindow.start_minutes(s, "5")
            # Well within the 5 s the program gives an answer.
            time.sleep(1)
        finally:
            os.killpg(p.pid, signal.SIGKILL)
        p.wait(30)
        s.wait_until(lambda: query(s) is None, timeout=30, interval=0.2, what=f"{service} to leave the bus")
        began = time.monotonic()
        realdesktop.start_service(s, service, current)
        self.wait_for(s, query, held, f"{service}, started again after it died while asked, to hold the sleep off")
        print(f"\n{service}: holding {time.monotonic() - began:.1f} s after its second start", file=sys.stderr)
        mainwindow.cancel(s, w)
        self.wait_for(s, query, free, f"{service} to let go after the cancel")
        self.assertTrue(s.running())


def _add_rows():
    # One test per row, so that each row reports on its own.
    for row, (desktop, portal) in HOLD_ROWS.items():
        setattr(RealSleepHold, f"test_held_while_counting_and_let_go_at_a_cancel__{row}",
                lambda self, d=desktop, p=portal: self.check_held_and_let_go(d, p))
    for desktop in DESKTOPS:
        service = DESKTOPS[desktop][1].replace("-", "_")
        setattr(RealSleepHold, f"test_held_again_when_the_service_restarts__{service}",
                lambda self, d=desktop: self.check_held_again_after_a_restart(d))
        setattr(RealSleepHold, f"test_held_when_the_service_comes_after_the_countdown_started__{service}",
                lambda self, d=desktop: self.check_held_when_the_service_comes_later(d))
        setattr(RealSleepHold, f"test_held_when_the_service_dies_while_asked_and_comes_again__{service}",
                lambda self, d=desktop: self.check_held_after_the_service_died_while_asked(d))


_add_rows()

if __name__ == "__main__":
    nkharness.main()
