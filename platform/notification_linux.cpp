#include "platform/notification_linux.h"

#include "platform/power_balloon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

void notifyDesktop(const QDBusConnection &session, const QString &title, const QString &body, QObject *context)
{
    if (!session.isConnected()) {
        showPowerBalloon(title, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    // (-1: the server's default). Notification services are commonly started on
    // demand, so this call may start one.
    call << title << uint(0) << QStringLiteral("noktavel") << title << body << QStringList() << QVariantMap()
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(session.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [title, body](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError())
            showPowerBalloon(title, body);
    });
}
