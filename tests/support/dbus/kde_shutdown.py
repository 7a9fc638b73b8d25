'''Plasma's org.kde.Shutdown (plasma-shutdown) for python3-dbusmock. Plasma
starts it on demand; tests make it activatable through a .service file.

Parameters:
  error    an error name that both methods answer with at once
'''

BUS_NAME = 'org.kde.Shutdown'
MAIN_OBJ = '/Shutdown'
MAIN_IFACE = 'org.kde.Shutdown'
SYSTEM_BUS = False


def load(mock, parameters):
    code = ''
    if parameters.get('error'):
        code = f"raise dbus.exceptions.DBusException('Refused', name={parameters['error']!r})"
    mock.AddMethods(MAIN_IFACE, [
        ('logoutAndShutdown', '', '', code),
        ('logoutAndReboot', '', '', code),
        ('logout', '', '', code),
    ])
