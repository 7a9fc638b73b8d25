"""What the end-to-end harnesses and the start-up benchmark share: an Xvfb
display of their own, helper processes with logs in a scratch folder,
private D-Bus buses, X tool calls on that display, the program folder's
files, the settings file, and the test cases' start() and clean-up.

Standard library only; run with /usr/bin/python3. The importers put this
folder on sys.path themselves.
"""

import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time
from xml.sax.saxutils import escape as xml_escape


class HarnessError(AssertionError):
    pass


# --- helper processes -------------------------------------------------------

def spawn(procs, folder, name, argv, **kw):
    """Starts argv in a process group of its own, its output in folder/<name>.log
    unless kw says otherwise; appends (name, Popen) to procs."""
    log = open(os.path.join(folder, f"{name}.log"), "wb")
    kw.setdefault("stdout", log)
    kw.setdefault("stderr", log)
    p = subprocess.Popen(argv, start_new_session=True, **kw)
    log.close()
    procs.append((name, p))
    return p


def stop_processes(procs):
    """Ends the process groups of procs, last started first (SIGTERM, then SIGKILL)."""
    for _, p in reversed(procs):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(5)
        if p.stdout:
            p.stdout.close()
    del procs[:]


def start_xvfb(procs, folder, size):
    """Starts Xvfb on a display it picks itself (-displayfd); returns ":N"."""
    r, w = os.pipe()
    try:
        spawn(procs, folder, "xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", size,
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(w,))
    finally:
        os.close(w)
    number = b""
    deadline = time.monotonic() + 20
    with os.fdopen(r, "rb") as f:
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = f.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        raise HarnessError("Xvfb did not report a display; see " + folder)
    return ":" + number.decode().strip()


def wait_until(predicate, timeout=10, interval=0.1, what="the condition"):
    """Polls predicate until it returns something truthy, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# --- private D-Bus buses ----------------------------------------------------

# The only well-known system bus addresses; a test must never hand one on.
_REAL_SYSTEM_BUS = ("/var/run/dbus/system_bus_socket", "/run/dbus/system_bus_socket")
# Where the machine's own session buses listen.
_REAL_SESSION_BUS = ("/run/user/",)

# dbus-daemon --session also reads the machine's own service folders
# (<standard_session_servicedirs/>), whatever XDG_DATA_DIRS says: a session
# bus of our own names one folder of the test's as its only one.
_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
{servicedir}  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
{allow_user}  </policy>
</busconfig>
"""


def bus_config(kind, services=None):
    """The configuration of a private bus of kind "system" or "session"; a
    session bus starts services from the folder `services` only."""
    if kind not in ("system", "session"):
        raise HarnessError(f"no such bus: {kind!r}")
    if kind == "session" and not services:
        raise HarnessError("a private session bus needs a service folder of its own")
    servicedir = f"  <servicedir>{xml_escape(services)}</servicedir>\n" if services else ""
    allow_user = '    <allow user="*"/>\n' if kind == "system" else ""
    return _BUS_CONFIG.format(kind=kind, servicedir=servicedir, allow_user=allow_user)


def check_private_bus(address):
    """Refuses any address that could reach one of the machine's real buses."""
    if not address or not address.startswith("unix:"):
        raise HarnessError(f"refusing to run: bus address {address!r} is not a private bus")
    for real in _REAL_SYSTEM_BUS + _REAL_SESSION_BUS:
        if real in address:
            raise HarnessError(f"refusing to run: {address!r} is a real bus of this machine")


# A D-Bus client in a child process through dbus-python (a dependency of
# python3-dbusmock), so the harnesses themselves need only the standard library.
# Arguments: {"u": 4} for a uint32, {"o": path}, {"a{sv}": {...}}; the rest goes
# as dbus-python guesses.
_DBUS_CLIENT = r"""
import json, sys
import dbus
address, name, path, iface, method = sys.argv[1:6]
args = json.loads(sys.argv[6])
autostart = sys.argv[7] == "1"
timeout = float(sys.argv[8])

def plain(v):
    if isinstance(v, dbus.Boolean):
        return bool(v)
    if isinstance(v, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(v)
    if isinstance(v, int):
        return int(v)
    if isinstance(v, float):
        return float(v)
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    if isinstance(v, dict):
        return {str(k): plain(x) for k, x in v.items()}
    return str(v)

def typed(v):
    if isinstance(v, dict) and len(v) == 1:
        (kind, x), = v.items()
        if kind == "u":
            return dbus.UInt32(x)
        if kind == "o":
            return dbus.ObjectPath(x)
        if kind == "a{sv}":
            return dbus.Dictionary(x, signature="sv")
    return v

bus = dbus.bus.BusConnection(address)
try:
    if not autostart and not bus.name_has_owner(name):
        print(json.dumps({"error": "org.freedesktop.DBus.Error.NameHasNoOwner", "message": name}))
        sys.exit(0)
    obj = bus.get_object(name, path, introspect=False)
    result = obj.get_dbus_method(method, iface)(*[typed(a) for a in args], timeout=timeout)
except dbus.exceptions.DBusException as e:
    print(json.dumps({"error": e.get_dbus_name() or "", "message": e.get_dbus_message() or ""}))
    sys.exit(0)
print(json.dumps({"result": plain(result)}))
"""


def dbus_call(address, name, path, iface, method, args, autostart=False, timeout=20, env=None):
    """Calls a method on the private bus at address: (reply, stderr) with reply
    {"result": ...} or {"error": name, "message": text}; (None, stderr) when
    the client itself failed or took longer than timeout seconds (and a
    little). Names with no owner answer NameHasNoOwner unless autostart."""
    check_private_bus(address)
    if env is None:
        env = {k: v for k, v in os.environ.items() if not k.startswith("DBUS_")}
    try:
        r = subprocess.run(["/usr/bin/python3", "-c", _DBUS_CLIENT, address, name, path, iface, method,
                            json.dumps(list(args)), "1" if autostart else "0", str(timeout)],
                           capture_output=True, timeout=timeout + 10, env=env)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    if r.returncode != 0:
        return None, r.stderr.decode(errors="replace")
    return json.loads(r.stdout.decode() or "{}"), ""


def start_bus(procs, folder, kind, services=None, env=None):
    """Starts a private dbus-daemon (config and log in folder); returns its address."""
    config = os.path.join(folder, f"{kind}-bus.conf")
    with open(config, "w") as f:
        f.write(bus_config(kind, services))
    argv = ["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config]
    p = spawn(procs, folder, f"dbus-{kind}", argv, stdout=subprocess.PIPE, env=env)
    line = p.stdout.readline().decode().strip()
    if not line:
        raise HarnessError(f"the private {kind} bus did not start; see " + folder)
    check_private_bus(line)
    return line


# --- the program folder -----------------------------------------------------

def write_program_files(folder, ini, extra_files):
    """Writes extra_files ({name: str|bytes}) and, when ini is given, fass.ini
    into folder: str as UTF-8 exactly as given, bytes as they are."""
    files = dict(extra_files or {})
    if ini is not None:
        files["fass.ini"] = ini
    for fname, content in files.items():
        data = content.encode("utf-8") if isinstance(content, str) else content
        with open(os.path.join(folder, fname), "wb") as f:
            f.write(data)


def remove_session_folder(folder):
    """Removes a session's folder, unless NK_E2E_KEEP asks to keep it (and says where)."""
    if os.environ.get("NK_E2E_KEEP"):
        print(f"kept {folder}", file=sys.stderr)
    else:
        shutil.rmtree(folder, ignore_errors=True)


# --- the settings file ------------------------------------------------------

def read_ini_file(path):
    """The keys of a settings file the program wrote (UTF-8, CRLF) as {"section/key": value}."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    keys, section = {}, None
    for line in text.split("\r\n"):
        if line.startswith("["):
            section = line.strip("[]")
        elif "=" in line:
            key, _, value = line.partition("=")
            keys[f"{section}/{key}"] = value
    return keys


# --- a session on its own display -------------------------------------------

class XSession:
    """The part of a test session that lives on its own X display. Subclasses
    set self.dir (logs), self.display and self._procs ([(name, Popen)])."""

    x_timeout = 20        # seconds an X tool may take
    wait_interval = 0.1   # wait_until's polling interval

    def _spawn(self, name, argv, **kw):
        return spawn(self._procs, self.dir, name, argv, **kw)

    def _start_xvfb(self, size):
        self.display = start_xvfb(self._procs, self.dir, size)

    def _stop_processes(self):
        stop_processes(self._procs)

    def _helper_env(self):
        """The environment of the window manager and the tray host."""
        return dict(os.environ, DISPLAY=self.display)

    def x(self, *argv, timeout=None, check=True):
        """Runs an X client (xdotool, xwininfo, import...) on the session's display."""
        env = dict(os.environ, DISPLAY=self.display)
        r = subprocess.run(argv, env=env, capture_output=True, timeout=timeout or self.x_timeout)
        if check and r.returncode != 0:
            raise HarnessError(f"{' '.join(argv)} failed: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode("utf-8", "replace")

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        out = self.x("xdotool", "getwindowgeometry", "--shell", str(window))
        vals = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"])

    def wm_state(self, window):
        """"Normal", "Iconic", or "Withdrawn" (also for a window with no WM_STATE: hidden)."""
        out = self.x("xprop", "-id", str(window), "WM_STATE", check=False)
        m = re.search(r"window state: (\w+)", out)
        return m.group(1) if m else "Withdrawn"

    def wait_until(self, predicate, timeout=10, interval=None, what="the condition"):
        return wait_until(predicate, timeout, interval or self.wait_interval, what)

    def start_window_manager(self):
        """Starts openbox (it minimises, and its menus map like a desktop's) and
        waits until its event loop runs. Stopped with the session."""
        # Not _NET_SUPPORTING_WM_CHECK: openbox sets it early, and X events
        # that reach it between then and its event loop can lie in its own
        # queue unhandled until some later event comes, so a tray host's map
        # request made then goes unanswered. --startup runs just before the loop.
        ready = os.path.join(self.dir, "window-manager-ready")
        self._spawn("openbox", ["openbox", "--sm-disable", "--startup", "touch " + shlex.quote(ready)],
                    env=self._helper_env())
        self.wait_until(lambda: os.path.exists(ready), timeout=self.x_timeout, what="the window manager")

    def start_tray_host(self):
        """Starts trayer, an XEmbed tray, at the bottom right; returns its panel window."""
        trayer = self._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right",
                                        "--widthtype", "pixel", "--width", "100",
                                        "--heighttype", "pixel", "--height", "30"], env=self._helper_env())
        try:
            return self.window("panel")
        except HarnessError as e:
            state = "still running" if trayer.poll() is None else f"ended with {trayer.returncode}"
            raise HarnessError(f"{e}; trayer {state}, see {os.path.join(self.dir, 'trayer.log')}") from None


class SessionTestCaseMixin:
    """For unittest.TestCase subclasses: start() makes a session with
    new_session(**kw) and closes it after the test, showing the program's
    output (s.stdout(), s.stderr()) when the test failed."""

    stderr_tail = None  # characters of stderr to show; None for all

    def new_session(self, **kw):
        raise NotImplementedError

    def start(self, **kw):
        kw.setdefault("name", self._testMethodName)
        s = self.new_session(**kw)
        self.addCleanup(s.close)
        self.addCleanup(self._dump_on_failure, s, self._problems())
        return s

    def start_on_desktop(self, window_manager=True, tray_host=False, **kw):
        """start() with a window manager (openbox) and, if asked, an XEmbed tray
        (trayer) running before the program, which settles at start-up whether
        it has a tray."""
        s = self.start(start_program=False, **kw)
        if window_manager:
            s.start_window_manager()
        if tray_host:
            s.start_tray_host()
        s.start_program()
        return s

    def _problems(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(result.failures) + len(result.errors) if result else 0

    def _dump_on_failure(self, s, problems_before):
        # The program's own output explains a failed run better than a trace.
        if self._problems() > problems_before:
            err = s.stderr()
            if self.stderr_tail is None:
                sys.stderr.write(f"--- program stdout ---\n{s.stdout()}\n--- program stderr ---\n{err}\n")
            else:
                sys.stderr.write(f"--- program stdout ---\n{s.stdout()}\n"
                                 f"--- program stderr (last {self.stderr_tail} characters) ---\n"
                                 f"{err[-self.stderr_tail:]}\n")
