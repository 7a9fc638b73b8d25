#include "platform/shell/shell_qt.h"

#include <QDesktopServices>
#include <QProcess>

void DesktopLinkOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void DetachedLauncher::startDetached(const QString &executablePath)
{
    QProcess::startDetached(executablePath, {});
}
