// Only for platform/sleep/ and its tests; app/ includes platform/sleep/sleepinhibit.h.
#pragma once

#include "engine/sleepguard.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>

// Whether the program runs in a Flatpak or Snap sandbox, where the desktop's
// own services are out of reach and the portal is the way in.
bool runningInSandbox();

// The buses the inhibitors are asked on; each is asked for at the first hold,
// so a program that never counts down opens no bus. `sandboxed` is asked at
// each hold.
struct SleepInhibitBuses
{
    std::function<QDBusConnection()> session = [] { return QDBusConnection::sessionBus(); };
    std::function<QDBusConnection()> system = [] { return QDBusConnection::systemBus(); };
    std::function<bool()> sandboxed = [] { return runningInSandbox(); };
};

// The desktop's automatic sleep held off through the first of these that takes
// it. Outside a sandbox: org.freedesktop.PowerManagement (Plasma, Xfce), then
// gnome-session (suspend flag), and the inhibit portal (suspend flag) only when
// neither of them is on the bus, since the portal's backends pass the request
// on to them and cannot tell us when that fails. In a sandbox: the portal
// first, then the others. In every case also logind's "idle" block lock, for a
// logind whose own IdleAction suspends. No sleep, shutdown or handle-* lock is
// ever taken, so the user's own sleep and our power requests still go through.
//
// Everything is asynchronous. A service that is missing or refuses is passed
// over without a word; the portal holds only once its request answers 0. When
// the holding service leaves the bus the hold is gone with it, and so it is
// with one that leaves before it answers. While nothing is held the services'
// names are watched, and the chain is asked again as soon as one of them has
// an owner: a power manager that comes after the countdown started is asked.
class DesktopSleepInhibitor : public QObject, public IdleSleepBlocker
{
    Q_OBJECT
public:
    explicit DesktopSleepInhibitor(SleepInhibitBuses buses = {}, QObject *parent = nullptr);
    ~DesktopSleepInhibitor() override; // lets go of what is held, answers or not

    void hold(const std::string &reasonUtf8) override;
    void release(std::function<void()> then) override;

private:
    class Hold;
    // Lets go of the current hold, if any; `then` once its session side is done.
    void releaseCurrent(std::function<void()> then);
    SleepInhibitBuses m_buses;
    QPointer<Hold> m_current; // the hold not yet released
};
