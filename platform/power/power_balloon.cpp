/*
 * Keeps one process-wide callback, which setPowerBalloon replaces and showPowerBalloon calls.
 */
#include "platform/power/power_balloon.h"

namespace {

PowerBalloon &balloon()
{
    static PowerBalloon b;
    return b;
}

} // namespace

void setPowerBalloon(PowerBalloon b)
{
    balloon() = std::move(b);
}

void showPowerBalloon(const QString &title, const QString &text)
{
    // While no callback is set, the text is dropped silently.
    if (balloon())
        balloon()(title, text);
}
