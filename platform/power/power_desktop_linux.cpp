#include "platform/power/power_desktop_linux.h"

#include "platform/dbus/dbuscall_linux.h"
#include "platform/power/notification_linux.h"
#include "platform/power/power_route_linux.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

#include <climits>
#include <iterator>
#include <memory>
#include <optional>

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

const QString gnomeSessionService = QStringLiteral("org.gnome.SessionManager");
const QString gnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");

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

// gnome-session answers Shutdown() and Reboot() only when the session really
// starts to end, after its dialog: wait as long as it takes.
constexpr int waitForever = INT_MAX;

bool isError(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage;
}

// Errors that only say no answer came: the request may still be under way (a
// session that ends drops the connection), so they are never a refusal.
bool isMissingReply(const QString &name)
{
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || name == QLatin1String("org.freedesktop.DBus.Error.TimedOut")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

bool isUnknownMethod(const QString &name)
{
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

QStringList readStrings(const QDBusMessage &reply)
{
    if (isError(reply))
        return {};
    return reply.arguments().value(0).toStringList();
}

QList<QDBusObjectPath> readObjectPaths(const QDBusMessage &reply)
{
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
        if (isError(reply) && isUnknownMethod(reply.errorName()))
            dbusCallAsync(context, system, dbusMethodCall(logindService, logindPath, logindManager, method, { false }),
                nullptr, done);
        else
            done(reply);
    });
}

// One shut-down or restart, from detection to the hand-over; deletes itself
// when nothing more can come of it.
class PowerRequest : public QObject
{
public:
    PowerRequest(PowerAction action, std::FILE *out, const PowerBuses &buses, QObject *parent)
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
        // Both lists come from the bus itself, which starts nothing to answer them.
        dbusCallAsync(this, m_session, dbusMethodCall(busService, busPath, busService, QStringLiteral("ListNames")),
            "as", [this](const QDBusMessage &reply) {
                m_facts.ownedNames = readStrings(reply);
                dbusCallAsync(this, m_session,
                    dbusMethodCall(busService, busPath, busService, QStringLiteral("ListActivatableNames")), "as",
                    [this](const QDBusMessage &reply) {
                        m_facts.activatableNames = readStrings(reply);
                        if (m_facts.ownedNames.contains(gnomeSessionService))
                            introspectGnomeSession();
                        else
                            routeChosen();
                    });
            });
    }

private:
    QDBusConnection system()
    {
        if (!m_system)
            m_system = m_buses.system();
        return *m_system;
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
                if (!isError(reply))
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
            refuse(RefusalTexts::noBus());
            return;
        }
        const QString can
            = m_action == PowerAction::PowerOff ? QStringLiteral("CanPowerOff") : QStringLiteral("CanReboot");
        dbusCallAsync(this, system(), dbusMethodCall(logindService, logindPath, logindManager, can), "s",
            [this](const QDBusMessage &reply) {
                if (isError(reply)) {
                    refuse(RefusalTexts::checkFailed(reply.errorName(), reply.errorMessage()));
                    return;
                }
                const QString answer = reply.arguments().value(0).toString();
                if (answer != QLatin1String("yes")) {
                    refuse(RefusalTexts::notAllowed(answer));
                    return;
                }
                dbusCallAsync(this, system(),
                    dbusMethodCall(logindService, logindPath, logindManager, QStringLiteral("ListInhibitors")),
                    "a(ssssuu)", [this](const QDBusMessage &reply) {
                        if (isError(reply)) {
                            refuse(RefusalTexts::checkFailed(reply.errorName(), reply.errorMessage()));
                            return;
                        }
                        const QList<LogindInhibitor> locks = readInhibitors(reply);
                        if (shutdownBlockers(locks, uint(QCoreApplication::applicationPid())).isEmpty())
                            handOver();
                        else
                            checkManagerLocks(locks);
                    });
            });
    }

    // Cinnamon's session manager takes a block lock of its own for programs
    // that only hold sleep up, and lets go of it when it ends the session: a
    // lock of the process that owns the session manager's name does not count.
    void checkManagerLocks(const QList<LogindInhibitor> &locks)
    {
        dbusCallAsync(this, m_session,
            dbusMethodCall(busService, busPath, busService, QStringLiteral("GetConnectionUnixProcessID"),
                { powerRouteSessionManager(m_route) }),
            "u", [this, locks](const QDBusMessage &reply) {
                // Without an answer every lock counts.
                const uint managerPid = isError(reply) ? 0 : reply.arguments().value(0).toUInt();
                const QList<LogindInhibitor> blockers
                    = shutdownBlockers(locks, uint(QCoreApplication::applicationPid()), managerPid);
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
            dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionService, QStringLiteral("IsInhibited"),
                { logoutFlag }),
            "b", [this](const QDBusMessage &reply) {
                // Without an answer nothing was handed over, so the user must
                // hear that the machine stays on.
                if (isError(reply)) {
                    if (isMissingReply(reply.errorName()) || reply.errorName() == RefusalTexts::unexpectedReplyError())
                        refuse(RefusalTexts::checkFailed(reply.errorName(), reply.errorMessage()));
                    else
                        refuse(RefusalTexts::routeError(m_route, reply.errorName(), reply.errorMessage()));
                } else if (reply.arguments().value(0).toBool()) {
                    listGnomeInhibitors();
                } else {
                    handOver();
                }
            });
    }

    // Names the programs that hold the logout up. GetInhibitors lists every
    // inhibitor, those of idle or sleep as well; only logout's are named. A
    // few are asked at a time, and no more than the first askedInhibitors:
    // the others are counted unnamed, like those that do not answer.
    void listGnomeInhibitors()
    {
        dbusCallAsync(this, m_session,
            dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionService, QStringLiteral("GetInhibitors")),
            "ao", [this](const QDBusMessage &reply) {
                const QList<QDBusObjectPath> paths = isError(reply) ? QList<QDBusObjectPath>() : readObjectPaths(reply);
                if (paths.isEmpty()) {
                    refuse(RefusalTexts::heldUpBy({}));
                    return;
                }
                m_inhibitorPaths = paths.mid(0, askedInhibitors);
                m_unasked = paths.size() - m_inhibitorPaths.size();
                m_holders.resize(m_inhibitorPaths.size());
                // Without an answer an inhibitor counts as one of logout's.
                m_holderFlags.fill(logoutFlag, m_inhibitorPaths.size());
                for (int k = 0; k < inhibitorsAtOnce && m_nextInhibitor < m_inhibitorPaths.size(); ++k)
                    askInhibitor(m_nextInhibitor++);
            });
    }

    void askInhibitor(qsizetype i)
    {
        struct Question
        {
            const char *method;
            const char *signature;
        };
        static constexpr Question questions[] { { "GetAppId", "s" }, { "GetReason", "s" }, { "GetFlags", "u" } };
        auto left = std::make_shared<int>(int(std::size(questions)));
        for (const Question &q : questions) {
            const QString method = QLatin1String(q.method);
            dbusCallAsync(
                this, m_session,
                dbusMethodCall(gnomeSessionService, m_inhibitorPaths.at(i).path(),
                    QStringLiteral("org.gnome.SessionManager.Inhibitor"), method),
                q.signature,
                [this, i, method, left](const QDBusMessage &reply) {
                    if (!isError(reply)) {
                        const QVariant value = reply.arguments().value(0);
                        if (method == QLatin1String("GetAppId"))
                            m_holders[i].appId = value.toString();
                        else if (method == QLatin1String("GetReason"))
                            m_holders[i].reason = value.toString();
                        else
                            m_holderFlags[i] = value.toUInt();
                    }
                    if (--*left == 0)
                        inhibitorAnswered();
                },
                inhibitorAnswerTimeout);
        }
    }

    void inhibitorAnswered()
    {
        if (++m_answeredInhibitors == m_inhibitorPaths.size())
            namedHolders();
        else if (m_nextInhibitor < m_inhibitorPaths.size())
            askInhibitor(m_nextInhibitor++);
    }

    void namedHolders()
    {
        QList<SessionInhibitor> logout;
        for (qsizetype i = 0; i < m_holders.size(); ++i) {
            if (m_holderFlags.at(i) & logoutFlag)
                logout << m_holders.at(i);
        }
        refuse(RefusalTexts::heldUpBy(logout, m_unasked));
    }

    void handOver()
    {
        const bool off = m_action == PowerAction::PowerOff;
        if (m_route == PowerRoute::Logind) {
            if (!system().isConnected()) {
                refuse(RefusalTexts::noBus());
                return;
            }
            callLogind(this, system(), off ? QStringLiteral("PowerOff") : QStringLiteral("Reboot"),
                [this](const QDBusMessage &reply) { answered(reply); });
            return;
        }
        QDBusMessage call;
        int timeout = -1;
        switch (m_route) {
        case PowerRoute::KdeShutdown:
            call = dbusMethodCall(QStringLiteral("org.kde.Shutdown"), QStringLiteral("/Shutdown"),
                QStringLiteral("org.kde.Shutdown"),
                off ? QStringLiteral("logoutAndShutdown") : QStringLiteral("logoutAndReboot"));
            // Plasma starts this helper on demand.
            call.setAutoStartService(true);
            break;
        case PowerRoute::KdeLegacy:
            // confirm = 0 (no dialog), type 2 halt / 1 reboot, mode 2: as soon as the
            // programs have closed.
            call = dbusMethodCall(QStringLiteral("org.kde.ksmserver"), QStringLiteral("/KSMServer"),
                QStringLiteral("org.kde.KSMServerInterface"), QStringLiteral("logout"), { 0, off ? 2 : 1, 2 });
            break;
        case PowerRoute::Xfce:
            // true allows saving the session (which programs to start at the next
            // login), as the desktop's own "Shut Down" does.
            call = dbusMethodCall(QStringLiteral("org.xfce.SessionManager"), QStringLiteral("/org/xfce/SessionManager"),
                QStringLiteral("org.xfce.Session.Manager"),
                off ? QStringLiteral("Shutdown") : QStringLiteral("Restart"), { true });
            break;
        case PowerRoute::Cinnamon:
        case PowerRoute::Mate:
            // The methods without a dialog: nobody is there to answer one.
            call = dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionService,
                off ? QStringLiteral("RequestShutdown") : QStringLiteral("RequestReboot"));
            break;
        case PowerRoute::Gnome:
            call = dbusMethodCall(gnomeSessionService, gnomeSessionPath, gnomeSessionService,
                off ? QStringLiteral("Shutdown") : QStringLiteral("Reboot"));
            timeout = waitForever;
            break;
        case PowerRoute::Lxqt:
            // Declared without a reply: send it and expect none.
            call = dbusMethodCall(QStringLiteral("org.lxqt.session"), QStringLiteral("/LXQtSession"),
                QStringLiteral("org.lxqt.session"), off ? QStringLiteral("powerOff") : QStringLiteral("reboot"));
            if (!m_session.send(call))
                refuse(RefusalTexts::noBus());
            else
                finish();
            return;
        case PowerRoute::Logind:
            break;
        }
        dbusCallAsync(
            this, m_session, call, nullptr, [this](const QDBusMessage &reply) { answered(reply); }, timeout);
    }

    void answered(const QDBusMessage &reply)
    {
        if (!isError(reply) || isMissingReply(reply.errorName())) {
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
        std::fputs("Ошибка\n", m_out);
        std::fflush(m_out);
        notifyDesktop(m_session, RefusalTexts::title(), RefusalTexts::body(m_action, reason), parent());
        finish();
    }

    void finish() { deleteLater(); }

    const PowerAction m_action;
    std::FILE *const m_out;
    const PowerBuses m_buses;
    QDBusConnection m_session;
    std::optional<QDBusConnection> m_system;
    SessionFacts m_facts;
    PowerRoute m_route = PowerRoute::Logind;
    QList<QDBusObjectPath> m_inhibitorPaths;
    qsizetype m_unasked = 0;
    qsizetype m_nextInhibitor = 0;
    qsizetype m_answeredInhibitors = 0;
    QList<SessionInhibitor> m_holders;
    QList<uint> m_holderFlags;
};

} // namespace

DesktopPower::DesktopPower(std::FILE *out, PowerBuses buses, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_buses(std::move(buses))
{ }

void DesktopPower::powerOff()
{
    (new PowerRequest(PowerAction::PowerOff, m_out, m_buses, this))->start();
}

void DesktopPower::reboot()
{
    (new PowerRequest(PowerAction::Reboot, m_out, m_buses, this))->start();
}

void DesktopPower::suspend()
{
    // Sleep needs no session manager on any desktop; a failed sleep stays silent.
    const QDBusConnection system = m_buses.system();
    if (system.isConnected())
        callLogind(this, system, QStringLiteral("Suspend"), [](const QDBusMessage &) {});
}
