#pragma once

// Private D-Bus buses for tests: a dbus-daemon of the test's own, configured by
// a file of its own, so that neither the machine's buses nor the services the
// machine has installed can ever be reached.

#include <QProcess>
#include <QString>

// Writes the configuration of a bus of `type` ("system" or "session") to
// `path`: a socket of its own, an allow-all policy, and as the only place it
// starts services from `serviceDir` (none when empty). Returns `path`, or ""
// when it cannot be written.
QString writePrivateBusConfig(const QString &path, const QString &type, const QString &serviceDir = {});

// Starts dbus-daemon with that configuration and returns its address; "" when
// it does not start or the address is one of the machine's own buses.
QString startPrivateBus(QProcess &bus, const QString &configPath,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Ends a helper process: politely, then for good.
void stopProcess(QProcess &process);
