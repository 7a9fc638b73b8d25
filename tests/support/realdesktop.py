"""The real desktop services of Debian's archive that hold off the automatic
sleep (gnome-session, xfce4-power-manager, powerdevil, xdg-desktop-portal with
its gtk and kde backends), each run on the test's private buses: a session bus
whose only service folder is the test's own, a private system bus with
python3-dbusmock's logind and upower (on AC, no battery), an Xvfb display, and
HOME and the XDG folders in the test's scratch folder. Nothing the services do
can reach the machine: a power request they might make lands on the mock logind.

As a library: start_service(host, "gnome-session") and friends, where host is
an nkharness.Session or a Host of this module (anything with dir, _procs,
display, system_bus, session_bus and service_folder()).

As a program, for the C++ tests:
    /usr/bin/python3 realdesktop.py gnome-session portal-gtk --desktop GNOME
prints one line of JSON ({"session": address, "system": address, "pids":
{service: pid}}) once every service named is on the bus, {"error": text}, or
{"missing": [programs]} when the machine does not have them,
and keeps them running until its standard input closes (or it gets SIGTERM);
then it ends them all.

Standard library only; run with /usr/bin/python3.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import HarnessError  # noqa: E402

# Generous: a busy 2-core machine starts a KDE daemon slowly.
START_TIMEOUT = 120

LIBEXEC = "/usr/libexec"
LIBEXEC_ARCH = "/usr/lib/x86_64-linux-gnu/libexec"

# service: the bus name it has while it runs
SERVICES = {
    "gnome-session": "org.gnome.SessionManager",
    "xfce4-power-manager": "org.freedesktop.PowerManagement",
    "powerdevil": "org.kde.Solid.PowerManagement",
    "portal-gtk": "org.freedesktop.portal.Desktop",
    "portal-kde": "org.freedesktop.portal.Desktop",
}


def call(address, name, path, iface, method, *args):
    """Calls a method on the bus at address, as a client would: {"result": ...},
    {"error": name, "message": text}, or {} when the client itself failed.
    Arguments: {"u": 4} for a uint32, {"o": path}, {"a{sv}": {...}}."""
    reply, _ = xsession.dbus_call(address, name, path, iface, method, args, autostart=True)
    return reply or {}


def bus_call(address, method, *args):
    return call(address, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, *args)


# --- the scratch folder every service shares -------------------------------

def _folders(host):
    """HOME, XDG_* and the test's own data and configuration folders, made once."""
    root = os.path.join(host.dir, "desktop")
    f = {
        "home": os.path.join(root, "home"),
        "config": os.path.join(root, "home", ".config"),
        "data": os.path.join(root, "home", ".local", "share"),
        "cache": os.path.join(root, "home", ".cache"),
        "runtime": os.path.join(root, "runtime"),
        "config_dirs": os.path.join(root, "etc-xdg"),
        "data_dirs": os.path.join(root, "share"),
        "portals": os.path.join(root, "portals"),
    }
    for path in f.values():
        os.makedirs(path, exist_ok=True)
    os.chmod(f["runtime"], 0o700)
    return f


def service_env(host, desktop=None, extra=None):
    """The environment a real service runs in: the host's display and private
    buses, HOME and XDG_* in the scratch folder, nothing of the caller's
    desktop. XDG_DATA_DIRS ends with the machine's /usr/share, where the
    services find their own data files (GSettings schemas, icons, KDE's
    default profiles); no service folder of the machine is on the bus."""
    f = _folders(host)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DBUS_", "XDG_", "QT_", "GTK_", "GIO_", "GDK_", "KDE_", "WAYLAND_",
                                "DESKTOP_SESSION", "SESSION_MANAGER", "XAUTHORITY"))}
    env.update({
        "DBUS_SESSION_BUS_ADDRESS": host.session_bus,
        "DBUS_SYSTEM_BUS_ADDRESS": host.system_bus,
        "HOME": f["home"],
        "XDG_CONFIG_HOME": f["config"],
        "XDG_DATA_HOME": f["data"],
        "XDG_CACHE_HOME": f["cache"],
        "XDG_RUNTIME_DIR": f["runtime"],
        "XDG_CONFIG_DIRS": f["config_dirs"] + ":/etc/xdg",
        "XDG_DATA_DIRS": f["data_dirs"] + ":/usr/share",
        "XDG_DESKTOP_PORTAL_DIR": f["portals"],
        "XDG_SESSION_TYPE": "x11",
        "LC_ALL": "C.UTF-8",
        # GSettings keeps nothing between runs and needs no dconf daemon.
        "GSETTINGS_BACKEND": "memory",
        "QT_QPA_PLATFORM": "xcb" if host.display else "offscreen",
    })
    if host.display:
        env["DISPLAY"] = host.display
    else:
        env.pop("DISPLAY", None)
    if desktop:
        env["XDG_CURRENT_DESKTOP"] = desktop
    env.update(extra or {})
    for var, own in (("DBUS_SESSION_BUS_ADDRESS", host.session_bus), ("DBUS_SYSTEM_BUS_ADDRESS", host.system_bus)):
        xsession.check_private_bus(env[var])
        if env[var] != own:
            raise HarnessError(f"refusing to run: {var} is not the test's own bus")
    return env


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def _wait_for_name(host, name, proc, what, timeout=START_TIMEOUT):
    def up():
        if proc.poll() is not None:
            raise HarnessError(f"{what} ended (status {proc.returncode}) before it took {name}; see {host.dir}")
        return bus_call(host.session_bus, "NameHasOwner", name).get("result")
    xsession.wait_until(up, timeout=timeout, interval=0.2, what=f"{what} to take {name} on the private bus")


# --- the system bus's mocks --------------------------------------------------

def start_upower(host):
    """python3-dbusmock's upower on the private system bus: on AC, no battery,
    so no power manager sees a reason to act on its own."""
    env = service_env(host)
    p = xsession.spawn(host._procs, host.dir, "upower",
                       ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower",
                        "-p", json.dumps({"OnBattery": False, "DaemonVersion": "0.99.20"})], env=env)

    def up():
        if p.poll() is not None:
            raise HarnessError(f"the mock upower ended; see {host.dir}")
        return bus_call(host.system_bus, "NameHasOwner", "org.freedesktop.UPower").get("result")
    xsession.wait_until(up, timeout=START_TIMEOUT, interval=0.2, what="the mock upower")


# --- gnome-session ---------------------------------------------------------

# A session of the test's own with no required components: gnome-session then
# starts nothing but itself (no shell, no settings daemons).
_GNOME_SESSION = """[GNOME Session]
Name=Noktavel test
RequiredComponents=
"""


def start_gnome_session(host):
    f = _folders(host)
    _write(os.path.join(f["config_dirs"], "gnome-session", "sessions", "nktest.session"), _GNOME_SESSION)
    # No autostart folder of the machine's: an empty one of our own.
    autostart = os.path.join(f["config_dirs"], "autostart-none")
    os.makedirs(autostart, exist_ok=True)
    env = service_env(host, "GNOME")
    p = xsession.spawn(host._procs, host.dir, "gnome-session",
                       ["/usr/libexec/gnome-session-binary", "--builtin", "--session=nktest",
                        "--disable-acceleration-check", "--autostart=" + autostart], env=env)
    _wait_for_name(host, "org.gnome.SessionManager", p, "gnome-session")
    # GNOME Shell's screen saver, which the shell would bring: the portal's gtk
    # backend passes an inhibit on to gnome-session only where both are on the
    # bus when it starts. python3-dbusmock's stand-in; the shell itself needs a
    # compositor this rig does not have.
    if not bus_call(host.session_bus, "NameHasOwner", "org.gnome.ScreenSaver").get("result"):
        s = xsession.spawn(host._procs, host.dir, "screensaver",
                           ["/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "gnome_screensaver"],
                           env=service_env(host, "GNOME"))
        _wait_for_name(host, "org.gnome.ScreenSaver", s, "the mock screen saver")
    return p


# --- xfce4-power-manager -----------------------------------------------------

# Never act on idle, the lid or the power button, nor dim a backlight (the
# helper that would set one goes through pkexec); the mock upower says AC anyway.
_XFPM_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-power-manager" version="1.0">
  <property name="xfce4-power-manager" type="empty">
    <property name="inactivity-on-ac" type="uint" value="14"/>
    <property name="inactivity-on-battery" type="uint" value="14"/>
    <property name="inactivity-sleep-mode-on-ac" type="uint" value="1"/>
    <property name="inactivity-sleep-mode-on-battery" type="uint" value="1"/>
    <property name="lid-action-on-ac" type="uint" value="0"/>
    <property name="lid-action-on-battery" type="uint" value="0"/>
    <property name="power-button-action" type="uint" value="0"/>
    <property name="sleep-button-action" type="uint" value="0"/>
    <property name="hibernate-button-action" type="uint" value="0"/>
    <property name="critical-power-action" type="uint" value="0"/>
    <property name="show-tray-icon" type="bool" value="false"/>
    <property name="brightness-on-ac" type="uint" value="9"/>
    <property name="brightness-on-battery" type="uint" value="9"/>
    <property name="brightness-switch" type="int" value="0"/>
    <property name="logind-handle-lid-switch" type="bool" value="false"/>
  </property>
</channel>
"""


def start_xfconfd(host):
    f = _folders(host)
    _write(os.path.join(f["config"], "xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-power-manager.xml"),
           _XFPM_CHANNEL)
    env = service_env(host, "XFCE")
    p = xsession.spawn(host._procs, host.dir, "xfconfd", ["/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"],
                       env=env)
    _wait_for_name(host, "org.xfce.Xfconf", p, "xfconfd")
    return p


# Xvfb has no DPMS extension, and xfce4-power-manager 4.18.1 then reads a
# settings object it never made whenever an inhibit comes or goes (a crash
# about one time in two). This stands in for a monitor's power saving, the
# X server's part; xfce4-power-manager itself is the real one. Built into the
# scratch folder at the first start.
_FAKE_DPMS = r"""
typedef struct _XDisplay Display;
static int enabled = 1;
static unsigned short level, standby, suspend, off;
int DPMSQueryExtension(Display *d, int *event_base, int *error_base) { (void)d; *event_base = *error_base = 0; return 1; }
int DPMSCapable(Display *d) { (void)d; return 1; }
int DPMSGetVersion(Display *d, int *major, int *minor) { (void)d; *major = 1; *minor = 1; return 1; }
int DPMSInfo(Display *d, unsigned short *power_level, unsigned char *state)
{ (void)d; *power_level = level; *state = (unsigned char)enabled; return 1; }
int DPMSEnable(Display *d) { (void)d; enabled = 1; return 1; }
int DPMSDisable(Display *d) { (void)d; enabled = 0; return 1; }
int DPMSForceLevel(Display *d, unsigned short l) { (void)d; level = l; return 1; }
int DPMSGetTimeouts(Display *d, unsigned short *s, unsigned short *u, unsigned short *o)
{ (void)d; *s = standby; *u = suspend; *o = off; return 1; }
int DPMSSetTimeouts(Display *d, unsigned short s, unsigned short u, unsigned short o)
{ (void)d; standby = s; suspend = u; off = o; return 1; }
"""


def _fake_dpms(host):
    f = _folders(host)
    library = os.path.join(f["home"], "fakedpms.so")
    if not os.path.exists(library):
        source = os.path.join(f["home"], "fakedpms.c")
        _write(source, _FAKE_DPMS)
        r = subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", library, source], capture_output=True, timeout=120)
        if r.returncode != 0:
            raise HarnessError("the stand-in for DPMS did not build: " + r.stderr.decode(errors="replace"))
    return library


def start_xfce4_power_manager(host):
    if not bus_call(host.session_bus, "NameHasOwner", "org.xfce.Xfconf").get("result"):
        start_xfconfd(host)
    env = service_env(host, "XFCE", {"LD_PRELOAD": _fake_dpms(host)})
    p = xsession.spawn(host._procs, host.dir, "xfce4-power-manager",
                       ["xfce4-power-manager", "--sm-client-disable"], env=env)
    _wait_for_name(host, "org.freedesktop.PowerManagement", p, "xfce4-power-manager")
    return p


# --- powerdevil --------------------------------------------------------------

# The profiles powerdevil would otherwise make from its defaults, without the
# idle sleep and the screen dimming; buttons and the lid do nothing.
_POWERDEVIL_PROFILES = """[AC]
icon=battery-charging

[AC][HandleButtonEvents]
lidAction=0
powerButtonAction=0
triggerLidActionWhenExternalMonitorPresent=false

[Battery]
icon=battery-060

[Battery][HandleButtonEvents]
lidAction=0
powerButtonAction=0
triggerLidActionWhenExternalMonitorPresent=false

[LowBattery]
icon=battery-low

[LowBattery][HandleButtonEvents]
lidAction=0
powerButtonAction=0
triggerLidActionWhenExternalMonitorPresent=false
"""

# And no action on a critical battery, which the mock upower does not have anyway.
_POWERDEVIL_GLOBAL = """[General]
BatteryCriticalAction=0
"""


def start_powerdevil(host):
    f = _folders(host)
    _write(os.path.join(f["config"], "powermanagementprofilesrc"), _POWERDEVIL_PROFILES)
    _write(os.path.join(f["config"], "powerdevilrc"), _POWERDEVIL_GLOBAL)
    # As Plasma's session start sets them.
    env = service_env(host, "KDE", {"KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"})
    p = xsession.spawn(host._procs, host.dir, "powerdevil", [os.path.join(LIBEXEC_ARCH, "org_kde_powerdevil")],
                       env=env)
    _wait_for_name(host, "org.freedesktop.PowerManagement.Inhibit", p, "powerdevil")
    return p


# --- xdg-desktop-portal --------------------------------------------------------

_BACKENDS = {
    "gtk": ("org.freedesktop.impl.portal.desktop.gtk", os.path.join(LIBEXEC, "xdg-desktop-portal-gtk")),
    "kde": ("org.freedesktop.impl.portal.desktop.kde", os.path.join(LIBEXEC_ARCH, "xdg-desktop-portal-kde")),
}


def start_portal(host, backend, desktop):
    """xdg-desktop-portal with one backend, which it finds in a portal folder of
    the test's own (a copy of the backend's .portal file), under desktop."""
    f = _folders(host)
    name, binary = _BACKENDS[backend]
    shutil.copy(f"/usr/share/xdg-desktop-portal/portals/{backend}.portal", f["portals"])
    env = service_env(host, desktop)
    b = xsession.spawn(host._procs, host.dir, f"portal-{backend}", [binary], env=env)
    _wait_for_name(host, name, b, f"the portal's {backend} backend")
    p = xsession.spawn(host._procs, host.dir, "portal", [os.path.join(LIBEXEC, "xdg-desktop-portal")], env=env)
    _wait_for_name(host, "org.freedesktop.portal.Desktop", p, "xdg-desktop-portal")
    return p


# What each service runs, so that a machine without it can say so.
_BINARIES = {
    "gnome-session": ["/usr/libexec/gnome-session-binary"],
    "xfce4-power-manager": ["/usr/bin/xfce4-power-manager", "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd", "cc"],
    "powerdevil": [os.path.join(LIBEXEC_ARCH, "org_kde_powerdevil")],
    "portal-gtk": [os.path.join(LIBEXEC, "xdg-desktop-portal"), _BACKENDS["gtk"][1]],
    "portal-kde": [os.path.join(LIBEXEC, "xdg-desktop-portal"), _BACKENDS["kde"][1]],
}


def missing(services):
    """The programs of services that this machine does not have."""
    return [b for service in services for b in _BINARIES[service] if not shutil.which(b)]


def start_service(host, service, desktop=None):
    """Starts one of SERVICES on the host's buses and waits until it is on the bus."""
    if service in ("xfce4-power-manager", "powerdevil") and not bus_call(
            host.system_bus, "NameHasOwner", "org.freedesktop.UPower").get("result"):
        start_upower(host)
    if service == "gnome-session":
        return start_gnome_session(host)
    if service == "xfce4-power-manager":
        return start_xfce4_power_manager(host)
    if service == "powerdevil":
        return start_powerdevil(host)
    if service.startswith("portal-"):
        return start_portal(host, service[len("portal-"):], desktop or "GNOME")
    raise HarnessError(f"no such service: {service!r}")


def stop_service(host, service):
    """Ends a service's process group (SIGTERM, then SIGKILL) and waits until
    its name has left the bus."""
    names = {"gnome-session": ["gnome-session"], "xfce4-power-manager": ["xfce4-power-manager"],
             "powerdevil": ["powerdevil"], "portal-gtk": ["portal", "portal-gtk"],
             "portal-kde": ["portal", "portal-kde"]}[service]
    for name, p in list(host._procs):
        if name in names and p.poll() is None:
            xsession.stop_processes([(name, p)])
    xsession.wait_until(lambda: not bus_call(host.session_bus, "NameHasOwner", SERVICES[service]).get("result"),
                        timeout=30, what=f"{SERVICES[service]} to leave the bus")


# --- what the services say they hold ---------------------------------------------

GNOME = ("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager")


def gnome_inhibitors(host):
    """gnome-session's inhibitors as [[app id, flags, reason], ...] and whether
    it says the suspend (flag 4) is inhibited; (None, None) without an answer."""
    held = call(host.session_bus, *GNOME, "IsInhibited", {"u": 4}).get("result")
    paths = call(host.session_bus, *GNOME, "GetInhibitors").get("result")
    if held is None or paths is None:
        return None, None
    found = []
    for path in paths:
        item = []
        for method in ("GetAppId", "GetFlags", "GetReason"):
            item.append(call(host.session_bus, GNOME[0], path, "org.gnome.SessionManager.Inhibitor", method)
                        .get("result"))
        found.append(item)
    return bool(held), found


def power_management_held(host, name="org.freedesktop.PowerManagement"):
    """HasInhibit of org.freedesktop.PowerManagement.Inhibit under name; None without an answer."""
    reply = call(host.session_bus, name, "/org/freedesktop/PowerManagement/Inhibit",
                 "org.freedesktop.PowerManagement.Inhibit", "HasInhibit")
    return None if "result" not in reply else bool(reply["result"])


def powerdevil_inhibitions(host):
    """powerdevil's own list, [[who, why], ...]; None without an answer."""
    return call(host.session_bus, "org.kde.Solid.PowerManagement", "/org/kde/Solid/PowerManagement/PolicyAgent",
                "org.kde.Solid.PowerManagement.PolicyAgent", "ListInhibitions").get("result")


def screen_saver_timeout(host):
    """The X screen saver's timeout in seconds, as `xset q` shows it."""
    r = subprocess.run(["/usr/bin/python3", "-c",
                        "import sys\nfrom Xlib import display\n"
                        "print(display.Display(sys.argv[1]).get_screen_saver().timeout)", host.display],
                       capture_output=True, timeout=30)
    if r.returncode != 0:
        raise HarnessError("the screen saver's timeout could not be read: " + r.stderr.decode(errors="replace"))
    return int(r.stdout)


# --- a host of its own, for the C++ tests --------------------------------------

class Host:
    """Xvfb, a private system bus with the mock logind, and a private session bus
    whose only service folder is an empty one of its own."""

    def __init__(self, name="realdesktop", display=True):
        self.dir = tempfile.mkdtemp(prefix=f"nk-{name}-")
        self._procs = []
        self.display = None
        self.system_bus = None
        self.session_bus = None
        try:
            if display:
                self.display = xsession.start_xvfb(self._procs, self.dir, "1024x768x24")
            env = {k: v for k, v in os.environ.items() if not k.startswith("DBUS_")}
            self.system_bus = xsession.start_bus(self._procs, self.dir, "system", env=env)
            os.makedirs(self.service_folder())
            self.session_bus = xsession.start_bus(self._procs, self.dir, "session", self.service_folder(), env=env)
            logind = xsession.spawn(self._procs, self.dir, "logind",
                                    ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"],
                                    env=service_env(self))
            xsession.wait_until(
                lambda: logind.poll() is None
                and bus_call(self.system_bus, "NameHasOwner", "org.freedesktop.login1").get("result"),
                timeout=START_TIMEOUT, what="the mock logind")
        except BaseException:
            self.close()
            raise

    def service_folder(self):
        return os.path.join(self.dir, "services")

    def close(self):
        xsession.stop_processes(self._procs)
        xsession.remove_session_folder(self.dir)


def _serve(argv):
    desktop = None
    services = []
    it = iter(argv)
    for arg in it:
        if arg == "--desktop":
            desktop = next(it)
        else:
            services.append(arg)
    absent = missing(services)
    if absent:
        print(json.dumps({"missing": absent}), flush=True)
        sys.stdin.read()
        return
    host = None
    # The C++ test closes our standard input (so does its death) or sends
    # SIGTERM: either ends everything.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        host = Host()
        pids = {}
        for service in services:
            pids[service] = start_service(host, service, desktop).pid
        print(json.dumps({"session": host.session_bus, "system": host.system_bus, "dir": host.dir,
                          "pids": pids}), flush=True)
        sys.stdin.read()
    except HarnessError as e:
        print(json.dumps({"error": str(e)}), flush=True)
        # Wait for the caller to read it and close.
        sys.stdin.read()
    finally:
        if host:
            host.close()


if __name__ == "__main__":
    _serve(sys.argv[1:])
