#include "platform/power_logind_linux.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

LogindPower::LogindPower(std::FILE *out, QObject *parent)
    : QObject(parent)
    , m_out(out)
{ }

void LogindPower::powerOff()
{
    request(QStringLiteral("PowerOff"), true);
}

void LogindPower::reboot()
{
    request(QStringLiteral("Reboot"), true);
}

void LogindPower::suspend()
{
    request(QStringLiteral("Suspend"), false);
}

void LogindPower::request(const QString &method, bool reportRefusal)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"), method);
    // interactive = false: the request is made unattended at the deadline, and
    // must not wait behind a password dialog nobody is there to answer.
    call << false;
    // The system bus is reached here, at the first request, and never at
    // start-up: a program that only counts down needs no bus. A bus that cannot
    // be reached yields an error reply like any refusal.
    const QDBusPendingCall pending = QDBusConnection::systemBus().asyncCall(call);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, reportRefusal](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError() && reportRefusal) {
            std::fputs("Ошибка\n", m_out);
            std::fflush(m_out);
        }
    });
}
