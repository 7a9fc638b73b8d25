#include "platform/power/power_route_linux.h"

#include "platform/dbus/dbuscall_linux.h"

#include <QSet>
#include <QXmlStreamReader>

namespace {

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
// The error a reply of the wrong shape is turned into.
const QString unexpectedReply = dbusUnexpectedReplyError();
const QString cinnamonDialogInterface = QStringLiteral("org.cinnamon.SessionManager.EndSessionDialog");
const QString gnomeSessionInterface = QStringLiteral("org.gnome.SessionManager");

QStringList desktopTokens(const SessionFacts &facts)
{
    QStringList tokens = facts.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (QString &token : tokens)
        token = token.trimmed();
    return tokens;
}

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
        if (!facts.gnomeSessionHasRequestShutdown)
            return PowerRoute::Gnome;
        // Cinnamon before 6.4 shows the same interfaces as MATE.
        for (const QString &token : desktopTokens(facts)) {
            if (token.compare(QLatin1String("X-Cinnamon"), Qt::CaseInsensitive) == 0
                || token.compare(QLatin1String("Cinnamon"), Qt::CaseInsensitive) == 0)
                return PowerRoute::Cinnamon;
        }
        return PowerRoute::Mate;
    case Manager::Lxqt:
        return PowerRoute::Lxqt;
    }
    return PowerRoute::Logind;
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
        { unexpectedReply, QStringLiteral("служба ответила не так, как положено") },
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

PowerRoute choosePowerRoute(const SessionFacts &facts)
{
    QList<ManagerName> running;
    for (const ManagerName &m : managers()) {
        if (facts.ownedNames.contains(m.busName))
            running << m;
    }
    if (running.isEmpty())
        return PowerRoute::Logind;
    for (const QString &token : desktopTokens(facts)) {
        for (const ManagerName &m : running) {
            if (m.desktops.contains(token, Qt::CaseInsensitive))
                return routeOf(m.manager, facts);
        }
    }
    return routeOf(running.first().manager, facts);
}

void readGnomeSessionIntrospection(const QString &xml, SessionFacts &facts)
{
    QXmlStreamReader reader(xml);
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

QString powerRouteSessionManager(PowerRoute route)
{
    switch (route) {
    case PowerRoute::KdeShutdown:
    case PowerRoute::KdeLegacy:
        return QStringLiteral("org.kde.ksmserver");
    case PowerRoute::Xfce:
        return QStringLiteral("org.xfce.SessionManager");
    case PowerRoute::Cinnamon:
    case PowerRoute::Mate:
    case PowerRoute::Gnome:
        return QStringLiteral("org.gnome.SessionManager");
    case PowerRoute::Lxqt:
        return QStringLiteral("org.lxqt.session");
    case PowerRoute::Logind:
        break;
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

QString body(PowerAction action, const QString &reason)
{
    const QString what = action == PowerAction::PowerOff ? QStringLiteral("Не удалось выключить компьютер")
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

QString unexpectedReplyError()
{
    return unexpectedReply;
}

QString noBus()
{
    return QStringLiteral("нет связи с системной шиной D-Bus");
}

} // namespace RefusalTexts
