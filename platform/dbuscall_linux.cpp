/*
 * Builds D-Bus method calls and passes each answer to a callback from the event loop, turning a
 * reply of the wrong signature into an error on the way, so the callback has only one kind of
 * failure to test for.
 */
#include "platform/dbuscall_linux.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

#include <utility>

QString dbusUnexpectedReplyError()
{
    return QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature");
}

QDBusMessage dbusMethodCall(const QString &service, const QString &path, const QString &interface,
    const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    // Nothing is ever started by a question or a request of ours, except where
    // a caller turns this back on.
    call.setAutoStartService(false);
    return call;
}

void dbusCallAsync(QObject *context, const QDBusConnection &bus, const QDBusMessage &call, const char *signature,
    std::function<void(const QDBusMessage &)> done, int timeout)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeout), context);
    // The context is both the watcher's parent and the receiver, so destroying it drops a pending
    // answer and the callback never runs on a dead object.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [signature, done = std::move(done)](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            // Only the pointer to the signature was captured, so its text must outlive the call,
            // as a literal does. Error replies skip this test and arrive unchanged.
            if (signature && reply.type() == QDBusMessage::ReplyMessage
                && reply.signature() != QLatin1String(signature)) {
                done(QDBusMessage::createError(dbusUnexpectedReplyError(),
                    QStringLiteral("Reply of signature \"%1\" instead of \"%2\"")
                        .arg(reply.signature(), QLatin1String(signature))));
                return;
            }
            done(reply);
        });
}
