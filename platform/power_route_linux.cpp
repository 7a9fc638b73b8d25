#include "platform/power_route_linux.h"

#include <QXmlStreamReader>

namespace {

// One value per session manager's bus name, which is coarser than PowerRoute: Kde leads to two
// routes and GnomeSession to three, told apart in routeOf.
enum class Manager { Kde, Xfce, GnomeSession, Lxqt };

struct ManagerName
{
    Manager manager;
    QString busName;
    // XDG_CURRENT_DESKTOP tokens of the desktops that run this session manager.
    QStringList desktops;
};

// In the order they are checked.
const QList<ManagerName> &managers()
{
    // Built once, on the first call. The order matters: when no desktop token matches,
    // choosePowerRoute takes the first running entry, so moving a row changes the fallback. A new
    // row also needs a case in routeOf and its bus name in powerRouteSessionManager.
    static const QList<ManagerName> list {
        { Manager::Kde, QStringLiteral("org.kde.ksmserver"), { QStringLiteral("KDE") } },
        { Manager::Xfce, QStringLiteral("org.xfce.SessionManager"), { QStringLiteral("XFCE") } },
        { Manager::GnomeSession, QStringLiteral("org.gnome.SessionManager"),
            { QStringLiteral("GNOME"), QStringLiteral("GNOME-Classic"), QStringLiteral("GNOME-Flashback"),
                QStringLiteral("MATE"), QStringLiteral("X-Cinnamon"), QStringLiteral("Cinnamon"),
                QStringLiteral("Budgie"), QStringLiteral("Unity"), QStringLiteral("Pantheon") } },
        { Manager::Lxqt, QStringLiteral("org.lxqt.session"), { QStringLiteral("LXQt") } },
    };
    return list;
}

const QString kdeShutdownName = QStringLiteral("org.kde.Shutdown");
const QString cinnamonDialogInterface = QStringLiteral("org.cinnamon.SessionManager.EndSessionDialog");
const QString gnomeSessionInterface = QStringLiteral("org.gnome.SessionManager");

PowerRoute routeOf(Manager manager, const SessionFacts &facts)
{
    switch (manager) {
    case Manager::Kde:
        return facts.ownedNames.contains(kdeShutdownName) || facts.activatableNames.contains(kdeShutdownName)
            ? PowerRoute::KdeShutdown
            : PowerRoute::KdeLegacy;
    case Manager::Xfce:
        return PowerRoute::Xfce;
    case Manager::GnomeSession:
        if (facts.gnomeSessionHasCinnamonDialog)
            return PowerRoute::Cinnamon;
        return facts.gnomeSessionHasRequestShutdown ? PowerRoute::Mate : PowerRoute::Gnome;
    case Manager::Lxqt:
        return PowerRoute::Lxqt;
    }
    return PowerRoute::Logind;
}

// Known error names in the user's words; anything else is shown as the
// service sent it.
QString explainError(const QString &name, const QString &message)
{
    static const QList<std::pair<QString, QString>> known {
        { QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("нет прав") },
        { QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
            QStringLiteral("нужен пароль администратора") },
        { QStringLiteral("org.freedesktop.login1.BlockedByInhibitorLock"),
            QStringLiteral("мешает блокировка другой программы") },
        { QStringLiteral("org.freedesktop.login1.OperationInProgress"),
            QStringLiteral("уже выполняется другое действие") },
        { QStringLiteral("org.gnome.SessionManager.NotInRunning"), QStringLiteral("сеанс уже завершается") },
        { QStringLiteral("org.gnome.SessionManager.LockedDown"), QStringLiteral("это запрещено администратором") },
        { QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), QStringLiteral("служба не запущена") },
    };
    for (const auto &[knownName, text] : known) {
        if (name == knownName)
            return text;
    }
    return message.isEmpty() ? name : message;
}

} // namespace

PowerRoute choosePowerRoute(const SessionFacts &facts)
{
    QList<ManagerName> running;
    for (const ManagerName &m : managers()) {
        if (facts.ownedNames.contains(m.busName))
            running << m;
    }
    if (running.isEmpty())
        return PowerRoute::Logind;
    const QStringList tokens = facts.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        for (const ManagerName &m : running) {
            if (m.desktops.contains(token.trimmed(), Qt::CaseInsensitive))
                return routeOf(m.manager, facts);
        }
    }
    return routeOf(running.first().manager, facts);
}

// Only ever raises the flags, never clears them, so `facts` should arrive with both false.
// Malformed XML ends the loop, since atEnd() is also true after an error; whatever was found
// before that point stays set.
void readGnomeSessionIntrospection(const QString &xml, SessionFacts &facts)
{
    QXmlStreamReader reader(xml);
    // Name of the interface being read, empty outside one. It ties a method to its owner, so a
    // RequestShutdown in another interface does not count.
    QString interface;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.attributes().value(QStringLiteral("name")).toString();
            if (reader.name() == QLatin1String("interface")) {
                interface = name;
                if (interface == cinnamonDialogInterface)
                    facts.gnomeSessionHasCinnamonDialog = true;
            } else if (reader.name() == QLatin1String("method") && interface == gnomeSessionInterface
                && name == QLatin1String("RequestShutdown")) {
                facts.gnomeSessionHasRequestShutdown = true;
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            interface.clear();
        }
    }
}

QString powerRouteName(PowerRoute route)
{
    switch (route) {
    case PowerRoute::KdeShutdown:
    case PowerRoute::KdeLegacy:
        return QStringLiteral("KDE Plasma");
    case PowerRoute::Xfce:
        return QStringLiteral("Xfce");
    case PowerRoute::Cinnamon:
        return QStringLiteral("Cinnamon");
    case PowerRoute::Mate:
        return QStringLiteral("MATE");
    case PowerRoute::Gnome:
        return QStringLiteral("GNOME");
    case PowerRoute::Lxqt:
        return QStringLiteral("LXQt");
    case PowerRoute::Logind:
        return QStringLiteral("systemd-logind");
    }
    return {};
}

bool routeNeedsLogindCheck(PowerRoute route)
{
    // Written as exclusions, so a newly added route is checked with logind unless it is listed
    // here.
    return route != PowerRoute::Gnome && route != PowerRoute::Logind;
}

QList<LogindInhibitor> shutdownBlockers(const QList<LogindInhibitor> &all, uint ourPid)
{
    QList<LogindInhibitor> result;
    for (const LogindInhibitor &i : all) {
        // "block-weak" and "delay" do not stop a request; our own locks do not count.
        if (i.mode != QLatin1String("block") || i.pid == ourPid)
            continue;
        if (i.what.split(QLatin1Char(':')).contains(QLatin1String("shutdown")))
            result << i;
    }
    return result;
}

namespace RefusalTexts {

QString title()
{
    return QStringLiteral("Ноктавель");
}

QString body(PowerAction action, const QString &reason)
{
    const QString what = action == PowerAction::PowerOff ? QStringLiteral("Не удалось выключить компьютер")
                                                         : QStringLiteral("Не удалось перезагрузить компьютер");
    return what + QStringLiteral(": ") + reason + QLatin1Char('.');
}

QString routeError(PowerRoute route, const QString &errorName, const QString &errorMessage)
{
    const QString detail = explainError(errorName, errorMessage);
    if (route == PowerRoute::Logind)
        return QStringLiteral("systemd-logind отклонил запрос (%1)").arg(detail);
    return QStringLiteral("сеанс %1 отклонил запрос (%2)").arg(powerRouteName(route), detail);
}

QString notAllowed(const QString &answer)
{
    const QString why = answer == QLatin1String("challenge") ? QStringLiteral("нужен пароль администратора")
                                                             : QStringLiteral("система не разрешает это действие");
    return QStringLiteral("%1 (systemd-logind: «%2»); ничего не закрыто").arg(why, answer);
}

QString blockedBy(const QList<LogindInhibitor> &blockers)
{
    QStringList who;
    for (const LogindInhibitor &i : blockers)
        who << (i.why.isEmpty() ? i.who : QStringLiteral("%1 («%2»)").arg(i.who, i.why));
    return QStringLiteral("другие программы не дают это сделать: %1; ничего не закрыто")
        .arg(who.join(QStringLiteral(", ")));
}

QString heldUpBy(const QList<SessionInhibitor> &inhibitors)
{
    QStringList who;
    for (const SessionInhibitor &i : inhibitors) {
        const QString name = i.appId.isEmpty() ? QStringLiteral("без имени") : i.appId;
        who << (i.reason.isEmpty() ? name : QStringLiteral("%1 («%2»)").arg(name, i.reason));
    }
    if (who.isEmpty())
        return QStringLiteral("открытые программы не дают завершить сеанс; ничего не закрыто");
    return QStringLiteral("открытые программы не дают завершить сеанс: %1; ничего не закрыто")
        .arg(who.join(QStringLiteral(", ")));
}

QString checkFailed(const QString &errorName, const QString &errorMessage)
{
    return QStringLiteral("не удалось проверить, разрешено ли это (%1); ничего не закрыто")
        .arg(explainError(errorName, errorMessage));
}

QString noBus()
{
    return QStringLiteral("нет связи с системной шиной D-Bus");
}

} // namespace RefusalTexts
