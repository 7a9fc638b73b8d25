// Only for platform/system_linux.cpp and its tests; the windows include platform/autostart/autostart.h.
#pragma once

#include "platform/autostart/autostart.h"

// Start at login through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/noktavel.desktop (~/.config/autostart by default).
class XdgAutostart final : public Autostart
{
public:
    // Writes the entry atomically, creating the folder when it is missing.
    void add(const QString &executablePath) override;
    void remove() override;
};

// Where the entry lives, from the environment at the time of the call.
QString autostartEntryPath();

// The Exec value naming the program by its full path: quoted and escaped by
// the Desktop Entry rules, then escaped as a string value of the file.
QString desktopEntryExec(const QString &executablePath);
