#pragma once

#include "platform/autostart.h"

// Start at logon through the value "noktavel.exe" under the current user's Run key.
class RunKeyAutostart final : public Autostart
{
public:
    void add(const QString &executablePath) override;
    void remove() override;
};
