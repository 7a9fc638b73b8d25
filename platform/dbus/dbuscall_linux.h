// Only for the Linux adapters of platform/ and their tests.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>

#include <functional>

class QObject;

// The error a reply of an unexpected shape is turned into.
QString dbusUnexpectedReplyError();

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
