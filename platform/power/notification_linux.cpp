#include "platform/power/notification_linux.h"

#include "platform/power/power_balloon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

#include <limits>

namespace {

// The body is written for the notification service's markup; the tray balloon
// and the message window show plain text, where its escapes would show as they
// are.
QString plainText(const QString &markup)
{
    QString text = markup;
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

} // namespace

void notifyDesktop(const QDBusConnection &session, const QString &title, const QString &body, QObject *context)
{
    if (!session.isConnected()) {
        showPowerBalloon(title, plainText(body));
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
    // One report per refusal: the call waits for the service's answer however
    // long it takes (libdbus's INT_MAX is "no timeout"), since a busy service
    // may still show the notification after D-Bus's usual 25 s. Every error
    // reply then means nothing was shown (no such service, its start failed,
    // it left the bus without answering, our bus went away), and only then
    // does the tray show the text instead.
    auto *watcher = new QDBusPendingCallWatcher(session.asyncCall(call, std::numeric_limits<int>::max()), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [title, body](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError())
            showPowerBalloon(title, plainText(body));
    });
}
