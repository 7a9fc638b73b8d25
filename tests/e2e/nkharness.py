"""End-to-end harness: the real noktavel binary under Xvfb with a mock logind.

Usage (run with /usr/bin/python3; ctest passes the built binary as argv[1]):

    import nkharness

    class PowerOffTest(nkharness.NkTestCase):
        def test_power_off(self):
            s = self.start(ini="[komp]\\r\\nedit=1\\r\\n")   # a Session, torn down after the test
            w = s.window("Ноктавель")                        # X window id, waits for it
            s.click(w, 20, 18)                                # client coordinates
            s.type_text("0")
            s.key("Return")
            s.shot(w, "after-start")                         # PNG in the session's folder
            s.wait_until(lambda: s.logind_calls("PowerOff"), what="a PowerOff call")
            self.assertEqual(s.logind_calls("PowerOff"), [[False]])

    if __name__ == "__main__":
        nkharness.main()

What a Session gives you (one per test, each with its own display and buses, so
e2e tests may run in parallel):
  - Xvfb on a free display (-displayfd), a private system bus with python3-dbusmock's
    logind template, and a private session bus; the program never sees the real ones.
    The session bus starts only the services of the session's own folder, so no
    desktop service of the machine can be started on it either.
  - session_mocks=[("gnome_session", {"variant": "mate"}), "notification_daemon", ...]:
    mocks on the session bus, started before the program (templates from
    tests/support/dbus, or python3-dbusmock's own); activatable=["kde_shutdown"]: mocks
    the session bus starts on demand, through a .service file.
    s.session_calls(template): the calls a session mock recorded, as logind_calls;
    s.notifications(): [(title, body), ...] shown through the mock notification daemon;
    s.started(template): whether the bus started an activatable mock;
    s.session_mock_call(template, method, *args): org.freedesktop.DBus.Mock on a session mock;
    s.activatable_names(bus="session"|"system"): what that bus would start on demand.
  - s.folder: a temporary program folder with a COPY of the binary, ba.mp3 and the
    libnoktavel-*.so modules when the build has them beside the binary, and fass.ini when `ini` is given (str is written
    as UTF-8 exactly as given, bytes as they are). Pass extra_files={"name": bytes|str}
    for more files. HOME and XDG_CONFIG_HOME point into the session's folder too.
  - s.window(title), s.windows(title), s.click(w, x, y, button=1), s.open_menu(w, x, y)
    (right click, then waits for the pop-up menu to map), s.type_text(text),
    s.key("ctrl+a"), s.focus(w), s.shot(w, name), s.geometry(w)
  - s.stdout(): what the program printed so far; s.running(); s.wait_exit(timeout)
  - s.logind_calls(method=None): calls recorded by the mock logind (GetCalls), as
    [[method, [args...]], ...] or, for one method, [[args...], ...];
    s.logind_refuse(method): later calls to the method get a D-Bus error reply;
    s.logind_clear(); s.mock_call(method, *args) for any other org.freedesktop.DBus.Mock call.
  - s.wait_until(predicate, timeout=10, what="..."): polls until truthy, else fails.
WestonSession is a Session in a Wayland desktop session (a headless Weston, with
its XWayland, with Xvfb beside it, or with no X server); NkTestCase subclasses
choose it with `session_class = nkharness.WestonSession`.
Set NK_E2E_KEEP=1 to keep the session folders (screenshots, logs) after the run.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# The harness code shared with the Wine stories and the benchmark.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xsession  # noqa: E402
from xsession import HarnessError, check_private_bus as _check_private_bus  # noqa: E402,F401

BINARY = None  # set by main() from argv[1]

LOGIND_NAME = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
LOGIND_IFACE = "org.freedesktop.login1.Manager"
MOCK_IFACE = "org.freedesktop.DBus.Mock"

# Local templates of the desktops' session managers; python3-dbusmock's own for the rest.
TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "dbus")
SESSION_MOCKS = {
    "gnome_session": ("org.gnome.SessionManager", "/org/gnome/SessionManager"),
    "ksmserver": ("org.kde.ksmserver", "/KSMServer"),
    "kde_shutdown": ("org.kde.Shutdown", "/Shutdown"),
    "xfce_session": ("org.xfce.SessionManager", "/org/xfce/SessionManager"),
    "lxqt_session": ("org.lxqt.session", "/LXQtSession"),
    "power_management": ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit"),
    "notification_daemon": ("org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
    "sni_watcher": ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"),
}

def read_ini(folder):
    """The keys of a fass.ini the program wrote (UTF-8, CRLF) as {"section/key": value}."""
    return xsession.read_ini_file(os.path.join(folder, "fass.ini"))


# A line of `xwininfo -tree` for a window of the program: size and absolute place.
_ICON_LINE = re.compile(r'"noktavel": \("noktavel" "noktavel"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')

def processes_of(path):
    """Pids whose executable is exactly path (the restarted program is no child of ours)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") == path:
                pids.append(int(entry))
        except OSError:
            pass
    return pids


def _template_argument(template):
    local = os.path.join(TEMPLATES, template + ".py")
    return os.path.abspath(local) if os.path.isfile(local) else template


class Session(xsession.XSession):
    """One program run with its own display, buses and program folder."""

    def __init__(self, binary, ini=None, extra_files=None, env=None, args=(),
                 start_program=True, name="session", size="1024x768x24",
                 session_mocks=(), activatable=()):
        if not binary or not os.path.isfile(binary):
            raise HarnessError(f"no built program at {binary!r} (pass it as the first argument)")
        self.binary = binary
        self.dir = tempfile.mkdtemp(prefix=f"nk-e2e-{name}-")
        self.folder = os.path.join(self.dir, "program")
        self.home = os.path.join(self.dir, "home")
        self.services = os.path.join(self.dir, "services")
        os.makedirs(self.folder)
        os.makedirs(os.path.join(self.home, ".config"))
        self._procs = []  # (name, Popen), stopped in reverse order
        self._shots = 0
        self.display = None
        self.system_bus = None
        self.session_bus = None
        self.program = None
        self._stdout_path = os.path.join(self.dir, "stdout.txt")
        self._stderr_path = os.path.join(self.dir, "stderr.txt")
        self._kept_output = {}  # the program's output, kept once the folder is gone
        try:
            self._prepare_folder(ini, extra_files)
            self._start_xvfb(size)
            self.system_bus = self._start_bus("system")
            self._write_services(activatable)
            self.session_bus = self._start_bus("session")
            self._start_logind()
            for mock in session_mocks:
                template, parameters = (mock, None) if isinstance(mock, str) else mock
                self.start_session_mock(template, parameters)
            if start_program:
                self.start_program(env=env, args=args)
        except BaseException:
            self.close()
            raise

    # --- set-up -------------------------------------------------------------

    def _prepare_folder(self, ini, extra_files):
        target = os.path.join(self.folder, os.path.basename(self.binary))
        shutil.copy2(self.binary, target)
        self.program_path = target
        # The signal and the modules the program opens from its own folder.
        built = os.path.dirname(self.binary)
        for name in ["ba.mp3"] + [n for n in os.listdir(built) if n.startswith("libnoktavel-") and n.endswith(".so")]:
            if os.path.isfile(os.path.join(built, name)):
                shutil.copy2(os.path.join(built, name), os.path.join(self.folder, name))
        xsession.write_program_files(self.folder, ini, extra_files)

    def _start_bus(self, kind):
        # The session bus starts services from the session's folder only:
        # none of the machine's own can come up on it.
        services = self.service_folder() if kind == "session" else None
        # What activated services inherit.
        env = dict(os.environ, XDG_DATA_DIRS=self.services, XDG_DATA_HOME=self.services, HOME=self.home)
        for var in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE"):
            env.pop(var, None)
        if kind == "session":
            env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus
        return xsession.start_bus(self._procs, self.dir, kind, services, env)

    def _env(self, extra=None):
        env = dict(os.environ)
        for var in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY",
                    "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE"):
            env.pop(var, None)
        env.update({
            "DISPLAY": self.display,
            "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus,
            "DBUS_SESSION_BUS_ADDRESS": self.session_bus,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_RUNTIME_DIR": self.dir,
            "LC_ALL": "C.UTF-8",
        })
        env.update(extra or {})
        for var, own in (("DBUS_SYSTEM_BUS_ADDRESS", self.system_bus),
                         ("DBUS_SESSION_BUS_ADDRESS", self.session_bus)):
            _check_private_bus(env.get(var))
            if env[var] != own:
                raise HarnessError(f"refusing to run: {var} is not the session's own bus")
        return env

    def service_folder(self):
        """The one folder the session bus starts services from."""
        return os.path.join(self.services, "dbus-1", "services")

    def _write_services(self, activatable):
        folder = self.service_folder()
        os.makedirs(folder)
        for template in activatable:
            name, _ = SESSION_MOCKS[template]
            marker = os.path.join(self.dir, f"started-{template}")
            with open(os.path.join(folder, name + ".service"), "w") as f:
                f.write(f"[D-BUS Service]\nName={name}\n"
                        f"Exec=/bin/sh -c 'touch {marker}; exec /usr/bin/python3 -m dbusmock --session "
                        f"-t {_template_argument(template)}'\n")

    def stop_system_bus(self):
        """Ends the private system bus (and the mock logind with it): the program
        finds no system bus at its next request."""
        for name, p in self._procs:
            if name in ("logind", "dbus-system") and p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(5)

    def started(self, template):
        """Whether the session bus started the activatable mock."""
        return os.path.exists(os.path.join(self.dir, f"started-{template}"))

    def start_session_mock(self, template, parameters=None):
        name, path = SESSION_MOCKS[template]
        argv = ["/usr/bin/python3", "-m", "dbusmock", "--session", "-t", _template_argument(template)]
        if parameters:
            argv += ["-p", json.dumps(parameters)]
        self._spawn(f"mock-{template}", argv, env=self._env())
        self.wait_until(lambda: self._mock_client(name, path, MOCK_IFACE, "GetCalls", [], check=False,
                                                  address=self.session_bus).get("result") is not None,
                        timeout=20, what=f"the mock {template} on the private session bus")

    def session_mock_call(self, template, method, *args):
        """Calls a method of org.freedesktop.DBus.Mock on a session mock."""
        name, path = SESSION_MOCKS[template]
        return self._mock_client(name, path, MOCK_IFACE, method, list(args), address=self.session_bus)

    def session_calls(self, template):
        """Calls the session mock recorded, as [[method, [args...]], ...]; [] while it does not run."""
        name, path = SESSION_MOCKS[template]
        reply = self._mock_client(name, path, MOCK_IFACE, "GetCalls", [], check=False, address=self.session_bus,
                                  autostart=False)
        return [[c[1], c[2]] for c in reply.get("result", [])]

    def notifications(self):
        """(title, body) of each notification the program asked the mock daemon to show."""
        return [(args[3], args[4]) for method, args in self.session_calls("notification_daemon")
                if method == "Notify"]

    def _start_logind(self):
        self._spawn("logind", ["/usr/bin/python3", "-m", "dbusmock", "--system",
                               "--template", "logind"], env=self._env())
        self.wait_until(lambda: self._mock_client(LOGIND_NAME, LOGIND_PATH, MOCK_IFACE,
                                                  "GetCalls", [], check=False).get("result") is not None,
                        timeout=20, what="the mock logind on the private bus")

    def start_program(self, env=None, args=()):
        out = open(self._stdout_path, "wb")
        err = open(self._stderr_path, "wb")
        self.program = self._spawn("program", [self.program_path, *args], cwd=self.dir,
                                   env=self._env(env), stdout=out, stderr=err)
        out.close()
        err.close()
        return self.program

    # --- the program --------------------------------------------------------

    def _read_output(self, path):
        if path in self._kept_output:
            return self._kept_output[path]
        try:
            with open(path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def stdout(self):
        """Everything the program wrote to standard output so far."""
        return self._read_output(self._stdout_path)

    def stderr(self):
        return self._read_output(self._stderr_path)

    def running(self):
        return self.program is not None and self.program.poll() is None

    def wait_exit(self, timeout=10):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program did not exit within {timeout} s") from None

    # --- X ------------------------------------------------------------------

    def windows(self, title, timeout=20, visible=True):
        """Ids of the windows whose title is exactly `title`, waiting for one."""
        pattern = "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title) + "$"
        argv = ["xdotool", "search", "--sync"]
        if visible:
            argv.append("--onlyvisible")
        argv += ["--name", pattern]
        deadline = time.monotonic() + timeout
        while True:
            try:
                out = self.x(*argv, timeout=max(1.0, deadline - time.monotonic()))
                return [int(w) for w in out.split()]
            except subprocess.TimeoutExpired:
                raise HarnessError(f"no window titled {title!r} within {timeout} s; "
                                   f"program stderr: {self.stderr()}") from None
            except HarnessError as e:
                # xdotool gives up when a window it is looking at goes away
                # meanwhile (a menu closing, a tooltip): look again.
                if "BadWindow" not in str(e) or time.monotonic() > deadline:
                    raise

    def window(self, title, timeout=20, visible=True):
        return self.windows(title, timeout, visible)[0]

    def focus(self, window):
        self.x("xdotool", "windowfocus", "--sync", str(window))

    def click(self, window, x, y, button=1):
        """Clicks at (x, y) in the window's client coordinates."""
        self.x("xdotool", "mousemove", "--sync", "--window", str(window), str(x), str(y),
               "click", str(button))

    def mapped_windows(self):
        out = self.x("xdotool", "search", "--onlyvisible", "--classname", "noktavel", check=False)
        return set(out.split())

    def open_menu(self, window, x, y, button=3, timeout=10):
        """Clicks (right, by default) and waits until a new window of the program,
        the pop-up menu, is on screen: keys sent before it maps would go elsewhere."""
        before = self.mapped_windows()
        self.click(window, x, y, button=button)
        self.wait_until(lambda: self.mapped_windows() - before, timeout=timeout, interval=0.05,
                        what="the pop-up menu")

    def type_text(self, text, delay_ms=20):
        """Types into whatever has the keyboard focus (click the field first)."""
        self.x("xdotool", "type", "--delay", str(delay_ms), "--", text)

    def key(self, *keys):
        """Sends key names as xdotool knows them: "Return", "ctrl+a", "BackSpace"."""
        self.x("xdotool", "key", "--", *keys)

    def shot(self, window, name=None):
        """Saves a PNG of the window in the session's folder and returns its path."""
        self._shots += 1
        path = os.path.join(self.dir, f"{name or 'shot'}-{self._shots}.png")
        self.x("import", "-window", str(window), path)
        return path

    # --- the mock logind ----------------------------------------------------

    def _mock_client(self, name, path, iface, method, args, check=True, address=None, autostart=True):
        reply, err = xsession.dbus_call(address or self.system_bus, name, path, iface, method, args,
                                        autostart=autostart, env=self._env())
        if reply is None:
            if check:
                raise HarnessError(f"{method} on the mock failed: {err}")
            return {}
        if check and "error" in reply:
            raise HarnessError(f"{method} on the mock failed: {reply}")
        return reply

    def mock_call(self, method, *args):
        """Calls a method of org.freedesktop.DBus.Mock on the mock logind."""
        return self._mock_client(LOGIND_NAME, LOGIND_PATH, MOCK_IFACE, method, list(args))["result"]

    def logind_call(self, method, *args):
        """Calls logind itself, as a client would; returns the reply dict."""
        return self._mock_client(LOGIND_NAME, LOGIND_PATH, LOGIND_IFACE, method, list(args), check=False)

    def logind_calls(self, method=None):
        """Calls the mock logind recorded, as [[method, [args...]], ...], or the
        argument lists of one method. Without a method, the idle lock that every
        countdown takes (Inhibit) is left out; ask for "Inhibit" to see it."""
        calls = [[c[1], c[2]] for c in self.mock_call("GetCalls")]
        if method is None:
            return [c for c in calls if c[0] != "Inhibit"]
        return [args for m, args in calls if m == method]

    def logind_clear(self):
        self.mock_call("ClearCalls")

    def logind_refuse(self, method, error="org.freedesktop.DBus.Error.AccessDenied",
                      message="Access denied"):
        """Later calls to `method` (with one boolean argument) get a D-Bus error reply."""
        code = f"raise dbus.exceptions.DBusException({message!r}, name={error!r})"
        self.mock_call("AddMethod", LOGIND_IFACE, method, "b", "", code)

    # --- the private session bus -------------------------------------------

    def session_call(self, name, path, iface, method, *args):
        """Calls a method on the private session bus as a client would; returns the
        reply dict: {"result": ...} or {"error": ..., "message": ...}, {} when the
        client itself failed."""
        return self._mock_client(name, path, iface, method, list(args), check=False, address=self.session_bus)

    def activatable_names(self, bus="session"):
        """The names the private bus (session or system) would start on demand."""
        reply = self._mock_client("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "ListActivatableNames", [], check=False,
                                  address=self.session_bus if bus == "session" else self.system_bus)
        if "result" not in reply:
            raise HarnessError(f"ListActivatableNames on the {bus} bus failed: {reply}")
        return reply["result"]

    def session_names(self):
        """The names on the private session bus."""
        reply = self.session_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "ListNames")
        return reply.get("result") or []

    # --- window manager and tray ------------------------------------------

    def _helper_env(self):
        # The window manager and the tray host see the session's own buses.
        return self._env()

    def shown(self, title):
        """The ids of the windows titled exactly `title` that are on screen now."""
        argv = ["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"]
        return [int(w) for w in self.x(*argv, check=False).split()]

    def tray_icon(self):
        """Where the program's icon sits in trayer's panel, (x, y) on the screen, or None.
        The embedded icon window is found in the window tree: xdotool's search
        does not reach into the panel."""
        px, py, pw, ph = self.geometry(self.window("panel"))
        for line in self.x("xwininfo", "-root", "-tree").splitlines():
            m = _ICON_LINE.search(line)
            if m:
                width, height, x, y = (int(v) for v in m.groups())
                if width > 1 and px <= x < px + pw and py <= y < py + ph:
                    return x + width // 2, y + height // 2
        return None

    def open_tray_menu(self):
        """Right-clicks the program's tray icon and waits for its menu to map. An
        icon just docked may not take the first click yet, so one more is given."""
        icon = self.wait_until(self.tray_icon, what="the icon in the tray")
        for attempt in range(2):
            before = self.mapped_windows()
            self.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]), "click", "3")
            try:
                return self.wait_until(lambda: self.mapped_windows() - before, timeout=5 * (attempt + 1),
                                       what="the tray menu")
            except HarnessError:
                if attempt:
                    raise

    # --- waiting and tear-down ---------------------------------------------

    def close(self):
        self._stop_strays()
        self._stop_processes()
        self._stop_strays()
        for path in (self._stdout_path, self._stderr_path):
            self._kept_output[path] = self._read_output(path)
        xsession.remove_session_folder(self.dir)

    def _stop_strays(self):
        """Ends processes the program started from its own copy (a restart, say):
        they run this session's binary, which no other process can."""
        path = getattr(self, "program_path", None)
        if not path:
            return
        for pid in processes_of(path):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class WestonSession(Session):
    """A Session in a Wayland desktop session: a headless Weston, with
    WAYLAND_DISPLAY and XDG_SESSION_TYPE=wayland set for the program. Its X server:
      x_server="xwayland": Weston's own XWayland (--xwayland); Weston's window
          manager places X windows itself and knows no minimising.
      x_server="xvfb": Xvfb beside Weston, standing in for an XWayland whose
          windows go where they are put, so that places can be checked.
      x_server=None: none at all; the program has no DISPLAY.
    With an X server, s.display and the X helpers (s.window, s.x, ...) work on it."""

    WAYLAND_SOCKET = "nk-wayland"  # in the session's own XDG_RUNTIME_DIR

    def __init__(self, binary, x_server="xwayland", **kw):
        if x_server not in ("xwayland", "xvfb", None):
            raise HarnessError(f"no such X server for a Weston session: {x_server!r}")
        self.x_server = x_server
        super().__init__(binary, **kw)

    def _start_xvfb(self, size):
        if self.x_server == "xvfb":
            super()._start_xvfb(size)
        width, height = size.split("x")[:2]
        log = os.path.join(self.dir, "weston-own.log")
        argv = ["weston", "--backend=headless-backend.so", "--socket=" + self.WAYLAND_SOCKET,
                f"--width={width}", f"--height={height}", "--idle-time=0", "--log=" + log]
        xwayland = self.x_server == "xwayland"
        if xwayland:
            argv.append("--xwayland")
            # Weston's XWayland listens there and gives up when it is missing.
            if not os.path.isdir("/tmp/.X11-unix"):
                os.makedirs("/tmp/.X11-unix", exist_ok=True)
                os.chmod("/tmp/.X11-unix", 0o1777)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.dir
        # Weston and what it starts (XWayland, its shell) come up before the
        # private buses: give them none rather than the machine's.
        nowhere = "unix:path=" + os.path.join(self.dir, "no-bus")
        env.update({"DBUS_SYSTEM_BUS_ADDRESS": nowhere, "DBUS_SESSION_BUS_ADDRESS": nowhere})
        self._spawn("weston", argv, env=env)

        def started():
            if not os.path.exists(os.path.join(self.dir, self.WAYLAND_SOCKET)):
                return None
            if not xwayland:
                return True
            # XWayland itself starts at the first X client; its display is named now.
            try:
                with open(log, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        if "xserver listening on display " in line:
                            return line.split()[-1]
            except FileNotFoundError:
                pass
            return None
        found = self.wait_until(started, timeout=20, what="Weston and its sockets")
        if xwayland:
            self.display = found

    def _env(self, extra=None):
        env = super()._env(extra)
        env.update({"WAYLAND_DISPLAY": self.WAYLAND_SOCKET, "XDG_SESSION_TYPE": "wayland"})
        if self.x_server is None:
            env.pop("DISPLAY", None)
        env.update(extra or {})
        return env

    def qt_platform_plugins(self):
        """The Qt platform plugins the running program has loaded: {"xcb"}, {"wayland"}."""
        plugins = set()
        with open(f"/proc/{self.program.pid}/maps") as f:
            for line in f:
                name = os.path.basename(line.split()[-1]) if "/platforms/" in line else ""
                if name.startswith("libq") and name.endswith(".so"):
                    plugins.add(name[len("libq"):-len(".so")])
        return plugins


class NkTestCase(xsession.SessionTestCaseMixin, unittest.TestCase):
    """A test case whose start() makes a Session that is closed after the test."""

    binary = None
    session_class = Session  # or WestonSession

    def new_session(self, **kw):
        return self.session_class(self.binary or BINARY, **kw)


def main():
    """unittest.main() after taking the binary's path from argv[1]."""
    global BINARY
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit("usage: test_x.py <path to the built noktavel> [unittest options]")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
