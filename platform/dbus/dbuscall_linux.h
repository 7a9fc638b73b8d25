// Only for the Linux adapters of platform/ and their tests.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>

#include <functional>

class QObject;

// The names of the services more than one adapter asks.
namespace DBusNames {
inline const QString logindService = QStringLiteral("org.freedesktop.login1");
inline const QString logindPath = QStringLiteral("/org/freedesktop/login1");
inline const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
// gnome-session's, which MATE's and Cinnamon's session managers also own.
inline const QString gnomeSessionService = QStringLiteral("org.gnome.SessionManager");
inline const QString gnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");
inline const QString gnomeSessionInterface = QStringLiteral("org.gnome.SessionManager");
} // namespace DBusNames

// The error a reply of an unexpected shape is turned into.
QString dbusUnexpectedReplyError();

// What an answer handed to a dbusCallAsync callback is. Anything but a reply
// message is a failure: an error, and also an invalid message, which carries
// no answer to read.
bool dbusIsError(const QDBusMessage &reply);
// The name nobody owns: calls go out without auto-start, so a service that is
// not running answers one of these; any other error comes from a service that
// is there.
bool dbusIsServiceMissing(const QDBusMessage &reply);
// Only that no answer came (none in time, the connection dropped, or no
// message at all): the call may still have been carried out, so this is never
// read as a refusal.
bool dbusIsNoReply(const QDBusMessage &reply);

// A method call that starts no service to answer it; a caller that wants the
// bus to start one turns auto-start back on.
QDBusMessage dbusMethodCall(const QString &service, const QString &path, const QString &interface,
    const QString &method, const QVariantList &args = {});

// Sends the call and hands its answer to `done` through the event loop, once,
// while `context` lives. Other processes answer what they like: a reply whose
// arguments are not of `signature` arrives as a dbusUnexpectedReplyError(), so
// nothing of another shape is ever read. A null signature: the reply is not
// read. `timeout` in ms, -1 for D-Bus's default.
void dbusCallAsync(QObject *context, const QDBusConnection &bus, const QDBusMessage &call, const char *signature,
    std::function<void(const QDBusMessage &)> done, int timeout = -1);

// Hands each signal `name` of `interface` sent from `path` with arguments of
// `signature` to `received`, through the event loop, until the returned object
// is deleted; `context` owns it. Any sender's signal comes: a caller that
// trusts only one checks QDBusMessage::service(). The subscription asks the bus
// nothing it waits for, so it blocks nobody.
QObject *dbusSubscribe(QObject *context, const QDBusConnection &bus, const QString &path, const QString &interface,
    const QString &name, const QString &signature, std::function<void(const QDBusMessage &)> received);
