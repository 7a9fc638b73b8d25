/*
 * Gathers the Linux implementations of the platform services into one Platform object and tells
 * where the running binary lies. Window-system choice is only passed on from here to
 * choosePlatformForSession, and has to happen before the application object is made.
 */
#include "base/clock.h"
#include "base/timefmt.h"
#include "platform/autostart/autostart_linux.h"
#include "platform/messages/messages_qt.h"
#include "platform/modules.h"
#include "platform/platform.h"
#include "platform/power/power_desktop_linux.h"
#include "platform/shell/shell_qt.h"
#include "platform/system.h"
#include "platform/windowsystem.h"

#include <QCoreApplication>
#include <QFileInfo>

QString runningExecutablePath()
{
    // /proc/self/exe names the binary itself, whatever link started it.
    const QString resolved = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The canonical path is empty when the link's target does not exist, as without a mounted
    // /proc or after the binary was deleted while running. Qt's answer then stands in, and it
    // needs the application object to exist.
    return resolved.isEmpty() ? QCoreApplication::applicationFilePath() : resolved;
}

std::unique_ptr<Platform> makeSystemPlatform()
{
    auto p = std::make_unique<Platform>();
    // Set first, since the message boxes' title below is made from it.
    p->executablePath = runningExecutablePath();
    p->clock = std::make_unique<SystemClock>();
    p->timeFormat = std::make_unique<PatternTimeFormat>(systemTimeFormat());
    p->power = std::make_unique<DesktopPower>();
    p->messages = std::make_unique<QtMessageBoxes>(applicationTitle(p->executablePath));
    p->http = std::make_unique<LazyHttpClient>(p->programFolder());
    p->links = std::make_unique<DesktopLinkOpener>();
    p->launcher = std::make_unique<DetachedLauncher>();
    p->autostart = std::make_unique<XdgAutostart>();
    p->soundPlayer = std::make_unique<LazySoundPlayer>(p->programFolder());
    return p;
}

bool chooseWindowSystem()
{
    return choosePlatformForSession();
}
