#pragma once

#include <QString>

// Start at login. add() raises "Failed to set data for 'noktavel.exe'" when the
// entry cannot be written; remove() never raises, and a missing entry is no error.
class Autostart
{
public:
    virtual ~Autostart() = default;
    virtual void add(const QString &executablePath) = 0;
    virtual void remove() = 0;
};
