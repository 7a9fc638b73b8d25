'''gnome-session, MATE's and Cinnamon's session managers, for python3-dbusmock

Parameters:
  variant     "gnome" (default), "mate" (adds the no-dialog RequestShutdown and
              RequestReboot, as MATE and Cinnamon before 6.4 have them) or
              "cinnamon" (those, and Cinnamon 6.4's dialog interface)
  request_error  an error name RequestShutdown() and RequestReboot() answer with
  reply       how Shutdown() and Reboot() answer: "late" (default: an empty reply
              after `delay` seconds, as when the session starts to end), "cancel"
              (GIO's "cancelled" error after `delay`, as when the user cancels the
              dialog), "never", or an error name sent at once
  delay       seconds, default 0.5
  inhibitors  [[app_id, reason], ...] or [[app_id, reason, flags], ...]: programs
              holding the logout (flags 1, the default), idle (8) or the like up
'''

import dbus
from gi.repository import GLib


BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
SYSTEM_BUS = False

INHIBITOR_IFACE = 'org.gnome.SessionManager.Inhibitor'
CINNAMON_IFACE = 'org.cinnamon.SessionManager.EndSessionDialog'
CANCELLED = 'org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19'


def load(mock, parameters):
    mock.reply = parameters.get('reply', 'late')
    mock.delay = float(parameters.get('delay', 0.5))
    inhibitors = parameters.get('inhibitors', [])
    paths = []
    all_flags = 0
    for n, inhibitor in enumerate(inhibitors, 1):
        app_id, reason = inhibitor[0], inhibitor[1]
        flags = inhibitor[2] if len(inhibitor) > 2 else 1
        all_flags |= flags
        path = f'{MAIN_OBJ}/Inhibitor{n}'
        mock.AddObject(path, INHIBITOR_IFACE, {}, [
            ('GetAppId', '', 's', f'ret = {app_id!r}'),
            ('GetReason', '', 's', f'ret = {reason!r}'),
            ('GetFlags', '', 'u', f'ret = dbus.UInt32({flags})'),
        ])
        paths.append(path)
    mock.AddMethods(MAIN_IFACE, [
        ('IsInhibited', 'u', 'b', f'ret = bool(args[0] & {all_flags})'),
        ('GetInhibitors', '', 'ao', f'ret = dbus.Array({paths!r}, signature="o")'),
        ('Logout', 'u', '', ''),
        ('CanShutdown', '', 'b', 'ret = True'),
    ])
    variant = parameters.get('variant', 'gnome')
    if variant in ('mate', 'cinnamon'):
        request_error = parameters.get('request_error')
        request = (f"raise dbus.exceptions.DBusException('Refused', name={request_error!r})"
                   if request_error else '')
        mock.AddMethods(MAIN_IFACE, [
            ('RequestShutdown', '', '', request),
            ('RequestReboot', '', '', request),
            ('IsSessionRunning', '', 'b', 'ret = True'),
        ])
    if variant == 'cinnamon':
        mock.AddMethods(CINNAMON_IFACE, [
            ('Cancel', '', '', ''),
            ('IgnoreInhibitors', '', '', ''),
        ])


def _answer(self, ok, err):
    if self.reply == 'never':
        return
    if self.reply == 'late':
        GLib.timeout_add(int(self.delay * 1000), lambda: ok() and False)
    elif self.reply == 'cancel':
        GLib.timeout_add(int(self.delay * 1000), lambda: err(dbus.exceptions.DBusException(
            'Operation was cancelled', name=CANCELLED)) and False)
    else:
        err(dbus.exceptions.DBusException('Refused', name=self.reply))


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def Shutdown(self, ok, err):
    _answer(self, ok, err)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def Reboot(self, ok, err):
    _answer(self, ok, err)
