'''gnome-session's inhibitors (GNOME, MATE, Cinnamon), for python3-dbusmock

Parameters:
  refuse         an error name Inhibit() answers with; default: it takes it
  release_delay  seconds before Uninhibit() answers, default 0; the inhibitor
                 stands until the answer, as Cinnamon's logind lock made from
                 it does

Cookies start at 2001. IsInhibited(flags) says whether an inhibitor with any
of those flags is still held.
'''

import dbus
from gi.repository import GLib


BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.refuse = parameters.get('refuse', '')
    mock.release_delay = float(parameters.get('release_delay', 0))
    mock.next_cookie = 2001
    mock.held = {}
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'susu', 'u', _inhibit),
        ('IsInhibited', 'u', 'b', lambda self, flags: any(f & flags for f in self.held.values())),
    ])


def _inhibit(self, app_id, toplevel_xid, reason, flags):
    if self.refuse:
        raise dbus.exceptions.DBusException('Refused', name=self.refuse)
    cookie = self.next_cookie
    self.next_cookie += 1
    self.held[cookie] = int(flags)
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='', async_callbacks=('ok', 'err'))
def Uninhibit(self, cookie, ok, err):
    def answer():
        self.held.pop(int(cookie), None)
        ok()
        return False

    if self.release_delay > 0:
        GLib.timeout_add(int(self.release_delay * 1000), answer)
    else:
        answer()
