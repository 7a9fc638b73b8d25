#pragma once

#include <QString>

class QDBusConnection;
class QObject;

// Shows one desktop notification through org.freedesktop.Notifications on the
// session bus, without waiting for it. Where no notification service answers
// (or there is no session bus), the tray balloon of platform/power_balloon.h
// shows the text instead. `context` owns the pending call.
void notifyDesktop(const QDBusConnection &session, const QString &title, const QString &body, QObject *context);
