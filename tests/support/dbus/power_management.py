'''org.freedesktop.PowerManagement's inhibitors (Plasma, Xfce), for python3-dbusmock

Parameters:
  refuse   an error name Inhibit() answers with; default: it takes the inhibitor
  release  "never": UnInhibit() is never answered, and the inhibitor stays, as
           with a service that hangs; default: it lets go and answers at once
  unready_for  seconds from the start during which Inhibit() answers
           UnknownMethod, as xfce4-power-manager does for a moment after it
           owns its name; default 0
  die_on_inhibit  seconds: Inhibit() is never answered; the mock gives up
           its name at once and ends that many seconds later (0: it ends at
           once, its name going with it), as a service that dies while it is
           asked; default: it answers

Cookies start at 1001, so a cookie of 0 or 1 sent back is a fault.
IsInhibited() says whether any cookie is still held.
'''

import os
import time

import dbus
import dbus.service


BUS_NAME = 'org.freedesktop.PowerManagement'
MAIN_OBJ = '/org/freedesktop/PowerManagement/Inhibit'
MAIN_IFACE = 'org.freedesktop.PowerManagement.Inhibit'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.refuse = parameters.get('refuse', '')
    mock.release = parameters.get('release', '')
    mock.ready_at = time.monotonic() + float(parameters.get('unready_for', 0))
    mock.die_on_inhibit = parameters.get('die_on_inhibit')
    mock.next_cookie = 1001
    mock.held = set()
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'ss', 'u', _inhibit),
        ('HasInhibit', '', 'b', lambda self: bool(self.held)),
    ])
    mock.AddMethods(MAIN_IFACE, [('IsInhibited', '', 'b', lambda self: bool(self.held))])


def _inhibit(self, application, reason):
    if self.die_on_inhibit is not None:
        if self.die_on_inhibit > 0:
            # The caller's call stays unanswered while the name already has
            # a new owner, if one comes.
            self.connection.release_name(BUS_NAME)
            time.sleep(self.die_on_inhibit)
        os._exit(0)
    if time.monotonic() < self.ready_at:
        raise dbus.exceptions.DBusException('No such interface yet', name='org.freedesktop.DBus.Error.UnknownMethod')
    if self.refuse:
        raise dbus.exceptions.DBusException('Refused', name=self.refuse)
    cookie = self.next_cookie
    self.next_cookie += 1
    self.held.add(cookie)
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='', async_callbacks=('ok', 'err'))
def UnInhibit(self, cookie, ok, err):
    if self.release == 'never':
        return
    self.held.discard(int(cookie))
    ok()
