// Only for app/ and its tests.
#pragma once

#include <QByteArray>

// What the environment says about the session's window systems.
struct SessionEnvironment
{
    QByteArray qtQpaPlatform; // QT_QPA_PLATFORM: the user's own choice of Qt platform
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray display; // DISPLAY: an X server; in a Wayland session, XWayland
    QByteArray sessionType; // XDG_SESSION_TYPE

    static SessionEnvironment current();
};

// The Qt platform to run on, or empty to leave the choice to Qt. On native
// Wayland Qt can neither place a window, nor learn that it was minimised, nor
// make it translucent; on XWayland it can, so a Wayland session that has
// XWayland runs on xcb, with native Wayland behind it should XWayland not
// answer. The result is one of two fixed values: nothing from the environment
// is passed on to Qt.
QByteArray platformForSession(const SessionEnvironment &env);

// Puts platformForSession() where Qt reads it when the application is made,
// and returns whether it did. A -platform argument still wins: Qt reads it last.
bool choosePlatformForSession();
// Takes the choice out of the environment again once the application exists,
// so that what the program starts (a browser, its own restart) chooses anew.
void forgetPlatformChoice();
