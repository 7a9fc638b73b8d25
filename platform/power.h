#pragma once

// Requests to the operating system's power manager. Each returns at once; a
// refused shut-down or restart prints the line "Ошибка" on standard output.
class PowerRequests
{
public:
    virtual ~PowerRequests() = default;
    virtual void powerOff() = 0;
    virtual void reboot() = 0;
    virtual void suspend() = 0;
};
