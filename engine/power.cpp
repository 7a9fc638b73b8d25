#include "engine/power.h"

void performPowerAction(PowerRequests &power, int actionIndex)
{
    switch (actionIndex) {
    case 0:
        power.powerOff();
        break;
    case 1:
        power.reboot();
        break;
    case 2:
        power.suspend();
        break;
    default:
        break;
    }
}
