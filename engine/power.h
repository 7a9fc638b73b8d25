#pragma once

#include <cstdio>
#include <iosfwd>
#include <optional>

// Requests to the operating system's power manager: the interface the tick
// calls, implemented by platform/power/. Each returns at once; a refused
// shut-down or restart prints the line "Ошибка" on standard output.
class PowerRequests
{
public:
    virtual ~PowerRequests() = default;
    virtual void powerOff() = 0;
    virtual void reboot() = 0;
    virtual void suspend() = 0;
};

// Writes the line "Ошибка" of a refused shut-down or restart to `out`, and
// flushes it at once, so a script that watches the output sees it then.
void writeRefusalLine(std::FILE *out);
void writeRefusalLine(std::ostream &out);

// The actions of ComboBox1, in its order.
enum class Action { PowerOff, Reboot, Sleep };

// The action at ComboBox1's index: 0 shut down, 1 restart, 2 sleep; any other
// index (-1: nothing selected) is none.
std::optional<Action> actionAt(int comboIndex);

// Requests the action at ComboBox1's index; none requests nothing.
void performPowerAction(PowerRequests &power, int actionIndex);
