"""End-to-end harness for the Windows program under Wine in Xvfb.

Usage (run with /usr/bin/python3; ctest passes the paths):

    test_x.py <noktavel.exe> <endsession_window.exe> <command_recorder.exe> <template prefix>

    import winharness

    class Story(winharness.WineTestCase):
        def test_power_off(self):
            s = self.start(ini="[komp]\\r\\nedit=1\\r\\n[time]\\r\\ncherez=0\\r\\n"
                                   "[zadacha]\\r\\ntimer=1\\r\\n", trace=True)
            w = s.window("Ноктавель")
            s.wait_until(lambda: s.calls("user32.ExitWindowsEx"), what="the request")

What a WineSession gives you:
  - its own Wine prefix, a copy of the run's template (make_template()), so
    its own wineserver: a shut-down that Wine carries out ends only the
    programs of that prefix. The harness boots that server's session itself,
    before the first program (see _boot()); `wineserver -k` ends it when the
    session closes.
  - Xvfb on a free display (-displayfd); no D-Bus bus at all (Wine's drivers
    get an address that leads nowhere rather than the machine's buses).
  - s.folder: the program folder C:\\Noktavel inside the prefix, holding a
    COPY of noktavel.exe, ba.mp3 when the build has it beside the exe, and
    fass.ini when `ini` is given (str written as UTF-8 as given, bytes as they are).
  - trace=True: Wine's relay trace of the functions in RELAY_INCLUDE, for
    every process of the prefix; s.calls("user32.ExitWindowsEx") gives the
    argument texts of each call, in order.
  - fake_programs=("rundll32.exe",): system programs of the prefix replaced by
    the command recorder; s.recorded("rundll32.exe") gives the command lines
    they were started with.
  - s.start_endsession_window("refuse"|"agree"): our own Win32 window that
    answers WM_QUERYENDSESSION so and logs what it is asked; s.endsession_log().
  - s.window(title), s.shown(title), s.click(w, x, y), s.open_menu(w, x, y) (right
    click, then waits for the pop-up to map), s.key(...), s.geometry(w),
    s.x(...) for any X tool on the session's display, s.wine(...) for a Wine
    command in the prefix (reg query, say), s.running(), s.wait_exit().
  - s.start_window_manager(), s.start_tray_host(), s.tray_icon().
Set NK_E2E_KEEP=1 to keep the session folders (traces, logs) after the run.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The harness code shared with the Linux end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xsession  # noqa: E402
from xsession import HarnessError  # noqa: E402,F401

NOKTAVEL = ENDSESSION_WINDOW = COMMAND_RECORDER = TEMPLATE = None  # set by main()

PROGRAM_DIR = "Noktavel"  # C:\Noktavel in every prefix
# The calls the relay trace shows: the shut-down request with its privilege
# steps, the shell calls (sleep, links, restart) and the process starts.
RELAY_INCLUDE = ";".join([
    "user32.ExitWindowsEx", "advapi32.OpenProcessToken", "advapi32.LookupPrivilegeValueW",
    "advapi32.AdjustTokenPrivileges", "shell32.ShellExecuteW", "kernel32.CreateProcessW",
    "kernel32.SetThreadExecutionState", "kernelbase.SetThreadExecutionState",
])
# Files of a prefix that nothing writes once wineboot has made them: the clones
# share them with the template instead of copying 700 MB per story.
_SHARED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax", ".tlb",
                    ".nls", ".ttf", ".fon", ".ds", ".mui", ".com", ".msstyles", ".vxd", ".dll16", ".exe16")


def read_ini(folder):
    """The keys of the fass.ini in folder (UTF-8, CRLF) as {"section/key": value}."""
    return xsession.read_ini_file(os.path.join(folder, "fass.ini"))


def _wine_env(prefix, home, display=None, debug="-all", native=()):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "WINEPREFIX", "WINEDEBUG",
                        "WINEDLLOVERRIDES", "WINESERVER", "WINELOADER", "WINEARCH")}
    nowhere = "unix:path=" + os.path.join(home, "no-bus")
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": "win64",
        "WINEDEBUG": debug,
        # No Mono or Gecko installer prompts (nothing here needs them),
        # and the faked system programs loaded from their files, not Wine's own.
        "WINEDLLOVERRIDES": ";".join(["mscoree,mshtml="] + [f"{name}=n" for name in native]),
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "DBUS_SYSTEM_BUS_ADDRESS": nowhere,
        "DBUS_SESSION_BUS_ADDRESS": nowhere,
        "LC_ALL": "C.UTF-8",
    })
    if display:
        env["DISPLAY"] = display
    return env


def _check_prefix(prefix):
    """Refuse the user's own prefix: every story works in a temporary one."""
    real = os.path.realpath(prefix)
    for own in (os.path.expanduser("~/.wine"), os.path.expanduser("~")):
        if real == os.path.realpath(own):
            raise HarnessError(f"refusing to use {prefix!r}: not a test prefix")


def make_template(path):
    """Makes the run's template prefix at path (wineboot, about 20 s), with
    the relay filter and no crash dialogs. Its wineserver is ended after."""
    _check_prefix(path)
    shutil.rmtree(path, ignore_errors=True)
    home = path + ".home"
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    env = _wine_env(path, home)
    log = open(path + ".log", "wb")
    try:
        subprocess.run(["wineboot", "-i"], env=env, stdout=log, stderr=log, check=True, timeout=300)
        for key, name, value in (
                (r"HKCU\Software\Wine\Debug", "RelayInclude", RELAY_INCLUDE),
                (r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", None)):
            kind, data = ("REG_SZ", value) if value is not None else ("REG_DWORD", "0")
            subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"],
                           env=env, stdout=log, stderr=log, check=True, timeout=120)
        # The registry reaches its files when the wineserver ends.
        subprocess.run(["wineserver", "-w"], env=env, stdout=log, stderr=log, timeout=120)
    finally:
        log.close()
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    if not os.path.isfile(os.path.join(path, "user.reg")):
        raise HarnessError(f"wineboot made no prefix at {path}; see {path}.log")


def clone_prefix(template, target):
    """A prefix of its own for one story: the registry and every small file
    copied, the system's binaries hard-linked. Replace a shared file by
    unlinking it first (replace_file), never by writing into it."""
    for root, dirs, files in os.walk(template):
        rel = os.path.relpath(root, template)
        out = os.path.normpath(os.path.join(target, rel))
        os.makedirs(out, exist_ok=True)
        for name in dirs + files:
            src = os.path.join(root, name)
            dst = os.path.join(out, name)
            if os.path.islink(src):
                os.symlink(os.readlink(src), dst)
                if name in dirs:
                    dirs.remove(name)
            elif name in files:
                if name.lower().endswith(_SHARED_SUFFIXES):
                    os.link(src, dst)
                else:
                    shutil.copy2(src, dst)


def replace_file(path, source):
    os.unlink(path)
    shutil.copy2(source, path)


_RELAY_CALL = re.compile(r"^([0-9a-f]+):([0-9a-f]+):Call ([\w.]+)\((.*)\) ret=[0-9a-f]+\s*$")


_RELAY_ARGUMENT = re.compile(r'(?:[0-9a-f]+ )?L?"(?:[^"\\]|\\.)*"|[^,]+')


def _relay_argument(text):
    """A string argument without the pointer before it; a number cut to its
    low 32 bits, since the trace shows whole registers and a 32-bit argument
    may come with stale upper bits."""
    m = re.match(r'(?:[0-9a-f]+ )?(L?".*")$', text)
    if m:
        return m.group(1)
    if re.fullmatch(r"[0-9a-f]+", text):
        return f"{int(text, 16) & 0xFFFFFFFF:08x}"
    return text


def relay_trace(text):
    """The relay-traced calls of a Wine trace written with +pid,+relay, in
    order, as (process, thread, "dll.Name", arguments). The dll is in lower
    case; the arguments read '00000000,L"open",L"cmd.exe",...' (see
    _relay_argument)."""
    calls = []
    for line in text.splitlines():
        m = _RELAY_CALL.match(line)
        if m:
            process, thread, function, args = m.groups()
            dll, _, name = function.partition(".")
            args = ",".join(_relay_argument(a) for a in _RELAY_ARGUMENT.findall(args))
            calls.append((process, thread, dll.lower() + "." + name, args))
    return calls


def relay_calls(text, function):
    """The arguments of each traced call of function ("user32.ExitWindowsEx"), in order."""
    return [args for _, _, name, args in relay_trace(text) if name == function]


class WineSession(xsession.XSession):
    """One run of noktavel.exe with its own prefix, wineserver and display."""

    x_timeout = 60
    wait_interval = 0.2

    def __init__(self, ini=None, extra_files=None, trace=False, fake_programs=(),
                 start_program=True, name="story", size="1024x768x24"):
        for what, path in (("noktavel.exe", NOKTAVEL), ("template prefix", TEMPLATE)):
            if not path or not os.path.exists(path):
                raise HarnessError(f"no {what} at {path!r}")
        self.dir = tempfile.mkdtemp(prefix=f"nk-wine-{name}-")
        self.prefix = os.path.join(self.dir, "prefix")
        self.home = os.path.join(self.dir, "home")
        os.makedirs(os.path.join(self.home, ".config"))
        self.trace = trace
        self.fake_programs = tuple(fake_programs)
        self._procs = []  # (name, Popen), stopped in reverse order
        self.display = None
        self.program = None
        self._stdout_path = os.path.join(self.dir, "program-stdout.txt")
        self._stderr_path = os.path.join(self.dir, "program-stderr.txt")  # the relay trace too
        self._kept = {}
        self._endsession_log = None
        self._booted = False
        try:
            _check_prefix(self.prefix)
            clone_prefix(TEMPLATE, self.prefix)
            self.folder = os.path.join(self.prefix, "drive_c", PROGRAM_DIR)
            self.windows_folder = "C:\\" + PROGRAM_DIR
            self._prepare_folder(ini, extra_files)
            system32 = os.path.join(self.prefix, "drive_c", "windows", "system32")
            for program in fake_programs:
                replace_file(os.path.join(system32, program), COMMAND_RECORDER)
            self._start_xvfb(size)
            if start_program:
                self.start_program()
        except BaseException:
            self.close()
            raise

    # --- set-up -------------------------------------------------------------

    def _prepare_folder(self, ini, extra_files):
        os.makedirs(self.folder)
        self.program_path = os.path.join(self.folder, "noktavel.exe")
        shutil.copy2(NOKTAVEL, self.program_path)
        built = os.path.dirname(NOKTAVEL)
        if os.path.isfile(os.path.join(built, "ba.mp3")):
            shutil.copy2(os.path.join(built, "ba.mp3"), os.path.join(self.folder, "ba.mp3"))
        xsession.write_program_files(self.folder, ini, extra_files)

    def env(self):
        debug = "+pid,+relay" if self.trace else "-all"
        return _wine_env(self.prefix, self.home, self.display, debug, self.fake_programs)

    def _boot(self):
        """Boots the prefix's session once, before the story's first Wine
        program, in a process of the harness's own: the services of a boot
        keep the output of the process that started it open until the
        session ends (a `wine reg query` read through a pipe would wait for
        the whole story), and a session left without programs winds down
        after a second, so that a command then waits for a new boot. The
        server stays (-p) until close(). On the session's display, after any
        window manager and tray the story starts first."""
        if self._booted:
            return
        self._booted = True
        env = _wine_env(self.prefix, self.home, self.display)
        with open(os.path.join(self.dir, "boot.log"), "ab") as log:
            subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                           stderr=log, check=True, timeout=60)
            subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                           stdout=log, stderr=log, check=True, timeout=300)

    def start_program(self):
        """Starts C:\\Noktavel\\noktavel.exe; stdout and stderr (with the
        relay trace) go to files of the session. The working folder is the
        session's, not the program's, so a file the program must keep beside
        itself cannot land there by chance."""
        self._boot()
        out = open(self._stdout_path, "ab")
        err = open(self._stderr_path, "ab")
        try:
            self.program = subprocess.Popen(["wine", self.windows_folder + "\\noktavel.exe"],
                                            cwd=self.dir, env=self.env(), stdout=out, stderr=err,
                                            start_new_session=True)
        finally:
            out.close()
            err.close()
        self._procs.append(("noktavel", self.program))
        return self.program

    def start_endsession_window(self, answer):
        """Starts our own window that answers WM_QUERYENDSESSION with FALSE
        ("refuse") or TRUE ("agree"); waits until it is up."""
        self._boot()
        local = os.path.join(self.prefix, "drive_c", "endsession_window.exe")
        shutil.copy2(ENDSESSION_WINDOW, local)
        self._endsession_log = os.path.join(self.prefix, "drive_c", f"endsession-{answer}.log")
        self._spawn(f"endsession-{answer}",
                    ["wine", "C:\\endsession_window.exe", f"C:\\endsession-{answer}.log", answer],
                    env=_wine_env(self.prefix, self.home, self.display))
        self.wait_until(lambda: "ready" in self.endsession_log(), timeout=60, what="our end-session window")
        return self.window("nk-refuses" if answer == "refuse" else "nk-agrees")

    def endsession_log(self):
        if not self._endsession_log:
            return []
        try:
            with open(self._endsession_log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    # --- looking at the program ---------------------------------------------

    def stdout(self):
        return self._read(self._stdout_path)

    def stderr(self):
        return self._read(self._stderr_path)

    def _read(self, path):
        if path in self._kept:
            return self._kept[path]
        try:
            with open(path, "rb") as f:
                return f.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def calls(self, function):
        """The relay-traced calls of function ("user32.ExitWindowsEx"): their argument texts."""
        if not self.trace:
            raise HarnessError("the session was started without trace=True")
        return relay_calls(self.stderr(), function)

    def trace_calls(self):
        """Every relay-traced call so far: [(process, thread, "dll.Name", arguments)]."""
        if not self.trace:
            raise HarnessError("the session was started without trace=True")
        return relay_trace(self.stderr())

    def recorded(self, program):
        """The command lines a faked system program was started with."""
        path = os.path.join(self.prefix, "drive_c", "windows", "system32", program + ".log")
        try:
            with open(path, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def running(self):
        return self.program is not None and self.program.poll() is None

    def wait_exit(self, timeout=30):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program did not end within {timeout} s")

    def wine(self, *args, check=True, timeout=120):
        """A Wine command in the session's prefix (the program's wineserver):
        its standard output as text."""
        self._boot()
        r = subprocess.run(["wine", *args], env=_wine_env(self.prefix, self.home, self.display),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        if check and r.returncode != 0:
            raise HarnessError(f"wine {' '.join(args)} failed: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode("utf-8", errors="replace")

    # --- X -------------------------------------------------------------------

    def shown(self, title):
        argv = ["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"]
        return [int(w) for w in self.x(*argv, check=False).split()]

    def window(self, title, timeout=60):
        """The X window of the visible top-level window titled exactly title."""
        found = self.wait_until(lambda: self.shown(title), timeout=timeout, what=f"the window {title!r}")
        return found[0]

    def click(self, window, x, y, button=1):
        self.x("xdotool", "mousemove", "--sync", "--window", str(window), str(x), str(y))
        self.x("xdotool", "click", str(button))

    def key(self, *keys):
        for k in keys:
            self.x("xdotool", "key", "--delay", "60", k)
            time.sleep(0.15)

    def mapped_windows(self):
        out = self.x("xdotool", "search", "--onlyvisible", "--name", "", check=False)
        return set(int(w) for w in out.split())

    # --- window manager and tray ------------------------------------------

    def tray_icon(self):
        """The centre of the first icon docked in trayer's panel, on the
        screen, or None: a window inside the panel's tree smaller than it."""
        panel = self.window("panel")
        _, _, pw, ph = self.geometry(panel)
        for line in self.x("xwininfo", "-id", str(panel), "-tree").splitlines():
            m = re.search(r"^\s+0x[0-9a-f]+ .*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
            if m:
                width, height, x, y = (int(v) for v in m.groups())
                if 1 < width < pw and 1 < height <= ph:
                    return x + width // 2, y + height // 2
        return None

    def open_menu(self, window, x, y):
        """Right-clicks the window at (x, y) and waits for a pop-up menu to map."""
        before = self.mapped_windows()
        self.click(window, x, y, button=3)
        return self.wait_until(lambda: self.mapped_windows() - before, timeout=15, what="the pop-up menu")

    # --- tear-down -----------------------------------------------------------

    def close(self):
        if os.path.isdir(getattr(self, "prefix", "")):
            # Every Wine process of this prefix, and only those, ends with its wineserver.
            subprocess.run(["wineserver", "-k"], env=_wine_env(self.prefix, self.home),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self._stop_processes()
        for path in (self._stdout_path, self._stderr_path):
            self._kept[path] = self._read(path)
        xsession.remove_session_folder(self.dir)


class WineTestCase(xsession.SessionTestCaseMixin, unittest.TestCase):
    """A test case whose start() makes a WineSession that is closed after the test."""

    stderr_tail = 4000  # the relay trace can be long

    def new_session(self, **kw):
        return WineSession(**kw)


def main():
    """Takes the paths from argv, or makes the template prefix with
    `--make-template <path>`; then unittest.main()."""
    global NOKTAVEL, ENDSESSION_WINDOW, COMMAND_RECORDER, TEMPLATE
    if len(sys.argv) >= 3 and sys.argv[1] == "--make-template":
        started = time.monotonic()
        make_template(os.path.abspath(sys.argv[2]))
        print(f"template prefix ready in {time.monotonic() - started:.0f} s")
        return
    if len(sys.argv) < 5 or sys.argv[1].startswith("-"):
        sys.exit("usage: test_x.py <noktavel.exe> <endsession_window.exe> <command_recorder.exe> "
                 "<template prefix> [unittest options]")
    NOKTAVEL, ENDSESSION_WINDOW, COMMAND_RECORDER, TEMPLATE = (os.path.abspath(a) for a in sys.argv[1:5])
    del sys.argv[1:5]
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
