/*
 * Writes a bus configuration, runs a dbus-daemon on it and ends that process again. The path
 * returned by the first step goes into the second, which returns the address for clients to
 * connect to; both report failure as an empty string. The caller owns the QProcess and must keep
 * it alive while the bus is in use.
 */
#include "privatebus.h"

#include <QFile>

QString writePrivateBusConfig(const QString &path, const QString &type, const QString &serviceDir)
{
    QString config
        = QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>%1</type>\n"
                         "  <listen>unix:tmpdir=/tmp</listen>\n"
                         "  <auth>EXTERNAL</auth>\n")
              .arg(type);
    // Only this folder: no <standard_session_servicedirs/>, which would add the
    // machine's installed services whatever XDG_DATA_DIRS says.
    if (!serviceDir.isEmpty())
        config += QStringLiteral("  <servicedir>%1</servicedir>\n").arg(serviceDir.toHtmlEscaped());
    config += QStringLiteral("  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "    <allow user=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
    QFile file(path);
    // QFile buffers, so a full disk may show up only at the flush. That is why it is checked along
    // with the write.
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0 || !file.flush())
        return {};
    return path;
}

QString startPrivateBus(QProcess &bus, const QString &configPath, const QProcessEnvironment &env)
{
    bus.setProcessEnvironment(env);
    // Without a fork the daemon stays this QProcess's own child, which stopProcess can reach. The
    // 1 in --print-address=1 is standard output, read below.
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
            QStringLiteral("--config-file=") + configPath });
    // The address is printed once the daemon listens, so the first output also means that clients
    // can connect.
    if (!bus.waitForStarted() || !bus.waitForReadyRead(10000))
        return {};
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    // The machine's own buses are never a private one.
    if (!address.startsWith(QLatin1String("unix:")) || address.contains(QLatin1String("/run/dbus/"))
        || address.contains(QLatin1String("/run/user/")))
        return {};
    return address;
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    // Collects a killed process; after a normal end it returns at once.
    process.waitForFinished(5000);
}
