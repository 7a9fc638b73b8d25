#include "platform/links_qt.h"

#include <QDesktopServices>

void DesktopLinkOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
