#pragma once

#include <QString>
#include <QUrl>

// What the windows ask of the desktop shell: open a link, start the program again.

// Hands an address to the user's default browser; the result is not examined.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual void open(const QUrl &url) = 0;
};

// Starting the program again, for the settings window's restart.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program detached; the result is not examined.
    virtual void startDetached(const QString &executablePath) = 0;
};
