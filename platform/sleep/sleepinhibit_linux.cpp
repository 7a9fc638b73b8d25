#include "platform/sleep/sleepinhibit_linux.h"

#include "platform/dbus/dbuscall_linux.h"
#include "platform/sleep/sleepinhibit.h"
#include "platform/sleep/sleepinhibit_session.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

using namespace DBusNames;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString portalRequest = QStringLiteral("org.freedesktop.portal.Request");

const QString powerManagementService = QStringLiteral("org.freedesktop.PowerManagement");
const QString powerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString powerManagementInhibit = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// The portal's and gnome-session's flag for suspending; never logout (1) or
// idle (8), which would hold up the user's log-out or the screen blanking.
constexpr uint suspendFlag = 4;

const QString programName = QStringLiteral("Ноктавель");
// gnome-session finds the program's name and icon by its desktop entry.
const QString desktopEntryId = QStringLiteral("noktavel");

// A service that hangs must not hold up the power request behind a release
// for long, nor leave the chain waiting.
constexpr int callTimeoutMs = 5000;

// A service that owns its name before it has put its objects on the bus
// (xfce4-power-manager, for some 50 ms) answers one of these meanwhile.
bool isNotReady(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"));
}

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

// One countdown's hold: at most one inhibitor on the session bus, as
// SessionInhibit decides, and logind's idle lock. Lives until both are let go
// and answered.
class DesktopSleepInhibitor::Hold : public QObject
{
    using Service = SessionInhibit::Service;
    using State = SessionInhibit::State;
    using Event = SessionInhibit::Event;
    using Command = SessionInhibit::Command;

public:
    Hold(QDBusConnection session, QDBusConnection system, bool sandboxed, QString reason, QObject *parent)
        : QObject(parent)
        , m_session(std::move(session))
        , m_system(std::move(system))
        , m_sandboxed(sandboxed)
        , m_reason(std::move(reason))
    {
        m_clock.start();
        m_responseTimer.setSingleShot(true);
        m_responseTimer.setInterval(callTimeoutMs);
        connect(&m_responseTimer, &QTimer::timeout, this, [this] { handle(Event::ResponseTimeout); });
        m_retryTimer.setSingleShot(true);
        connect(&m_retryTimer, &QTimer::timeout, this, [this] { handle(Event::RetryDue); });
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
        if (!m_session.isConnected()) {
            // Nothing to ask, nothing to wait for: only a release to come.
            m_inhibit.emplace(SessionInhibit::Status { State::Waiting, Service::None, m_sandboxed });
            return;
        }
        // Every name of the chain is watched from before the first call: a
        // service that comes later is asked then, and an owner who answers
        // and leaves straight after is seen leaving.
        m_watcher = new QDBusServiceWatcher(this);
        m_watcher->setConnection(m_session);
        m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        m_watcher->setWatchedServices({ powerManagementService, gnomeSessionService, portalService });
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &oldOwner, const QString &newOwner) {
                ownerChanged(name, oldOwner, newOwner);
            });
        std::vector<Command> commands;
        m_inhibit.emplace(m_sandboxed, m_clock.elapsed(), commands);
        carryOut(commands);
    }

    void release(std::function<void()> then)
    {
        m_then = std::move(then);
        m_released = true;
        // Closing our end of the pipe is logind's release.
        m_idleLock = QDBusUnixFileDescriptor();
        handle(Event::Release);
    }

private:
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

    static Service serviceOf(const QString &name)
    {
        for (Service service : { Service::Portal, Service::PowerManagement, Service::GnomeSession }) {
            if (busName(service) == name)
                return service;
        }
        return Service::None;
    }

    const SessionInhibit::Status &status() const { return m_inhibit->status(); }

    void handle(Event event, Service about = Service::None)
    {
        std::vector<Command> commands;
        m_inhibit->handle(event, about, m_clock.elapsed(), commands);
        carryOut(commands);
    }

    void carryOut(const std::vector<Command> &commands)
    {
        // What a state has going leaves with it.
        const SessionInhibit::Status &now = status();
        if (now.state != State::Retrying)
            m_retryTimer.stop();
        if (now.service != Service::Portal || (now.state != State::Asking && now.state != State::AwaitingResponse))
            stopListening();
        for (const Command &command : commands)
            carryOut(command);
    }

    void carryOut(const Command &command)
    {
        switch (command.kind) {
        case Command::Kind::Ask:
            ask(command.service);
            break;
        case Command::Kind::AwaitResponse:
            awaitResponse();
            break;
        case Command::Kind::Retry:
            m_retryTimer.start(command.delayMs);
            break;
        case Command::Kind::Abort:
            dbusCallAsync(
                this, m_session, releaseCall(Service::Portal), nullptr, [](const QDBusMessage &) {}, callTimeoutMs);
            break;
        case Command::Kind::Release:
            // Whatever the answer, the inhibitor is let go as far as we can.
            dbusCallAsync(
                this, m_session, releaseCall(command.service), nullptr,
                [this](const QDBusMessage &) { handle(Event::Released); }, callTimeoutMs);
            break;
        case Command::Kind::Finish:
            sessionReleased();
            break;
        }
    }

    // Nothing is started to hold the sleep off: a power manager of another
    // desktop that happens to be installed must stay where it is.
    void ask(Service service)
    {
        m_goneOwners.clear();
        if (service == Service::Portal) {
            askPortal();
            return;
        }
        QDBusMessage call;
        if (service == Service::PowerManagement) {
            call = dbusMethodCall(powerManagementService, powerManagementPath, powerManagementInhibit,
                QStringLiteral("Inhibit"), { programName, m_reason });
        } else {
            call = dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionInterface,
                QStringLiteral("Inhibit"), { desktopEntryId, 0u, m_reason, suspendFlag });
        }
        // A cookie; any other answer is taken as a refusal.
        dbusCallAsync(
            this, m_session, call, "u",
            [this](const QDBusMessage &reply) {
                if (!dbusIsError(reply))
                    m_cookie = reply.arguments().value(0).toUInt();
                handle(answer(reply));
            },
            callTimeoutMs);
    }

    // An answer as an event. A yes from an owner that has already left its
    // name holds nothing we could let go of later: the release would go to the
    // next owner, so it counts as that owner's loss.
    Event answer(const QDBusMessage &reply) const
    {
        if (!dbusIsError(reply))
            return m_goneOwners.contains(reply.service()) ? Event::Refused : Event::Taken;
        if (dbusIsServiceMissing(reply))
            return Event::Missing;
        if (isNotReady(reply))
            return Event::NotReady;
        return Event::Refused;
    }

    // The portal answers the call with its request's path at once, and
    // whether it holds later, in the request's Response. The answer is heard
    // on the path made from our token, and on the path the portal returns,
    // which differs on portals older than the token.
    void askPortal()
    {
        stopListening();
        const QString token = nextPortalToken();
        m_expectedRequest = portalRequestPath(m_session.baseService(), token);
        m_request = QDBusObjectPath();
        listenForResponse(m_expectedRequest);
        const QVariantMap options { { QStringLiteral("reason"), m_reason }, { QStringLiteral("handle_token"), token } };
        dbusCallAsync(
            this, m_session,
            dbusMethodCall(portalService, portalPath, portalInhibit, QStringLiteral("Inhibit"),
                { QString(), suspendFlag, options }),
            "o",
            [this](const QDBusMessage &reply) {
                if (!dbusIsError(reply)) {
                    m_request = reply.arguments().value(0).value<QDBusObjectPath>();
                    m_portalOwner = reply.service();
                }
                handle(answer(reply));
            },
            callTimeoutMs);
    }

    void listenForResponse(const QString &path)
    {
        m_listeners.push_back(dbusSubscribe(this, m_session, path, portalRequest, QStringLiteral("Response"),
            QStringLiteral("ua{sv}"), [this](const QDBusMessage &signal) { portalResponse(signal); }));
    }

    void stopListening()
    {
        m_responseTimer.stop();
        m_responses.clear();
        // Later: this may run inside one of their own deliveries. One that
        // still comes meanwhile finds nothing waiting for it.
        for (QObject *listener : m_listeners)
            listener->deleteLater();
        m_listeners.clear();
    }

    void awaitResponse()
    {
        if (m_request.path() != m_expectedRequest)
            listenForResponse(m_request.path());
        m_responseTimer.start();
        // A quick portal may have answered before its reply got here.
        const std::vector<QDBusMessage> early = std::exchange(m_responses, {});
        for (const QDBusMessage &signal : early) {
            portalResponse(signal);
            if (status().state != State::AwaitingResponse)
                break;
        }
    }

    void portalResponse(const QDBusMessage &signal)
    {
        if (status().state == State::Asking && status().service == Service::Portal) {
            m_responses.push_back(signal);
            return;
        }
        // Only the portal that made the request speaks for it.
        if (status().state != State::AwaitingResponse || signal.service() != m_portalOwner
            || signal.path() != m_request.path())
            return;
        handle(signal.arguments().value(0).toUInt() == 0 ? Event::ResponseHeld : Event::ResponseRefused);
    }

    void ownerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
    {
        const Service service = serviceOf(name);
        if (service == Service::None)
            return;
        if (!oldOwner.isEmpty()) {
            m_goneOwners.insert(oldOwner);
            handle(Event::OwnerLeft, service);
        }
        if (!newOwner.isEmpty())
            handle(Event::OwnerCame, service);
    }

    // The release of the inhibitor `service` holds.
    QDBusMessage releaseCall(Service service) const
    {
        switch (service) {
        case Service::Portal:
            return dbusMethodCall(portalService, m_request.path(), portalRequest, QStringLiteral("Close"));
        case Service::PowerManagement:
            return dbusMethodCall(powerManagementService, powerManagementPath, powerManagementInhibit,
                QStringLiteral("UnInhibit"), { m_cookie });
        case Service::GnomeSession:
            return dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionInterface,
                QStringLiteral("Uninhibit"), { m_cookie });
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
        if (!dbusIsError(reply) && !m_released)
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
    QElapsedTimer m_clock;
    std::optional<SessionInhibit> m_inhibit;
    uint m_cookie = 0; // PowerManagement's or gnome-session's
    QString m_expectedRequest; // the path our token gives
    QDBusObjectPath m_request; // the path the portal returned
    QString m_portalOwner; // the unique name that made it
    std::vector<QObject *> m_listeners; // for the request's Response
    std::vector<QDBusMessage> m_responses; // heard before the call's reply
    QTimer m_responseTimer;
    QTimer m_retryTimer;
    QDBusServiceWatcher *m_watcher = nullptr;
    QSet<QString> m_goneOwners; // unique names that left a watched name since the last call
    bool m_logindAsking = false;
    QDBusUnixFileDescriptor m_idleLock;
    bool m_released = false;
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
    releaseCurrent({});
}

void DesktopSleepInhibitor::hold(const std::string &reasonUtf8)
{
    releaseCurrent({});
    m_current = new Hold(m_buses.session(), m_buses.system(), m_buses.sandboxed && m_buses.sandboxed(),
        QString::fromStdString(reasonUtf8), this);
    m_current->start();
}

void DesktopSleepInhibitor::release(std::function<void()> then)
{
    releaseCurrent(std::move(then));
}

void DesktopSleepInhibitor::releaseCurrent(std::function<void()> then)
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
