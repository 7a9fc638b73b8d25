#pragma once

#include <QString>

// Starting programs and replacing files on behalf of the settings window.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program detached; the result is not examined.
    virtual void startDetached(const QString &executablePath) = 0;
};
