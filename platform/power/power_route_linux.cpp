#include "platform/power/power_route_linux.h"

#include "platform/dbus/dbuscall_linux.h"

#include <QSet>
#include <QXmlStreamReader>

#include <climits>

namespace {

const QString kdeShutdownService = QStringLiteral("org.kde.Shutdown");
const QString cinnamonDialogInterface = QStringLiteral("org.cinnamon.SessionManager.EndSessionDialog");

// gnome-session answers Shutdown() and Reboot() only when the session really
// starts to end, after its dialog: wait as long as it takes.
constexpr int waitForever = INT_MAX;

QStringList desktopTokens(const SessionFacts &facts)
{
    QStringList tokens = facts.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (QString &token : tokens)
        token = token.trimmed();
    return tokens;
}

bool always(const SessionFacts &)
{
    return true;
}

bool kdeShutdownThere(const SessionFacts &facts)
{
    return facts.ownedNames.contains(kdeShutdownService) || facts.activatableNames.contains(kdeShutdownService);
}

// Cinnamon before 6.4 shows the same interfaces as MATE; only the desktop's
// name tells them apart.
bool isCinnamon(const SessionFacts &facts)
{
    if (facts.gnomeSessionHasCinnamonDialog)
        return true;
    if (!facts.gnomeSessionHasRequestShutdown)
        return false;
    const QStringList tokens = desktopTokens(facts);
    return tokens.contains(QLatin1String("X-Cinnamon"), Qt::CaseInsensitive)
        || tokens.contains(QLatin1String("Cinnamon"), Qt::CaseInsensitive);
}

bool isGnome(const SessionFacts &facts)
{
    return !facts.gnomeSessionHasRequestShutdown;
}

QVariantList noArgs(bool)
{
    return {};
}

// confirm = 0 (no dialog), type 2 halt / 1 reboot, mode 2: as soon as the
// programs have closed.
QVariantList kdeLogoutArgs(bool off)
{
    return { 0, off ? 2 : 1, 2 };
}

// true allows saving the session (which programs to start at the next login),
// as the desktop's own "Shut Down" does.
QVariantList xfceArgs(bool)
{
    return { true };
}

// Of the session managers running, the one XDG_CURRENT_DESKTOP names, else the
// first in the table; "" (logind's) when none runs.
QString chosenManager(const SessionFacts &facts)
{
    QList<const RouteCall *> running;
    for (const RouteCall &r : powerRoutes()) {
        if (!r.manager.isEmpty() && facts.ownedNames.contains(r.manager))
            running << &r;
    }
    for (const QString &token : desktopTokens(facts)) {
        for (const RouteCall *r : running) {
            if (r->desktops.contains(token, Qt::CaseInsensitive))
                return r->manager;
        }
    }
    return running.isEmpty() ? QString() : running.constFirst()->manager;
}

void readIntrospectedElement(const QXmlStreamReader &reader, QString &interface, SessionFacts &facts)
{
    const QString name = reader.attributes().value(QStringLiteral("name")).toString();
    if (reader.name() == QLatin1String("interface")) {
        interface = name;
        if (interface == cinnamonDialogInterface)
            facts.gnomeSessionHasCinnamonDialog = true;
    } else if (reader.name() == QLatin1String("method") && interface == DBusNames::gnomeSessionInterface
        && name == QLatin1String("RequestShutdown")) {
        facts.gnomeSessionHasRequestShutdown = true;
    }
}

// Other programs' words in a refusal: one line without control characters,
// and short, whatever they sent.
constexpr qsizetype foreignLength = 80;
// Programs named in one refusal; the others are counted.
constexpr qsizetype namedPrograms = 5;

QString foreignText(const QString &text)
{
    // Only the start matters, however long the text is.
    QStringView start = QStringView(text).left(foreignLength * 4);
    if (!start.isEmpty() && start.back().isHighSurrogate())
        start.chop(1);
    QString line;
    line.reserve(start.size());
    for (const QChar c : start) {
        const QChar::Category category = c.category();
        const bool control = category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
        line += control ? QChar(u' ') : c;
    }
    line = line.simplified();
    if (line.size() > foreignLength) {
        qsizetype cut = foreignLength - 1;
        if (line.at(cut - 1).isHighSurrogate())
            --cut;
        line = line.left(cut) + QChar(u'\u2026');
    }
    return line;
}

// "a, b, c, d, e и ещё N": each entry once, `more` counted beside those not named.
QString namedList(const QStringList &entries, qsizetype more)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &entry : entries) {
        if (!seen.contains(entry)) {
            seen.insert(entry);
            distinct << entry;
        }
    }
    if (distinct.isEmpty())
        return {};
    const qsizetype shown = qMin(distinct.size(), namedPrograms);
    QString text = distinct.mid(0, shown).join(QStringLiteral(", "));
    const qsizetype rest = distinct.size() - shown + more;
    if (rest > 0)
        text += QStringLiteral(" и ещё %1").arg(rest);
    return text;
}

// A name with its reason, both other programs' words.
QString entry(const QString &name, const QString &reason)
{
    const QString why = foreignText(reason);
    return why.isEmpty() ? name : QStringLiteral("%1 («%2»)").arg(name, why);
}

// Known error names in the user's words; anything else is shown as the
// service sent it.
QString explainError(const QString &name, const QString &message)
{
    static const QList<std::pair<QString, QString>> known {
        // libdbus explains these in English; the request may still be under way.
        { QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QStringLiteral("служба не ответила") },
        { QStringLiteral("org.freedesktop.DBus.Error.Timeout"), QStringLiteral("служба не ответила вовремя") },
        { QStringLiteral("org.freedesktop.DBus.Error.TimedOut"), QStringLiteral("служба не ответила вовремя") },
        { QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QStringLiteral("связь с шиной D-Bus прервалась") },
        { dbusUnexpectedReplyError(), QStringLiteral("служба ответила не так, как положено") },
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
    return foreignText(message.isEmpty() ? name : message);
}

} // namespace

const QList<RouteCall> &powerRoutes()
{
    using namespace DBusNames;
    static const QString ksmserver = QStringLiteral("org.kde.ksmserver");
    static const QString xfceSession = QStringLiteral("org.xfce.SessionManager");
    static const QString lxqtSession = QStringLiteral("org.lxqt.session");
    static const QStringList kde { QStringLiteral("KDE") };
    static const QStringList gnomeFamily { QStringLiteral("GNOME"), QStringLiteral("GNOME-Classic"),
        QStringLiteral("GNOME-Flashback"), QStringLiteral("MATE"), QStringLiteral("X-Cinnamon"),
        QStringLiteral("Cinnamon"), QStringLiteral("Budgie"), QStringLiteral("Unity"), QStringLiteral("Pantheon") };
    // route, manager, desktops, fits, service, path, interface, off and reboot
    // methods, args, timeout, auto-start, reply expected
    static const QList<RouteCall> routes {
        // Plasma starts this helper on demand.
        { PowerRoute::KdeShutdown, ksmserver, kde, kdeShutdownThere, kdeShutdownService, QStringLiteral("/Shutdown"),
            kdeShutdownService, QStringLiteral("logoutAndShutdown"), QStringLiteral("logoutAndReboot"), noArgs, -1,
            true, true },
        { PowerRoute::KdeLegacy, ksmserver, kde, always, ksmserver, QStringLiteral("/KSMServer"),
            QStringLiteral("org.kde.KSMServerInterface"), QStringLiteral("logout"), QStringLiteral("logout"),
            kdeLogoutArgs, -1, false, true },
        { PowerRoute::Xfce, xfceSession, { QStringLiteral("XFCE") }, always, xfceSession,
            QStringLiteral("/org/xfce/SessionManager"), QStringLiteral("org.xfce.Session.Manager"),
            QStringLiteral("Shutdown"), QStringLiteral("Restart"), xfceArgs, -1, false, true },
        // GNOME, MATE and Cinnamon all own gnome-session's name; their
        // interfaces tell them apart. Cinnamon and MATE: the methods without a
        // dialog, as nobody is there to answer one.
        { PowerRoute::Cinnamon, gnomeSessionService, gnomeFamily, isCinnamon, gnomeSessionService, gnomeSessionPath,
            gnomeSessionInterface, QStringLiteral("RequestShutdown"), QStringLiteral("RequestReboot"), noArgs, -1,
            false, true },
        { PowerRoute::Gnome, gnomeSessionService, gnomeFamily, isGnome, gnomeSessionService, gnomeSessionPath,
            gnomeSessionInterface, QStringLiteral("Shutdown"), QStringLiteral("Reboot"), noArgs, waitForever, false,
            true },
        { PowerRoute::Mate, gnomeSessionService, gnomeFamily, always, gnomeSessionService, gnomeSessionPath,
            gnomeSessionInterface, QStringLiteral("RequestShutdown"), QStringLiteral("RequestReboot"), noArgs, -1,
            false, true },
        // Declared without a reply: sent, and none expected.
        { PowerRoute::Lxqt, lxqtSession, { QStringLiteral("LXQt") }, always, lxqtSession,
            QStringLiteral("/LXQtSession"), lxqtSession, QStringLiteral("powerOff"), QStringLiteral("reboot"), noArgs,
            -1, false, false },
        // The methods' *WithFlags(0) forms first, where logind has them.
        { PowerRoute::Logind, QString(), QStringList(), always, logindService, logindPath, logindManager,
            QStringLiteral("PowerOff"), QStringLiteral("Reboot"), noArgs, -1, false, true },
    };
    return routes;
}

const RouteCall &powerRouteCall(PowerRoute route)
{
    for (const RouteCall &r : powerRoutes()) {
        if (r.route == route)
            return r;
    }
    return powerRoutes().constLast();
}

PowerRoute choosePowerRoute(const SessionFacts &facts)
{
    const QString manager = chosenManager(facts);
    for (const RouteCall &r : powerRoutes()) {
        if (r.manager == manager && r.fits(facts))
            return r.route;
    }
    return PowerRoute::Logind;
}

void readGnomeSessionIntrospection(const QString &xml, SessionFacts &facts)
{
    QXmlStreamReader reader(xml);
    QString interface;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            readIntrospectedElement(reader, interface, facts);
        else if (reader.isEndElement() && reader.name() == QLatin1String("interface"))
            interface.clear();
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
    return route != PowerRoute::Gnome && route != PowerRoute::Logind;
}

QList<LogindInhibitor> shutdownBlockers(const QList<LogindInhibitor> &all, uint ourPid, uint managerPid)
{
    QList<LogindInhibitor> result;
    for (const LogindInhibitor &i : all) {
        // "block-weak" and "delay" do not stop a request; our own locks and the
        // session manager's do not count.
        if (i.mode != QLatin1String("block") || i.pid == ourPid || (managerPid != 0 && i.pid == managerPid))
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

QString body(Action action, const QString &reason)
{
    const QString what = action == Action::PowerOff ? QStringLiteral("Не удалось выключить компьютер")
                                                    : QStringLiteral("Не удалось перезагрузить компьютер");
    // Notification services read the body as markup.
    QString text = (what + QStringLiteral(": ") + reason + QLatin1Char('.')).toHtmlEscaped();
    text.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return text;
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
    return QStringLiteral("%1 (systemd-logind: «%2»); ничего не закрыто").arg(why, foreignText(answer));
}

QString blockedBy(const QList<LogindInhibitor> &blockers)
{
    QStringList who;
    for (const LogindInhibitor &i : blockers) {
        const QString name = foreignText(i.who);
        who << entry(name.isEmpty() ? QStringLiteral("без имени") : name, i.why);
    }
    return QStringLiteral("другие программы не дают это сделать: %1; ничего не закрыто").arg(namedList(who, 0));
}

QString heldUpBy(const QList<SessionInhibitor> &inhibitors, qsizetype unnamed)
{
    QStringList who;
    for (const SessionInhibitor &i : inhibitors) {
        const QString name = foreignText(i.appId);
        who << entry(name.isEmpty() ? QStringLiteral("без имени") : name, i.reason);
    }
    const QString list = namedList(who, unnamed);
    if (list.isEmpty())
        return QStringLiteral("открытые программы не дают завершить сеанс; ничего не закрыто");
    return QStringLiteral("открытые программы не дают завершить сеанс: %1; ничего не закрыто").arg(list);
}

QString checkFailed(const QString &errorName, const QString &errorMessage)
{
    return QStringLiteral("не удалось проверить, разрешено ли это (%1); ничего не закрыто")
        .arg(explainError(errorName, errorMessage));
}

QString noSystemBus()
{
    return QStringLiteral("нет связи с системной шиной D-Bus");
}

QString noSessionBus()
{
    return QStringLiteral("нет связи с сеансовой шиной D-Bus");
}

} // namespace RefusalTexts
