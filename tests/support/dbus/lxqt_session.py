'''lxqt-session for python3-dbusmock. powerOff() and reboot() are declared
without a reply in LXQt; NoReplyFlags() tells, call by call, whether the caller
marked its message so.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.lxqt.session'
MAIN_OBJ = '/LXQtSession'
MAIN_IFACE = 'org.lxqt.session'
SYSTEM_BUS = False


def load(mock, parameters):
    # pylint: disable=unused-argument
    mock.no_reply_flags = []
    mock.AddMethods(MAIN_IFACE, [('canPowerOff', '', 'b', 'ret = True'), ('canReboot', '', 'b', 'ret = True')])


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='', message_keyword='message')
def powerOff(self, message):
    self.no_reply_flags.append(message.get_no_reply())


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='', message_keyword='message')
def reboot(self, message):
    self.no_reply_flags.append(message.get_no_reply())


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='ab')
def NoReplyFlags(self):
    return dbus.Array(self.no_reply_flags, signature='b')
