'''Plasma's ksmserver for python3-dbusmock: the name that marks a Plasma session,
and the logout(iii) of Plasma before 5.19.

Parameters:
  legacy   true: /KSMServer has logout(confirm, type, mode) (default true)
  error    an error name that logout() answers with at once
'''

BUS_NAME = 'org.kde.ksmserver'
MAIN_OBJ = '/KSMServer'
MAIN_IFACE = 'org.kde.KSMServerInterface'
SYSTEM_BUS = False


def load(mock, parameters):
    code = ''
    if parameters.get('error'):
        code = f"raise dbus.exceptions.DBusException('Refused', name={parameters['error']!r})"
    mock.AddMethods(MAIN_IFACE, [('isShuttingDown', '', 'b', 'ret = False')])
    if parameters.get('legacy', True):
        mock.AddMethod(MAIN_IFACE, 'logout', 'iii', '', code)
