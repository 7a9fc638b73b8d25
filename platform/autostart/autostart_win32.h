// Only for platform/system_win32.cpp and its tests; the windows include platform/autostart/autostart.h.
#pragma once

#include "platform/autostart/autostart.h"

// Start at logon through the value "noktavel.exe" under the current user's Run key.
class RunKeyAutostart final : public Autostart
{
public:
    void add(const QString &executablePath) override;
    void remove() override;
};
