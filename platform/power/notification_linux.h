// Only for platform/power/; a refusal reaches the user through it.
#pragma once

#include <QString>

class QDBusConnection;
class QObject;

// Shows one desktop notification through org.freedesktop.Notifications on the
// session bus, without waiting for it. Where the service answers with an
// error (there is none, it could not start, it left without answering) or
// there is no session bus, platform/power/power_balloon.h shows the text
// instead; a service that answers late is waited for, so the user never gets
// both. `context` owns the pending call.
// `body` is notification markup (other programs' words escaped); the balloon
// gets it back as plain text.
void notifyDesktop(const QDBusConnection &session, const QString &title, const QString &body, QObject *context);
