/*
 * Starts the executable as a separate process with no arguments.
 */
#include "platform/launcher_qt.h"

#include <QProcess>

void DetachedLauncher::startDetached(const QString &executablePath)
{
    QProcess::startDetached(executablePath, {});
}
