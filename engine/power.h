#pragma once

class PowerRequests;

// The action index of ComboBox1: 0 shut down, 1 restart, 2 sleep; any other
// index (-1: nothing selected) requests nothing.
void performPowerAction(PowerRequests &power, int actionIndex);
