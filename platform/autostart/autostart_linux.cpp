#include "platform/autostart/autostart_linux.h"

#include "base/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString autostartEntryPath()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/noktavel.desktop");
}

QString desktopEntryExec(const QString &executablePath)
{
    // The argument is always quoted, so a path with blanks can never be split
    // into another program's name and arguments.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executablePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%'; // a field code otherwise
        quoted += c;
    }
    quoted += u'"';

    // The string escapes of the file come on top of the quoting.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        default:
            value += c;
        }
    }
    return value;
}

void XdgAutostart::add(const QString &executablePath)
{
    const QString path = autostartEntryPath();
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Ноктавель\n"
                                            "Exec=%1\n"
                                            "Icon=noktavel\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(desktopEntryExec(executablePath))
                                 .toUtf8();
    QSaveFile file(path);
    const bool written = QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(entry) == entry.size() && file.commit();
    if (!written)
        throw AppError(QStringLiteral("Failed to set data for 'noktavel.exe'"));
}

void XdgAutostart::remove()
{
    // A missing entry is no error, and a failed removal is not reported.
    QFile::remove(autostartEntryPath());
}
