'''xfce4-session for python3-dbusmock. The interface's name differs from the
bus name, as in Xfce.

Parameters:
  error    an error name that Shutdown() and Restart() answer with at once
'''

BUS_NAME = 'org.xfce.SessionManager'
MAIN_OBJ = '/org/xfce/SessionManager'
MAIN_IFACE = 'org.xfce.Session.Manager'
SYSTEM_BUS = False


def load(mock, parameters):
    code = ''
    if parameters.get('error'):
        code = f"raise dbus.exceptions.DBusException('Session manager must be in idle state', name={parameters['error']!r})"
    mock.AddMethods(MAIN_IFACE, [
        ('Shutdown', 'b', '', code),
        ('Restart', 'b', '', code),
        ('Logout', 'bb', '', code),
        ('CanShutdown', '', 'b', 'ret = True'),
    ])
