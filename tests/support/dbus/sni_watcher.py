"""A python3-dbusmock template: the StatusNotifierWatcher of a D-Bus tray (KDE
Plasma, Xfce, LXQt, GNOME with AppIndicator, Wayland sessions) with one host
registered, on the session bus. Items that register are recorded by the mock
(GetCalls on org.freedesktop.DBus.Mock); the test itself plays the host and
calls the item's methods."""

import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        "IsStatusNotifierHostRegistered": dbus.Boolean(True),
        "ProtocolVersion": dbus.Int32(0),
        "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
    })
    mock.AddMethods(MAIN_IFACE, [
        ("RegisterStatusNotifierItem", "s", "",
         "self.EmitSignal('org.kde.StatusNotifierWatcher', 'StatusNotifierItemRegistered', 's', [args[0]])"),
        ("RegisterStatusNotifierHost", "s", "", ""),
    ])
