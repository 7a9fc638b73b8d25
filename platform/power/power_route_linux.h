// Only for platform/power/ and its tests.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which way a shut-down or restart goes on this desktop, and what the answers
// of the buses mean. Pure functions, so the choices can be checked without a bus.

enum class PowerRoute {
    KdeShutdown, // org.kde.Shutdown logoutAndShutdown() / logoutAndReboot() (Plasma >= 5.19)
    KdeLegacy, // org.kde.KSMServerInterface logout(0, 2|1, 2) (Plasma < 5.19)
    Xfce, // org.xfce.Session.Manager Shutdown(true) / Restart(true)
    Cinnamon, // org.gnome.SessionManager RequestShutdown() / RequestReboot()
    Mate, // the same methods, on a desktop that is not Cinnamon
    Gnome, // org.gnome.SessionManager Shutdown() / Reboot(), after IsInhibited(1)
    Lxqt, // org.lxqt.session powerOff() / reboot(), no reply expected
    Logind, // no session manager: logind *WithFlags(0), or the older methods
};

// What the session bus shows at the moment of a request.
struct SessionFacts
{
    QStringList ownedNames; // ListNames: names with an owner now
    QStringList activatableNames; // ListActivatableNames: names the bus could start
    // From the introspection of /org/gnome/SessionManager, when that name is owned.
    bool gnomeSessionHasCinnamonDialog = false; // org.cinnamon.SessionManager.EndSessionDialog
    bool gnomeSessionHasRequestShutdown = false; // org.gnome.SessionManager.RequestShutdown
    QString currentDesktop; // XDG_CURRENT_DESKTOP
};

// The route for a shut-down or restart. Only owned names pick one (and, for
// org.kde.Shutdown, an activatable one); when several session managers are
// running, the one XDG_CURRENT_DESKTOP names wins, else the first in the order
// above. The variable alone picks nothing: an inherited environment can lie.
// It only tells Cinnamon before 6.4, which has no dialog interface of its own,
// from MATE: both take the same calls.
PowerRoute choosePowerRoute(const SessionFacts &facts);

// The bus name of the session manager the route hands the request to; "" for logind.
QString powerRouteSessionManager(PowerRoute route);

// The two facts above, read from the introspection XML of /org/gnome/SessionManager.
void readGnomeSessionIntrospection(const QString &xml, SessionFacts &facts);

// The desktop's own name, for the user's messages.
QString powerRouteName(PowerRoute route);

// Whether the route hands the request to a session manager that logs the user
// out before it asks logind, so logind's consent must be checked first.
bool routeNeedsLogindCheck(PowerRoute route);

// One entry of logind's ListInhibitors.
struct LogindInhibitor
{
    QString what; // colon-separated: "shutdown:sleep"
    QString who;
    QString why;
    QString mode; // "block", "block-weak", "delay"
    uint uid = 0;
    uint pid = 0;
};

// The locks that stop a shut-down or restart: strong "block" locks on
// "shutdown" held by another process than ourPid and than the session manager
// the request goes to (managerPid, 0 when unknown): it takes such locks on
// behalf of other programs and lets go of them when it ends the session.
QList<LogindInhibitor> shutdownBlockers(const QList<LogindInhibitor> &all, uint ourPid, uint managerPid = 0);

// A program that holds the logout up, as gnome-session lists it.
struct SessionInhibitor
{
    QString appId;
    QString reason;
};

enum class PowerAction { PowerOff, Reboot };

// The texts of a refusal's notification. All are Russian, and say what was
// refused and why. The reasons are plain text in which other programs' words
// are already bounded: control characters dropped, each name or reason cut to
// about 80 characters, at most five programs named.
namespace RefusalTexts {
QString title();
// "Не удалось выключить компьютер: " + reason + ".", escaped for the markup of
// desktop notifications: other programs' words must show as text.
QString body(PowerAction action, const QString &reason);
// The route's session manager answered with an error.
QString routeError(PowerRoute route, const QString &errorName, const QString &errorMessage);
// logind answered CanPowerOff / CanReboot with something else than "yes".
QString notAllowed(const QString &answer);
// Block locks of other programs.
QString blockedBy(const QList<LogindInhibitor> &blockers);
// Programs that hold GNOME's logout up; `unnamed` more of them were not asked
// their names.
QString heldUpBy(const QList<SessionInhibitor> &inhibitors, qsizetype unnamed = 0);
// A check could not be made.
QString checkFailed(const QString &errorName, const QString &errorMessage);
// The error name a reply of the wrong shape is read as: no answer to go by.
QString unexpectedReplyError();
// Neither bus can be reached.
QString noBus();
} // namespace RefusalTexts
