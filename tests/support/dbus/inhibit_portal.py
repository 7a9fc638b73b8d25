'''The desktop portal's Inhibit interface, for python3-dbusmock

Parameters:
  refuse   an error name Inhibit() answers with; default: it takes the inhibitor
  wrong_shape  true: Inhibit() answers with the request's path as a string
           (signature s, not o) and takes nothing

Inhibit() makes a Request object at the path it returns; its Close() shows in
that object's calls, and the mock's own IsInhibited() says false from then on.
'''

import dbus


BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'

def load(mock, parameters):
    mock.refuse = parameters.get('refuse', '')
    mock.taken = 0
    mock.held = set()
    if parameters.get('wrong_shape', False):
        mock.AddMethods(MAIN_IFACE, [('Inhibit', 'sua{sv}', 's', lambda self, w, f, o: f'{MAIN_OBJ}/request/1_0/x')])
    else:
        mock.AddMethods(MAIN_IFACE, [('Inhibit', 'sua{sv}', 'o', _inhibit)])
    mock.AddMethods(MAIN_IFACE, [('IsInhibited', '', 'b', lambda self: bool(self.held))])


def _inhibit(self, window, flags, options):
    if self.refuse:
        raise dbus.exceptions.DBusException('Refused', name=self.refuse)
    self.taken += 1
    path = f'{MAIN_OBJ}/request/1_0/nk{self.taken}'
    portal = self

    def close(request):
        portal.held.discard(path)

    self.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', close)])
    self.held.add(path)
    return dbus.ObjectPath(path)
