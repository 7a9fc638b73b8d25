#!/usr/bin/python3
"""Noktavel against the floor: a minimal Qt 6 Widgets window with a tray icon,
built in the same tree and measured in the same run on the same display.

usage: bench/run.py <build dir> [--runs N] [--short | --quick]

Prints, side by side with ratios to the floor:
  start-up      exec to the first mapped top-level window (X MapNotify event),
                median of N runs (default 7)
  memory        resident and anonymous memory, and the number of threads,
                3 s after start
  idle          CPU time and wakeups (voluntary context switches, all threads)
                over 20 s with nothing to do
  counting      the same over 20 s while a countdown runs (floor: one 1 s timer
                rewriting a label and the tray tooltip)
  accuracy      when the power request of minutes "1" reaches the mock logind,
                against 61 s after the click on the start button, and the drift
                over a 10-minute countdown (skipped with --short; --quick
                measures only start-up and memory)

Power requests go to a mock logind on a private D-Bus system bus started here,
and the program gets a private session bus with no session manager on it, so
the shut-down takes logind's route; the real buses are never reached.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay
from Xlib.ext import xtest

# Xvfb, the private buses and their helper processes, as the end-to-end tests start them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import xsession  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else sys.exit(__doc__)
RUNS = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 7
QUICK = "--quick" in sys.argv
SHORT = "--short" in sys.argv or QUICK
NOKTAVEL = os.path.join(BUILD, "noktavel")
FLOOR = os.path.join(BUILD, "bench_floor")
CLK_TCK = os.sysconf("SC_CLK_TCK")

class Rig:
    """Xvfb, a private system bus with a mock logind, and a scratch folder."""

    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix="nkbench-")
        self.procs = []
        self.display = xsession.start_xvfb(self.procs, self.tmp, "1280x800x24")
        self.bus = xsession.start_bus(self.procs, self.tmp, "system")
        # A session bus of our own: without one the program would look for the
        # user's, whose session manager would really power the machine off.
        services = os.path.join(self.tmp, "services")
        os.makedirs(services)
        self.session_bus = xsession.start_bus(self.procs, self.tmp, "session", services)
        activatable = subprocess.run(["dbus-send", f"--bus={self.session_bus}", "--print-reply",
                                      "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.ListActivatableNames"],
                                     capture_output=True, text=True).stdout
        if activatable.count('string "') != 1:
            sys.exit(f"refusing to run: the private session bus would start other services:\n{activatable}")
        self.env = dict(os.environ, DISPLAY=self.display, DBUS_SYSTEM_BUS_ADDRESS=self.bus,
                        DBUS_SESSION_BUS_ADDRESS=self.session_bus, XDG_RUNTIME_DIR=self.tmp,
                        QT_QPA_PLATFORM="xcb")
        for var in ("DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE", "XDG_CURRENT_DESKTOP"):
            self.env.pop(var, None)
        self.mocklog = os.path.join(self.tmp, "logind.log")
        xsession.spawn(self.procs, self.tmp, "dbusmock-logind",
                       ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind", "-l", self.mocklog],
                       env=self.env)
        deadline = time.time() + 10
        while time.time() < deadline and not self.mock_ready():
            time.sleep(0.05)
        # A current logind, whose PowerOffWithFlags the program asks first.
        subprocess.run(["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1",
                        "/org/freedesktop/login1", "org.freedesktop.DBus.Mock.AddMethod",
                        "string:org.freedesktop.login1.Manager", "string:PowerOffWithFlags", "string:t",
                        "string:", "string:"], env=self.env, capture_output=True, check=True)
        self.x = xdisplay.Display(self.display)
        self.x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()
        return self

    def mock_ready(self):
        probe = subprocess.run(["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1",
                                "/org/freedesktop/login1", "org.freedesktop.DBus.Peer.Ping"],
                               env=self.env, capture_output=True)
        return probe.returncode == 0

    def __exit__(self, *exc):
        xsession.stop_processes(self.procs)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def program_folder(self, name, ini=None):
        """A copy of Noktavel in a folder of its own, with the given fass.ini."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(NOKTAVEL, folder)
        for name in os.listdir(BUILD):
            if name == "ba.mp3" or (name.startswith("libnoktavel-") and name.endswith(".so")):
                shutil.copy2(os.path.join(BUILD, name), folder)
        if ini is not None:
            with open(os.path.join(folder, "fass.ini"), "w", newline="") as f:
                f.write(ini.replace("\n", "\r\n"))
        return os.path.join(folder, "noktavel")

    def drain(self):
        while self.x.pending_events():
            self.x.next_event()

    def start(self, cmd):
        """Starts cmd; returns (process, seconds from exec to its first mapped window)."""
        self.drain()
        t0 = time.monotonic()
        proc = subprocess.Popen(cmd, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while True:
            event = self.x.next_event()
            if event.type == X.MapNotify and not event.override:
                return proc, time.monotonic() - t0

    @staticmethod
    def stop(proc):
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return int(fields["VmRSS"].split()[0]), int(fields["RssAnon"].split()[0]), int(fields["Threads"])


def cpu_and_wakeups(pid):
    with open(f"/proc/{pid}/stat") as f:
        parts = f.read().rsplit(")", 1)[1].split()
    cpu = (int(parts[11]) + int(parts[12])) / CLK_TCK
    wakeups = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    wakeups += int(line.split()[1])
    return cpu, wakeups


def activity(rig, cmd, seconds=20, settle=3):
    proc, _ = rig.start(cmd)
    time.sleep(settle)
    rss, anon, threads = memory(proc.pid)
    cpu0, wake0 = cpu_and_wakeups(proc.pid)
    time.sleep(seconds)
    cpu1, wake1 = cpu_and_wakeups(proc.pid)
    rig.stop(proc)
    return {"rss": rss, "anon": anon, "threads": threads, "cpu": cpu1 - cpu0, "wakeups": (wake1 - wake0) / seconds if seconds else 0.0}


def power_request_time(rig, minutes, folder_name):
    """Seconds from the click on "Запуск таймер" to the PowerOff call at the mock.
    The click is a synthetic X event, so its moment is known to a millisecond."""
    ini = f"[komp]\nedit=1\ndatatime=0\n[time]\ncherez={minutes}\n[zadacha]\nproba=0\n"
    exe = rig.program_folder(folder_name, ini)
    proc, _ = rig.start([exe])
    time.sleep(1)
    # The window sits at 0,0 (no window manager); Button4's centre is 81,78.
    xtest.fake_input(rig.x, X.MotionNotify, x=81, y=78)
    xtest.fake_input(rig.x, X.ButtonPress, 1)
    xtest.fake_input(rig.x, X.ButtonRelease, 1)
    rig.x.sync()
    clicked = time.time()
    deadline = clicked + minutes * 60 + 30
    while time.time() < deadline:
        with open(rig.mocklog) as f:
            for line in f:
                stamp, _, call = line.partition(" ")
                # PowerOffWithFlags, or PowerOff on an older logind.
                if call.startswith("PowerOff") and float(stamp) > clicked:
                    rig.stop(proc)
                    return float(stamp) - clicked
        time.sleep(0.05)
    rig.stop(proc)
    return None


def ratio(a, b):
    return f"{a / b:5.2f}x" if b else "   - "


def main():
    for exe in (NOKTAVEL, FLOOR):
        if not os.path.exists(exe):
            sys.exit(f"missing {exe}: configure with -DNOKTAVEL_BUILD_BENCH=ON and build first")
    idle_ini = "[komp]\nedit=1\ndatatime=0\n"
    counting_ini = "[komp]\nedit=1\ndatatime=0\n[time]\ncherez=60\n[zadacha]\ntimer=1\nproba=-1\n"

    with Rig() as rig:
        idle_exe = rig.program_folder("idle", idle_ini)
        counting_exe = rig.program_folder("counting", counting_ini)

        # Warm the caches once for both, then alternate so drift in the machine's load hits both.
        for cmd in ([idle_exe], [FLOOR]):
            proc, _ = rig.start(cmd)
            rig.stop(proc)
        starts = {"noktavel": [], "floor": [], "floor with an edit box": []}
        for _ in range(RUNS):
            for name, cmd in (("noktavel", [idle_exe]), ("floor", [FLOOR]),
                              ("floor with an edit box", [FLOOR, "--edit"])):
                proc, seconds = rig.start(cmd)
                starts[name].append(seconds)
                rig.stop(proc)

        if QUICK:
            idle = {"noktavel": activity(rig, [idle_exe], seconds=0), "floor": activity(rig, [FLOOR], seconds=0)}
            counting = one_minute = ten_minutes = None
        else:
            idle = {"noktavel": activity(rig, [idle_exe]), "floor": activity(rig, [FLOOR])}
            counting = {"noktavel": activity(rig, [counting_exe]),
                        "floor": activity(rig, [FLOOR, "--counting"])}
            one_minute = power_request_time(rig, 1, "accuracy1")
            ten_minutes = None if SHORT else power_request_time(rig, 10, "accuracy10")

    n_start, f_start = statistics.median(starts["noktavel"]), statistics.median(starts["floor"])
    print(f"{'':34}{'Noktavel':>12}{'floor':>12}{'ratio':>9}")
    print(f"{'start-up, median of %d (ms)' % RUNS:34}{n_start * 1000:12.1f}{f_start * 1000:12.1f}  {ratio(n_start, f_start)}")
    e_start = statistics.median(starts["floor with an edit box"])
    print(f"{'  floor with one edit box (ms)':34}{'':12}{e_start * 1000:12.1f}  {ratio(n_start, e_start)}"
          "  (loads fonts before it maps, as any window with a text field)")
    for key, label in (("rss", "resident memory after 3 s (KiB)"), ("anon", "anonymous memory after 3 s (KiB)")):
        n, f = idle["noktavel"][key], idle["floor"][key]
        print(f"{label:34}{n:12d}{f:12d}  {ratio(n, f)}")
    print(f"{'threads after 3 s':34}{idle['noktavel']['threads']:12d}{idle['floor']['threads']:12d}")
    if QUICK:
        return
    for title, data in (("idle", idle), ("counting", counting)):
        n, f = data["noktavel"], data["floor"]
        print(f"{'CPU over 20 s %s (s)' % title:34}{n['cpu']:12.2f}{f['cpu']:12.2f}")
        print(f"{'wakeups per second %s' % title:34}{n['wakeups']:12.2f}{f['wakeups']:12.2f}")
    if one_minute is not None:
        print(f"{'minutes 1: request after (s)':34}{one_minute:12.3f}{61:12.3f}  (click -> mock logind)")
    else:
        print("minutes 1: no power request reached the mock")
    if ten_minutes is not None and one_minute is not None:
        drift = (ten_minutes - 601) - (one_minute - 61)
        print(f"{'minutes 10: request after (s)':34}{ten_minutes:12.3f}{601:12.3f}")
        print(f"{'drift over 10 minutes (ms)':34}{drift * 1000:12.1f}")
    print()
    print("goals: start-up <= 1.25x floor, resident memory <= 1.25x floor, 0 wakeups/s idle,"
          " <= 1.05 wakeups/s counting, drift < 20 ms over 10 minutes")


if __name__ == "__main__":
    main()
