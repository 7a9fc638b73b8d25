#include "platform/power/power_desktop_linux.h"

#include "platform/dbus/dbuscall_linux.h"
#include "platform/power/notification_linux.h"
#include "platform/power/power_route_linux.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <iterator>
#include <optional>
#include <utility>

namespace {

using namespace DBusNames;

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString gnomeInhibitorInterface = QStringLiteral("org.gnome.SessionManager.Inhibitor");

// GIO's "cancelled", as gnome-session sends it when the user cancels its dialog
// or logind refuses it: the session goes on, which is the user's choice.
const QString gioErrorPrefix = QStringLiteral("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.");
const QString gioCancelled = QStringLiteral("Code19");

// gnome-session's inhibitor flag for logout.
constexpr uint logoutFlag = 1;

// gnome-session's inhibitors asked for their names, and how many at a time:
// any program can add thousands of them.
constexpr qsizetype askedInhibitors = 20;
constexpr int inhibitorsAtOnce = 4;
// Each of their answers is waited for this long (ms), so that a session
// manager that never answers delays the refusal no longer than one unanswered
// call would.
constexpr int inhibitorAnswerTimeout = 5000;

bool isUnknownMethod(const QString &name)
{
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

QStringList readStrings(const QDBusMessage &reply)
{
    if (dbusIsError(reply))
        return {};
    return reply.arguments().value(0).toStringList();
}

QList<QDBusObjectPath> readObjectPaths(const QDBusMessage &reply)
{
    if (dbusIsError(reply))
        return {};
    const QVariant value = reply.arguments().value(0);
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

QList<LogindInhibitor> readInhibitors(const QDBusMessage &reply)
{
    QList<LogindInhibitor> result;
    const QVariant value = reply.arguments().value(0);
    if (!value.canConvert<QDBusArgument>())
        return result;
    const auto array = value.value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        LogindInhibitor i;
        array.beginStructure();
        array >> i.what >> i.who >> i.why >> i.mode >> i.uid >> i.pid;
        array.endStructure();
        result << i;
    }
    array.endArray();
    return result;
}

// logind's <method>WithFlags(0), or <method>(false) on a logind too old to have
// it (before systemd 248). interactive = false and no flags: the request is made
// unattended, must not wait behind a password dialog nobody is there to
// answer, and never skips another program's inhibitor lock.
void callLogind(QObject *context, const QDBusConnection &system, const QString &method,
    std::function<void(const QDBusMessage &)> done)
{
    const QDBusMessage withFlags = dbusMethodCall(logindService, logindPath, logindManager,
        method + QStringLiteral("WithFlags"), { QVariant::fromValue(quint64(0)) });
    dbusCallAsync(context, system, withFlags, nullptr, [context, system, method, done](const QDBusMessage &reply) {
        if (dbusIsError(reply) && isUnknownMethod(reply.errorName()))
            dbusCallAsync(context, system, dbusMethodCall(logindService, logindPath, logindManager, method, { false }),
                nullptr, done);
        else
            done(reply);
    });
}

// One of gnome-session's inhibitors, as far as it answered.
struct Holder
{
    QDBusObjectPath path;
    SessionInhibitor who;
    // Without an answer an inhibitor counts as one of logout's.
    uint flags = logoutFlag;
    int answersLeft = 0;
};

// What each inhibitor is asked, and where its answer goes.
struct Question
{
    const char *method;
    const char *signature;
    void (*take)(Holder &holder, const QVariant &answer);
};

constexpr Question inhibitorQuestions[] {
    { "GetAppId", "s", [](Holder &h, const QVariant &answer) { h.who.appId = answer.toString(); } },
    { "GetReason", "s", [](Holder &h, const QVariant &answer) { h.who.reason = answer.toString(); } },
    { "GetFlags", "u", [](Holder &h, const QVariant &answer) { h.flags = answer.toUInt(); } },
};

// One shut-down or restart, from detection to the hand-over; deletes itself
// when nothing more can come of it. Each step names the next:
//   start → listNames → listActivatableNames → [introspectGnomeSession] → routeChosen
//   routeChosen → checkLogind → listLogindInhibitors → [checkManagerLocks] → handOver
//   routeChosen → checkGnomeInhibitors → [listGnomeInhibitors → askInhibitor … → namedHolders]
//                                       → handOver
//   routeChosen → handOver → answered
class PowerRequest : public QObject
{
public:
    PowerRequest(Action action, std::FILE *out, const PowerBuses &buses, QObject *parent)
        : QObject(parent)
        , m_action(action)
        , m_out(out)
        , m_buses(buses)
        , m_session(buses.session())
    { }

    void start()
    {
        if (!m_session.isConnected()) {
            // No session bus, so no session manager to ask.
            m_route = PowerRoute::Logind;
            handOver();
            return;
        }
        m_facts.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        listNames();
    }

private:
    QDBusConnection system()
    {
        if (!m_system)
            m_system = m_buses.system();
        return *m_system;
    }

    uint ourPid() const { return uint(QCoreApplication::applicationPid()); }

    // Both lists come from the bus itself, which starts nothing to answer them.
    void listNames()
    {
        dbusCallAsync(this, m_session, dbusMethodCall(busService, busPath, busService, QStringLiteral("ListNames")),
            "as", [this](const QDBusMessage &reply) {
                m_facts.ownedNames = readStrings(reply);
                listActivatableNames();
            });
    }

    void listActivatableNames()
    {
        dbusCallAsync(this, m_session,
            dbusMethodCall(busService, busPath, busService, QStringLiteral("ListActivatableNames")), "as",
            [this](const QDBusMessage &reply) {
                m_facts.activatableNames = readStrings(reply);
                if (m_facts.ownedNames.contains(gnomeSessionService))
                    introspectGnomeSession();
                else
                    routeChosen();
            });
    }

    // GNOME, MATE and Cinnamon all own org.gnome.SessionManager; their
    // interfaces tell them apart.
    void introspectGnomeSession()
    {
        dbusCallAsync(this, m_session,
            dbusMethodCall(gnomeSessionService, gnomeSessionPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                QStringLiteral("Introspect")),
            "s", [this](const QDBusMessage &reply) {
                // Without an answer, GNOME's route is the one that checks for
                // itself before anything is closed.
                if (!dbusIsError(reply))
                    readGnomeSessionIntrospection(reply.arguments().value(0).toString(), m_facts);
                routeChosen();
            });
    }

    void routeChosen()
    {
        m_route = choosePowerRoute(m_facts);
        if (routeNeedsLogindCheck(m_route))
            checkLogind();
        else if (m_route == PowerRoute::Gnome)
            checkGnomeInhibitors();
        else
            handOver();
    }

    // These session managers end the session first and ask logind only after:
    // if logind then refused, the user would be left logged out with the
    // machine still on. So logind must agree before anything is closed.
    void checkLogind()
    {
        if (!system().isConnected()) {
            refuse(RefusalTexts::noSystemBus());
            return;
        }
        const QString can = m_action == Action::PowerOff ? QStringLiteral("CanPowerOff") : QStringLiteral("CanReboot");
        dbusCallAsync(this, system(), dbusMethodCall(logindService, logindPath, logindManager, can), "s",
            [this](const QDBusMessage &reply) { logindAnswered(reply); });
    }

    void logindAnswered(const QDBusMessage &reply)
    {
        if (dbusIsError(reply)) {
            refuse(RefusalTexts::checkFailed(reply.errorName(), reply.errorMessage()));
            return;
        }
        const QString answer = reply.arguments().value(0).toString();
        if (answer == QLatin1String("yes"))
            listLogindInhibitors();
        else
            refuse(RefusalTexts::notAllowed(answer));
    }

    void listLogindInhibitors()
    {
        dbusCallAsync(this, system(),
            dbusMethodCall(logindService, logindPath, logindManager, QStringLiteral("ListInhibitors")), "a(ssssuu)",
            [this](const QDBusMessage &reply) { logindLocksListed(reply); });
    }

    void logindLocksListed(const QDBusMessage &reply)
    {
        if (dbusIsError(reply)) {
            refuse(RefusalTexts::checkFailed(reply.errorName(), reply.errorMessage()));
            return;
        }
        const QList<LogindInhibitor> locks = readInhibitors(reply);
        if (shutdownBlockers(locks, ourPid()).isEmpty())
            handOver();
        else
            checkManagerLocks(locks);
    }

    // Cinnamon's session manager takes a block lock of its own for programs
    // that only hold sleep up, and lets go of it when it ends the session: a
    // lock of the process that owns the session manager's name does not count.
    void checkManagerLocks(const QList<LogindInhibitor> &locks)
    {
        dbusCallAsync(this, m_session,
            dbusMethodCall(busService, busPath, busService, QStringLiteral("GetConnectionUnixProcessID"),
                { powerRouteCall(m_route).manager }),
            "u", [this, locks](const QDBusMessage &reply) {
                // Without an answer every lock counts.
                const uint managerPid = dbusIsError(reply) ? 0 : reply.arguments().value(0).toUInt();
                const QList<LogindInhibitor> blockers = shutdownBlockers(locks, ourPid(), managerPid);
                if (!blockers.isEmpty())
                    refuse(RefusalTexts::blockedBy(blockers));
                else
                    handOver();
            });
    }

    // Unattended, GNOME's dialog confirms by itself after 60 s and then ends
    // the programs that held the logout up. A program with unsaved work must be
    // able to hold the shut-down up, so its inhibitor refuses the request here.
    void checkGnomeInhibitors()
    {
        dbusCallAsync(this, m_session,
            dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionInterface, QStringLiteral("IsInhibited"),
                { logoutFlag }),
            "b", [this](const QDBusMessage &reply) { gnomeInhibitedAnswered(reply); });
    }

    void gnomeInhibitedAnswered(const QDBusMessage &reply)
    {
        // Without an answer nothing was handed over, so the user must hear
        // that the machine stays on.
        if (dbusIsNoReply(reply) || reply.errorName() == dbusUnexpectedReplyError())
            refuse(RefusalTexts::checkFailed(reply.errorName(), reply.errorMessage()));
        else if (dbusIsError(reply))
            refuse(RefusalTexts::routeError(m_route, reply.errorName(), reply.errorMessage()));
        else if (reply.arguments().value(0).toBool())
            listGnomeInhibitors();
        else
            handOver();
    }

    // Names the programs that hold the logout up. GetInhibitors lists every
    // inhibitor, those of idle or sleep as well; only logout's are named. A
    // few are asked at a time, and no more than the first askedInhibitors:
    // the others are counted unnamed, like those that do not answer.
    void listGnomeInhibitors()
    {
        dbusCallAsync(this, m_session,
            dbusMethodCall(
                gnomeSessionService, gnomeSessionPath, gnomeSessionInterface, QStringLiteral("GetInhibitors")),
            "ao", [this](const QDBusMessage &reply) { gnomeInhibitorsListed(readObjectPaths(reply)); });
    }

    void gnomeInhibitorsListed(const QList<QDBusObjectPath> &paths)
    {
        if (paths.isEmpty()) {
            refuse(RefusalTexts::heldUpBy({}));
            return;
        }
        for (const QDBusObjectPath &path : paths.mid(0, askedInhibitors))
            m_holders.append(Holder { path, {}, logoutFlag, 0 });
        m_unasked = paths.size() - m_holders.size();
        for (int k = 0; k < inhibitorsAtOnce && m_nextHolder < m_holders.size(); ++k)
            askInhibitor(m_nextHolder++);
    }

    void askInhibitor(qsizetype i)
    {
        m_holders[i].answersLeft = int(std::size(inhibitorQuestions));
        for (const Question &q : inhibitorQuestions) {
            dbusCallAsync(
                this, m_session,
                dbusMethodCall(
                    gnomeSessionService, m_holders.at(i).path.path(), gnomeInhibitorInterface, QLatin1String(q.method)),
                q.signature, [this, i, &q](const QDBusMessage &reply) { inhibitorAnswered(i, q, reply); },
                inhibitorAnswerTimeout);
        }
    }

    void inhibitorAnswered(qsizetype i, const Question &q, const QDBusMessage &reply)
    {
        Holder &holder = m_holders[i];
        if (!dbusIsError(reply))
            q.take(holder, reply.arguments().value(0));
        if (--holder.answersLeft == 0)
            holderAsked();
    }

    void holderAsked()
    {
        if (++m_askedHolders == m_holders.size())
            namedHolders();
        else if (m_nextHolder < m_holders.size())
            askInhibitor(m_nextHolder++);
    }

    void namedHolders()
    {
        QList<SessionInhibitor> logout;
        for (const Holder &holder : std::as_const(m_holders)) {
            if (holder.flags & logoutFlag)
                logout << holder.who;
        }
        refuse(RefusalTexts::heldUpBy(logout, m_unasked));
    }

    QString method(const RouteCall &route) const
    {
        return m_action == Action::PowerOff ? route.offMethod : route.rebootMethod;
    }

    void handOver()
    {
        const RouteCall &route = powerRouteCall(m_route);
        if (m_route == PowerRoute::Logind) {
            handOverToLogind(route);
            return;
        }
        QDBusMessage call = dbusMethodCall(
            route.service, route.path, route.interface, method(route), route.args(m_action == Action::PowerOff));
        call.setAutoStartService(route.autoStart);
        if (route.expectsReply)
            dbusCallAsync(
                this, m_session, call, nullptr, [this](const QDBusMessage &reply) { answered(reply); },
                route.timeoutMs);
        else
            sendUnanswered(call);
    }

    void handOverToLogind(const RouteCall &route)
    {
        if (!system().isConnected()) {
            refuse(RefusalTexts::noSystemBus());
            return;
        }
        callLogind(this, system(), method(route), [this](const QDBusMessage &reply) { answered(reply); });
    }

    // Only a session manager takes a call it does not answer, so only the
    // session bus can fail here. send() takes a call even where the bus has
    // gone, and drops it: the connection is asked first.
    void sendUnanswered(const QDBusMessage &call)
    {
        if (m_session.isConnected() && m_session.send(call))
            finish();
        else
            refuse(RefusalTexts::noSessionBus());
    }

    void answered(const QDBusMessage &reply)
    {
        if (!dbusIsError(reply) || dbusIsNoReply(reply)) {
            finish();
            return;
        }
        const QString name = reply.errorName();
        if (m_route == PowerRoute::Gnome && name.startsWith(gioErrorPrefix) && name.endsWith(gioCancelled)) {
            finish();
            return;
        }
        refuse(RefusalTexts::routeError(m_route, name, reply.errorMessage()));
    }

    void refuse(const QString &reason)
    {
        writeRefusalLine(m_out);
        notifyDesktop(m_session, RefusalTexts::title(), RefusalTexts::body(m_action, reason), parent());
        finish();
    }

    void finish() { deleteLater(); }

    const Action m_action;
    std::FILE *const m_out;
    const PowerBuses m_buses;
    QDBusConnection m_session;
    std::optional<QDBusConnection> m_system;
    SessionFacts m_facts;
    PowerRoute m_route = PowerRoute::Logind;
    QList<Holder> m_holders; // the first askedInhibitors of gnome-session's
    qsizetype m_unasked = 0;
    qsizetype m_nextHolder = 0;
    qsizetype m_askedHolders = 0;
};

} // namespace

DesktopPower::DesktopPower(std::FILE *out, PowerBuses buses, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_buses(std::move(buses))
{ }

void DesktopPower::powerOff()
{
    (new PowerRequest(Action::PowerOff, m_out, m_buses, this))->start();
}

void DesktopPower::reboot()
{
    (new PowerRequest(Action::Reboot, m_out, m_buses, this))->start();
}

void DesktopPower::suspend()
{
    // Sleep needs no session manager on any desktop; a failed sleep stays silent.
    const QDBusConnection system = m_buses.system();
    if (system.isConnected())
        callLogind(this, system, QStringLiteral("Suspend"), [](const QDBusMessage &) {});
}
