#include "platform/sleepinhibit_linux.h"

#include "platform/dbuscall_linux.h"
#include "platform/sleepinhibit.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <utility>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString portalRequest = QStringLiteral("org.freedesktop.portal.Request");

const QString powerManagementService = QStringLiteral("org.freedesktop.PowerManagement");
const QString powerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString powerManagementInhibit = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

const QString gnomeSessionService = QStringLiteral("org.gnome.SessionManager");
const QString gnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The portal's and gnome-session's flag for suspending; never logout (1) or
// idle (8), which would hold up the user's log-out or the screen blanking.
constexpr uint suspendFlag = 4;

const QString programName = QStringLiteral("Ноктавель");
// gnome-session finds the program's name and icon by its desktop entry.
const QString desktopEntryId = QStringLiteral("noktavel");

// A service that hangs must not hold up the power request behind a release
// for long, nor leave the chain waiting.
constexpr int callTimeoutMs = 5000;

bool isError(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

} // namespace

// One countdown's hold: at most one inhibitor on the session bus, and logind's
// idle lock. Lives until both are let go and answered.
class DesktopSleepInhibitor::Hold : public QObject
{
public:
    Hold(QDBusConnection session, QDBusConnection system, QString reason, QObject *parent)
        : QObject(parent)
        , m_session(std::move(session))
        , m_system(std::move(system))
        , m_reason(std::move(reason))
    { }

    void start()
    {
        if (m_system.isConnected()
            && (m_system.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
            m_logindAsking = true;
            dbusCallAsync(
                this, m_system,
                dbusMethodCall(logindService, logindPath, logindManager, QStringLiteral("Inhibit"),
                    { QStringLiteral("idle"), programName, m_reason, QStringLiteral("block") }),
                "h", [this](const QDBusMessage &reply) { logindAnswered(reply); }, callTimeoutMs);
        }
        ask(Service::Portal);
    }

    void release(std::function<void()> then)
    {
        m_releasing = true;
        m_then = std::move(then);
        // Closing our end of the pipe is logind's release.
        m_idleLock = QDBusUnixFileDescriptor();
        // A request under way is let go when its answer comes.
        if (!m_asking)
            letGo();
    }

private:
    enum class Service { Portal, PowerManagement, GnomeSession, None };

    // Nothing is started to hold the sleep off: a power manager of another
    // desktop that happens to be installed must stay where it is.
    void ask(Service service)
    {
        m_service = service;
        if (service == Service::None || !m_session.isConnected()) {
            m_service = Service::None;
            if (m_releasing)
                letGo();
            return;
        }
        QDBusMessage call;
        switch (service) {
        case Service::Portal:
            call = dbusMethodCall(portalService, portalPath, portalInhibit, QStringLiteral("Inhibit"),
                { QString(), suspendFlag, QVariantMap { { QStringLiteral("reason"), m_reason } } });
            break;
        case Service::PowerManagement:
            call = dbusMethodCall(powerManagementService, powerManagementPath, powerManagementInhibit,
                QStringLiteral("Inhibit"), { programName, m_reason });
            break;
        case Service::GnomeSession:
            call = dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionService, QStringLiteral("Inhibit"),
                { desktopEntryId, 0u, m_reason, suspendFlag });
            break;
        case Service::None:
            break;
        }
        m_asking = true;
        // The portal answers with its request's path, the others with a
        // cookie; any other answer is taken as a refusal.
        const char *signature = service == Service::Portal ? "o" : "u";
        dbusCallAsync(
            this, m_session, call, signature, [this](const QDBusMessage &reply) { answered(reply); }, callTimeoutMs);
    }

    void answered(const QDBusMessage &reply)
    {
        m_asking = false;
        if (isError(reply)) {
            // Missing or refusing: the next one, unless the hold is over.
            ask(m_releasing ? Service::None : next(m_service));
            return;
        }
        const QVariant value = reply.arguments().value(0);
        if (m_service == Service::Portal)
            m_request = value.value<QDBusObjectPath>();
        else
            m_cookie = value.toUInt();
        m_held = true;
        if (m_releasing)
            letGo();
    }

    static Service next(Service service)
    {
        switch (service) {
        case Service::Portal:
            return Service::PowerManagement;
        case Service::PowerManagement:
            return Service::GnomeSession;
        case Service::GnomeSession:
        case Service::None:
            break;
        }
        return Service::None;
    }

    // Sends the release of what the session bus holds; done once it is answered.
    void letGo()
    {
        if (!m_held) {
            sessionReleased();
            return;
        }
        m_held = false;
        // Whatever the answer, the inhibitor is let go as far as we can.
        dbusCallAsync(
            this, m_session, releaseCall(), nullptr, [this](const QDBusMessage &) { sessionReleased(); },
            callTimeoutMs);
    }

    // The release of the inhibitor m_service holds.
    QDBusMessage releaseCall() const
    {
        switch (m_service) {
        case Service::Portal:
            return dbusMethodCall(portalService, m_request.path(), portalRequest, QStringLiteral("Close"));
        case Service::PowerManagement:
            return dbusMethodCall(powerManagementService, powerManagementPath, powerManagementInhibit,
                QStringLiteral("UnInhibit"), { m_cookie });
        case Service::GnomeSession:
            return dbusMethodCall(
                gnomeSessionService, gnomeSessionPath, gnomeSessionService, QStringLiteral("Uninhibit"), { m_cookie });
        case Service::None:
            break;
        }
        return {};
    }

    void sessionReleased()
    {
        m_sessionDone = true;
        std::function<void()> then = std::exchange(m_then, nullptr);
        deleteWhenSettled();
        if (then)
            then();
    }

    void logindAnswered(const QDBusMessage &reply)
    {
        m_logindAsking = false;
        // A lock that comes after the release is closed as it comes.
        if (!isError(reply) && !m_releasing)
            m_idleLock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        deleteWhenSettled();
    }

    void deleteWhenSettled()
    {
        if (m_sessionDone && !m_logindAsking)
            deleteLater();
    }

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_reason;
    Service m_service = Service::None; // the one asked, or holding
    bool m_asking = false;
    bool m_held = false;
    QDBusObjectPath m_request; // the portal's
    uint m_cookie = 0; // PowerManagement's or gnome-session's
    bool m_logindAsking = false;
    QDBusUnixFileDescriptor m_idleLock;
    bool m_releasing = false;
    bool m_sessionDone = false;
    std::function<void()> m_then;
};

DesktopSleepInhibitor::DesktopSleepInhibitor(SleepInhibitBuses buses, QObject *parent)
    : QObject(parent)
    , m_buses(std::move(buses))
{ }

DesktopSleepInhibitor::~DesktopSleepInhibitor()
{
    // The releases go out; their answers find nobody, which is fine at exit.
    letGo({});
}

void DesktopSleepInhibitor::hold(const std::string &reasonUtf8)
{
    letGo({});
    m_current = new Hold(m_buses.session(), m_buses.system(), QString::fromStdString(reasonUtf8), this);
    m_current->start();
}

void DesktopSleepInhibitor::release(std::function<void()> then)
{
    letGo(std::move(then));
}

void DesktopSleepInhibitor::letGo(std::function<void()> then)
{
    Hold *current = m_current.data();
    m_current = nullptr;
    if (current)
        current->release(std::move(then));
    else if (then)
        then();
}

std::unique_ptr<IdleSleepBlocker> makeIdleSleepBlocker()
{
    return std::make_unique<DesktopSleepInhibitor>();
}
