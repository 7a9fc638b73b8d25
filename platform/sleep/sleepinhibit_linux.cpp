#include "platform/sleep/sleepinhibit_linux.h"

#include "platform/dbus/dbuscall_linux.h"
#include "platform/sleep/sleepinhibit.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <vector>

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

// Calls go out without auto-start, so a name nobody owns answers one of these;
// any other error comes from a service that is there and refuses, or hangs.
bool isMissing(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

// A service that owns its name before it has put its objects on the bus
// (xfce4-power-manager, for some 50 ms) answers one of these meanwhile.
bool isNotReady(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"));
}

// The first pause before a service that has just come back is asked again.
constexpr int firstRetryMs = 100;

// The path the portal gives the request made with `token` on the connection
// `uniqueName`, known before the call, so its answer cannot come unheard.
QString portalRequestPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName.startsWith(u':') ? uniqueName.mid(1) : uniqueName;
    sender.replace(u'.', u'_');
    return portalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

// Unique among the requests of this process, whichever connection makes them.
QString nextPortalToken()
{
    static uint count = 0;
    return QStringLiteral("noktavel%1").arg(++count);
}

} // namespace

// One countdown's hold: at most one inhibitor on the session bus, and logind's
// idle lock. Lives until both are let go and answered.
class DesktopSleepInhibitor::Hold : public QObject
{
public:
    Hold(QDBusConnection session, QDBusConnection system, bool sandboxed, QString reason, QObject *parent)
        : QObject(parent)
        , m_session(std::move(session))
        , m_system(std::move(system))
        , m_sandboxed(sandboxed)
        , m_reason(std::move(reason))
    {
        m_responseTimer.setSingleShot(true);
        m_responseTimer.setInterval(callTimeoutMs);
        connect(&m_responseTimer, &QTimer::timeout, this, [this] { portalSilent(); });
        m_retryTimer.setSingleShot(true);
        connect(&m_retryTimer, &QTimer::timeout, this, [this] { ask(m_service); });
    }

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
        if (m_session.isConnected()) {
            m_watcher = new QDBusServiceWatcher(this);
            m_watcher->setConnection(m_session);
            m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
            connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &name, const QString &oldOwner, const QString &newOwner) {
                    ownerChanged(name, oldOwner, newOwner);
                });
        }
        ask(m_sandboxed ? Service::Portal : Service::PowerManagement);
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

    static QString busName(Service service)
    {
        switch (service) {
        case Service::Portal:
            return portalService;
        case Service::PowerManagement:
            return powerManagementService;
        case Service::GnomeSession:
            return gnomeSessionService;
        case Service::None:
            break;
        }
        return {};
    }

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
        // Watched from before the call, so that an owner who answers and
        // leaves straight after is seen leaving.
        if (!m_watcher->watchedServices().contains(busName(service)))
            m_watcher->addWatchedService(busName(service));
        if (service == Service::Portal) {
            askPortal();
            return;
        }
        QDBusMessage call;
        if (service == Service::PowerManagement) {
            call = dbusMethodCall(powerManagementService, powerManagementPath, powerManagementInhibit,
                QStringLiteral("Inhibit"), { programName, m_reason });
        } else {
            call = dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionService, QStringLiteral("Inhibit"),
                { desktopEntryId, 0u, m_reason, suspendFlag });
        }
        m_asking = true;
        // A cookie; any other answer is taken as a refusal.
        dbusCallAsync(
            this, m_session, call, "u", [this](const QDBusMessage &reply) { answered(reply); }, callTimeoutMs);
    }

    // PowerManagement's or gnome-session's answer.
    void answered(const QDBusMessage &reply)
    {
        m_asking = false;
        if (retryLater(reply))
            return;
        if (isError(reply)) {
            if (!isMissing(reply))
                m_desktopServiceOnBus = true;
            // Missing or refusing: the next one, unless the hold is over.
            ask(m_releasing ? Service::None : next(m_service));
            return;
        }
        m_desktopServiceOnBus = true;
        m_cookie = reply.arguments().value(0).toUInt();
        taken();
        if (m_releasing)
            letGo();
    }

    // The portal answers the call with its request's path at once, and
    // whether it holds later, in the request's Response. The answer is heard
    // on the path made from our token, and on the path the portal returns,
    // which differs on portals older than the token.
    void askPortal()
    {
        const QString token = nextPortalToken();
        m_expectedRequest = portalRequestPath(m_session.baseService(), token);
        m_request = QDBusObjectPath();
        listenForResponse(m_expectedRequest);
        const QVariantMap options { { QStringLiteral("reason"), m_reason }, { QStringLiteral("handle_token"), token } };
        m_asking = true;
        dbusCallAsync(
            this, m_session,
            dbusMethodCall(portalService, portalPath, portalInhibit, QStringLiteral("Inhibit"),
                { QString(), suspendFlag, options }),
            "o", [this](const QDBusMessage &reply) { portalAnswered(reply); }, callTimeoutMs);
    }

    void listenForResponse(const QString &path)
    {
        m_listeners.push_back(dbusSubscribe(this, m_session, path, portalRequest, QStringLiteral("Response"),
            QStringLiteral("ua{sv}"), [this](const QDBusMessage &signal) { portalResponse(signal); }));
    }

    void stopListening()
    {
        m_responseTimer.stop();
        m_awaitingResponse = false;
        m_responses.clear();
        // Later: this may run inside one of their own deliveries. One that
        // still comes meanwhile finds nothing waiting for it.
        for (QObject *listener : m_listeners)
            listener->deleteLater();
        m_listeners.clear();
    }

    void portalAnswered(const QDBusMessage &reply)
    {
        m_asking = false;
        if (retryLater(reply)) {
            stopListening();
            return;
        }
        if (isError(reply)) {
            stopListening();
            ask(m_releasing ? Service::None : next(Service::Portal));
            return;
        }
        m_request = reply.arguments().value(0).value<QDBusObjectPath>();
        m_portalOwner = reply.service();
        // From here on the request stands until the portal ends it with a
        // refusal, or we close it.
        m_requestOpen = true;
        if (m_releasing) {
            letGo();
            return;
        }
        if (m_request.path() != m_expectedRequest)
            listenForResponse(m_request.path());
        // A quick portal may have answered before its reply got here.
        const std::vector<QDBusMessage> early = std::exchange(m_responses, {});
        m_awaitingResponse = true;
        m_responseTimer.start();
        for (const QDBusMessage &signal : early) {
            portalResponse(signal);
            if (!m_awaitingResponse)
                break;
        }
    }

    void portalResponse(const QDBusMessage &signal)
    {
        if (m_asking && m_service == Service::Portal) {
            m_responses.push_back(signal);
            return;
        }
        // Only the portal that made the request speaks for it.
        if (!m_awaitingResponse || signal.service() != m_portalOwner || signal.path() != m_request.path())
            return;
        const uint response = signal.arguments().value(0).toUInt();
        stopListening();
        if (response == 0) {
            taken();
            return;
        }
        // Refused, or ended by the user: the portal has ended the request.
        m_requestOpen = false;
        ask(next(Service::Portal));
    }

    // A portal that never says: refused, and its request closed, so that a
    // late yes leaves nothing held.
    void portalSilent()
    {
        stopListening();
        m_requestOpen = false;
        dbusCallAsync(
            this, m_session, releaseCall(), nullptr, [](const QDBusMessage &) {}, callTimeoutMs);
        ask(next(Service::Portal));
    }

    Service next(Service service) const
    {
        switch (service) {
        case Service::Portal:
            return m_sandboxed ? Service::PowerManagement : Service::None;
        case Service::PowerManagement:
            return Service::GnomeSession;
        case Service::GnomeSession:
            // The portal stands in for them only where neither is there: its
            // backends pass the request on to them, and may say yes where
            // they fail.
            return m_sandboxed || m_desktopServiceOnBus ? Service::None : Service::Portal;
        case Service::None:
            break;
        }
        return Service::None;
    }

    void taken()
    {
        m_held = true;
        m_lost = Service::None;
        m_comingBack = false;
    }

    // A service just come back that is not ready yet is asked again after a
    // pause that doubles each time, until the usual bound has passed since it
    // came; any other answer ends that. True when this answer is retried.
    bool retryLater(const QDBusMessage &reply)
    {
        if (!m_comingBack)
            return false;
        const qint64 left = m_comebackDeadline.remainingTime();
        if (m_releasing || !isNotReady(reply) || left <= 0) {
            m_comingBack = false;
            return false;
        }
        m_retryTimer.start(int(std::min<qint64>(m_retryMs, left)));
        m_retryMs *= 2;
        return true;
    }

    // The holder leaving the bus takes its inhibitors along; a new owner of
    // its name is asked again when it comes, never more than that unless it
    // answers that it is not ready yet.
    void ownerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
    {
        if (m_releasing || name != busName(m_service))
            return;
        if (!oldOwner.isEmpty() && (m_held || m_awaitingResponse || m_retryTimer.isActive())) {
            m_retryTimer.stop();
            stopListening();
            m_held = false;
            m_requestOpen = false;
            m_lost = m_service;
        }
        if (!newOwner.isEmpty() && m_lost == m_service && !m_asking) {
            m_lost = Service::None;
            m_comingBack = true;
            m_comebackDeadline = QDeadlineTimer(callTimeoutMs);
            m_retryMs = firstRetryMs;
            ask(m_service);
        }
    }

    // Sends the release of what the session bus holds; done once it is answered.
    void letGo()
    {
        // A portal request still waiting for its answer is closed all the same.
        const bool open = m_held || m_requestOpen;
        m_retryTimer.stop();
        stopListening();
        m_held = false;
        m_requestOpen = false;
        if (!open) {
            sessionReleased();
            return;
        }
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
    bool m_sandboxed = false;
    QString m_reason;
    Service m_service = Service::None; // the one asked, or holding
    bool m_asking = false; // a call to m_service not yet answered
    bool m_held = false;
    bool m_desktopServiceOnBus = false; // PowerManagement or gnome-session answered
    uint m_cookie = 0; // PowerManagement's or gnome-session's
    QString m_expectedRequest; // the path our token gives
    QDBusObjectPath m_request; // the path the portal returned
    QString m_portalOwner; // the unique name that made it
    bool m_requestOpen = false; // m_request stands, held or not yet answered
    bool m_awaitingResponse = false;
    std::vector<QObject *> m_listeners; // for the request's Response
    std::vector<QDBusMessage> m_responses; // heard before the call's reply
    QTimer m_responseTimer;
    QDBusServiceWatcher *m_watcher = nullptr;
    Service m_lost = Service::None; // held until its owner left the bus
    bool m_comingBack = false; // asking a newcomer, which may not be ready yet
    QDeadlineTimer m_comebackDeadline;
    int m_retryMs = firstRetryMs;
    QTimer m_retryTimer;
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
    m_current = new Hold(m_buses.session(), m_buses.system(), m_buses.sandboxed && m_buses.sandboxed(),
        QString::fromStdString(reasonUtf8), this);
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

bool runningInSandbox()
{
    return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
}

std::unique_ptr<IdleSleepBlocker> makeIdleSleepBlocker()
{
    return std::make_unique<DesktopSleepInhibitor>();
}
