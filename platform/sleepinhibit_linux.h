#pragma once

#include "engine/sleepguard.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>

// The buses the inhibitors are asked on; each is asked for at the first hold,
// so a program that never counts down opens no bus.
struct SleepInhibitBuses
{
    std::function<QDBusConnection()> session = [] { return QDBusConnection::sessionBus(); };
    std::function<QDBusConnection()> system = [] { return QDBusConnection::systemBus(); };
};

// The desktop's automatic sleep held off through the first of these that takes
// it: the inhibit portal (suspend flag), org.freedesktop.PowerManagement
// (Plasma, Xfce), gnome-session (suspend flag); in every case also logind's
// "idle" block lock, for a logind whose own IdleAction suspends. No sleep,
// shutdown or handle-* lock is ever taken, so the user's own sleep and our
// power requests still go through.
//
// Everything is asynchronous. A service that is missing or refuses is passed
// over without a word, and asked nothing more until the next hold.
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
    void letGo(std::function<void()> then);
    SleepInhibitBuses m_buses;
    QPointer<Hold> m_current; // the hold not yet released
};
