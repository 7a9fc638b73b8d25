// Only for platform/system_linux.cpp and its tests; the engine calls PowerRequests (engine/power.h).
#pragma once

#include "engine/power.h"

#include <QDBusConnection>
#include <QObject>

#include <cstdio>
#include <functional>

// The two buses a request may use. Each is asked for at the request, never
// before: a program that only counts down opens no bus.
struct PowerBuses
{
    std::function<QDBusConnection()> session = [] { return QDBusConnection::sessionBus(); };
    std::function<QDBusConnection()> system = [] { return QDBusConnection::systemBus(); };
};

// Shut-down and restart the way the desktop's own "Power Off" does them: through
// the running session manager, so that other programs are asked to close and
// can hold the shut-down up; through logind where no session manager runs.
// Sleep always goes to logind. Every step is asynchronous: the countdown's
// tick returns at once, and the answers arrive through the event loop.
//
// A refused shut-down or restart prints the line "Ошибка" on `out` and shows
// one desktop notification saying why. A reply that comes late or never is not
// a refusal, and no request is ever repeated by another route.
class DesktopPower : public QObject, public PowerRequests
{
    Q_OBJECT
public:
    explicit DesktopPower(std::FILE *out = stdout, PowerBuses buses = {}, QObject *parent = nullptr);

    void powerOff() override;
    void reboot() override;
    void suspend() override;

private:
    std::FILE *m_out;
    PowerBuses m_buses;
};
