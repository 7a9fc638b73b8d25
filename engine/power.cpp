/*
 * Maps a combo box index to an Action and makes the one matching call on the power interface, and
 * writes the refusal line to either a stdio file or a stream.
 */
#include "engine/power.h"

#include <ostream>

namespace {

const char refusalLine[] = "Ошибка\n";

} // namespace

void writeRefusalLine(std::FILE *out)
{
    std::fputs(refusalLine, out);
    std::fflush(out);
}

void writeRefusalLine(std::ostream &out)
{
    out << refusalLine << std::flush;
}

std::optional<Action> actionAt(int comboIndex)
{
    switch (comboIndex) {
    case 0:
        return Action::PowerOff;
    case 1:
        return Action::Reboot;
    case 2:
        return Action::Sleep;
    default:
        return std::nullopt;
    }
}

void performPowerAction(PowerRequests &power, int actionIndex)
{
    const std::optional<Action> action = actionAt(actionIndex);
    if (!action)
        return;
    // No default case here, so a compiler that checks enum switches can point out an Action added
    // without its request.
    switch (*action) {
    case Action::PowerOff:
        power.powerOff();
        break;
    case Action::Reboot:
        power.reboot();
        break;
    case Action::Sleep:
        power.suspend();
        break;
    }
}
