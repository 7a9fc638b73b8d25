/*
 * Decides from four environment variables which Qt platform to use, and keeps that decision in the
 * process environment only while the application is being created. The order is choose, create the
 * application, forget.
 */
#include "platform/windowsystem.h"

namespace {

constexpr char qpaVariable[] = "QT_QPA_PLATFORM";

} // namespace

SessionEnvironment SessionEnvironment::current()
{
    return { qgetenv(qpaVariable), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("XDG_SESSION_TYPE") };
}

QByteArray platformForSession(const SessionEnvironment &env)
{
    // An empty variable is no choice and no display.
    if (!env.qtQpaPlatform.isEmpty() || env.display.isEmpty())
        return {};
    // Either sign of Wayland is enough; a plain X11 session shows neither.
    if (env.waylandDisplay.isEmpty() && env.sessionType != "wayland")
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

bool choosePlatformForSession()
{
    const QByteArray platform = platformForSession(SessionEnvironment::current());
    if (platform.isEmpty())
        return false;
    qputenv(qpaVariable, platform);
    return true;
}

void forgetPlatformChoice()
{
    qunsetenv(qpaVariable);
}
