#pragma once

#include <QString>

// Starting the program again, for the settings window's restart.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program detached; the result is not examined.
    virtual void startDetached(const QString &executablePath) = 0;
};
