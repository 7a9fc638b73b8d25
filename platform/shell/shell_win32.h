// Only for platform/system_win32.cpp; the windows include platform/shell/shell.h.
#pragma once

#include "platform/shell/shell.h"

// Links go to the user's default browser through the shell: ShellExecuteW
// with no owner window, the verb "open", the address, and SW_SHOW.
class ShellLinkOpener final : public LinkOpener
{
public:
    void open(const QUrl &url) override;
};

// The restart starts the executable again through the shell: ShellExecuteW
// with the default verb, no parameters and SW_RESTORE.
class ShellLauncher final : public ProgramLauncher
{
public:
    void startDetached(const QString &executablePath) override;
};
