// Only for platform/power/ and its tests.
#pragma once

#include "engine/power.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Which way a shut-down or restart goes on this desktop, and what the answers
// of the buses mean. Pure functions, so the choices can be checked without a bus.

enum class PowerRoute {
    KdeShutdown, // Plasma >= 5.19
    KdeLegacy, // Plasma < 5.19
    Xfce,
    Cinnamon,
    Mate, // Cinnamon's calls, on a desktop that is not Cinnamon
    Gnome, // after IsInhibited(1)
    Lxqt,
    Logind, // no session manager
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

// How a route hands the request over, and when it is the one taken. The
// session managers' calls go on the session bus; logind's on the system bus.
struct RouteCall
{
    PowerRoute route;
    // The bus name whose owner picks the route ("" for logind), and the
    // XDG_CURRENT_DESKTOP tokens of the desktops that run that session manager.
    QString manager;
    QStringList desktops;
    // Among the routes of one session manager, whether this one fits the bus.
    bool (*fits)(const SessionFacts &facts);
    QString service;
    QString path;
    QString interface;
    QString offMethod;
    QString rebootMethod;
    QVariantList (*args)(bool off);
    int timeoutMs; // -1: D-Bus's default
    bool autoStart; // the bus may start the service to answer
    bool expectsReply; // false: sent, and nothing waited for
};

// Every route, in the order they are tried: the session managers in the
// order they win when several run, each one's routes in the order they are
// checked, and logind last, which always fits.
const QList<RouteCall> &powerRoutes();
const RouteCall &powerRouteCall(PowerRoute route);

// The route for a shut-down or restart. Only owned names pick one (and, for
// org.kde.Shutdown, an activatable one); when several session managers are
// running, the one XDG_CURRENT_DESKTOP names wins, else the first in the table.
// The variable alone picks nothing: an inherited environment can lie.
// It only tells Cinnamon before 6.4, which has no dialog interface of its own,
// from MATE: both take the same calls.
PowerRoute choosePowerRoute(const SessionFacts &facts);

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

// The texts of a refusal's notification. All are Russian, and say what was
// refused and why. The reasons are plain text in which other programs' words
// are already bounded: control characters dropped, each name or reason cut to
// about 80 characters, at most five programs named.
namespace RefusalTexts {
QString title();
// "Не удалось выключить компьютер: " + reason + ".", escaped for the markup of
// desktop notifications: other programs' words must show as text. `action` is
// a shut-down or a restart; sleep is never refused this way.
QString body(Action action, const QString &reason);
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
// The system bus cannot be reached, so neither can logind.
QString noSystemBus();
// The session bus dropped before the request could be sent on it.
QString noSessionBus();
} // namespace RefusalTexts
