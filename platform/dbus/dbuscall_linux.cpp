/*
 * Sends D-Bus method calls without waiting and hands the replies, and the signals subscribed to,
 * to plain std::function callbacks. A message built by dbusMethodCall goes out through
 * dbusCallAsync, and the predicates sort what its callback receives. Watchers and signal receivers
 * are children of the caller's context, so destroying the context drops pending callbacks and ends
 * subscriptions.
 */
#include "platform/dbus/dbuscall_linux.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

#include <utility>

namespace {

// QDBusConnection delivers signals to slots only.
class DBusSignalReceiver : public QObject
{
    Q_OBJECT
public:
    DBusSignalReceiver(std::function<void(const QDBusMessage &)> received, QObject *parent)
        : QObject(parent)
        , m_received(std::move(received))
    { }

public Q_SLOTS:
    // dbusSubscribe names this slot in a SLOT string, so a rename or a changed parameter type
    // breaks the connection only at run time.
    void take(const QDBusMessage &signal) { m_received(signal); }

private:
    std::function<void(const QDBusMessage &)> m_received;
};

} // namespace

QString dbusUnexpectedReplyError()
{
    return QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature");
}

bool dbusIsError(const QDBusMessage &reply)
{
    // True for an invalid message too, not just for an error reply.
    return reply.type() != QDBusMessage::ReplyMessage;
}

bool dbusIsServiceMissing(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

bool dbusIsNoReply(const QDBusMessage &reply)
{
    // An invalid message has no error name to compare, so its type alone decides.
    if (reply.type() == QDBusMessage::InvalidMessage)
        return true;
    const QString name = reply.errorName();
    return reply.type() == QDBusMessage::ErrorMessage
        && (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
            || name == QLatin1String("org.freedesktop.DBus.Error.TimedOut")
            || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"));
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

// signature is kept as a bare pointer until the reply comes, so it must live that long, as a
// string literal does; null accepts any reply.
void dbusCallAsync(QObject *context, const QDBusConnection &bus, const QDBusMessage &call, const char *signature,
    std::function<void(const QDBusMessage &)> done, int timeout)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeout), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [signature, done = std::move(done)](QDBusPendingCallWatcher *w) {
            // Deferred, because the watcher is still emitting the signal and is read just below.
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            // Only successful replies are checked, so a real error reaches done under its own
            // name. With "b" expected and "s" received, done gets an InvalidSignature error, for
            // which dbusIsError is true and dbusIsNoReply false.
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

QObject *dbusSubscribe(QObject *context, const QDBusConnection &bus, const QString &path, const QString &interface,
    const QString &name, const QString &signature, std::function<void(const QDBusMessage &)> received)
{
    auto *receiver = new DBusSignalReceiver(std::move(received), context);
    // No sender named: Qt would look the name's owner up with a call that
    // waits for the bus. Deleting the receiver ends the subscription.
    QDBusConnection(bus).connect(QString(), path, interface, name, signature, receiver, SLOT(take(QDBusMessage)));
    return receiver;
}

#include "dbuscall_linux.moc"
