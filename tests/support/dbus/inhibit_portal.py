'''The desktop portal's Inhibit interface, for python3-dbusmock

Parameters:
  refuse     an error name Inhibit() answers with; default: it makes a request
  wrong_shape  true: Inhibit() answers with the request's path as a string
             (signature s, not o) and makes nothing
  response   the code the request's Response signal carries: 0 (default) takes
             the inhibitor, any other is a refusal; null: no Response ever
             comes, and the request stands (holding) until it is closed
  response_first  true: Response goes out before Inhibit()'s reply, as from a
             backend quicker than the portal's own answer; default: just after
  response_delay  seconds from the reply to Response, default 0
  old_handle true: the request's path ignores handle_token, as on portals that
             predate it

Inhibit() makes a Request object at the path it returns: by default
/org/freedesktop/portal/desktop/request/SENDER/TOKEN from the caller's unique
name and the handle_token option. Its Close() shows in that object's calls and
ends its inhibitor; a Response not yet sent is then never sent. RequestPaths()
lists the requests made, in order; IsInhibited() says whether any of them still
holds (a Response of 0 sent or pending, or none coming, and no Close).
'''

import dbus
import dbusmock
from gi.repository import GLib


BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'


def load(mock, parameters):
    mock.refuse = parameters.get('refuse', '')
    mock.response = parameters.get('response', 0)
    mock.response_first = bool(parameters.get('response_first', False))
    mock.response_delay = float(parameters.get('response_delay', 0))
    mock.old_handle = bool(parameters.get('old_handle', False))
    mock.requests = []
    mock.held = set()
    if parameters.get('wrong_shape', False):
        mock.AddMethods(MAIN_IFACE, [('Inhibit', 'sua{sv}', 's', lambda self, w, f, o: f'{MAIN_OBJ}/request/1_0/x')])
    else:
        # As AddTemplate() adds a template's methods, with the caller's name
        # handed in, which the request's path is made of.
        method = dbusmock.mockobject.loggedmethod(mock, dbus.service.method(
            MAIN_IFACE, in_signature='sua{sv}', out_signature='o', sender_keyword='sender')(Inhibit))
        setattr(mock.__class__, 'Inhibit', method)
        mock.methods.setdefault(MAIN_IFACE, {})['Inhibit'] = ('sua{sv}', 'o', '', method)
    mock.AddMethods(MAIN_IFACE, [
        ('IsInhibited', '', 'b', lambda self: bool(self.held)),
        ('RequestPaths', '', 'ao', lambda self: dbus.Array(self.requests, signature='o')),
    ])


def _request_path(portal, sender, options):
    token = str(options.get('handle_token', ''))
    if portal.old_handle or not token:
        return f'{MAIN_OBJ}/request/1_0/nk{len(portal.requests) + 1}'
    return f'{MAIN_OBJ}/request/{sender[1:].replace(".", "_")}/{token}'


def Inhibit(self, window, flags, options, sender=None):
    if self.refuse:
        raise dbus.exceptions.DBusException('Refused', name=self.refuse)
    path = _request_path(self, sender, options)
    portal = self
    state = {'closed': False}

    def close(request):
        state['closed'] = True
        portal.held.discard(path)

    def respond():
        if state['closed']:
            return False
        dbusmock.get_object(path).EmitSignal(
            REQUEST_IFACE, 'Response', 'ua{sv}', [dbus.UInt32(portal.response), dbus.Dictionary({}, signature='sv')])
        if portal.response != 0:
            portal.held.discard(path)
        return False

    self.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', close)])
    self.requests.append(dbus.ObjectPath(path))
    self.held.add(path)
    if self.response is not None:
        if self.response_first:
            respond()
        elif self.response_delay > 0:
            GLib.timeout_add(int(self.response_delay * 1000), respond)
        else:
            GLib.idle_add(respond)
    return dbus.ObjectPath(path)
