// Only for platform/system_linux.cpp and its tests; the windows include platform/shell/shell.h.
#pragma once

#include "platform/shell/shell.h"

class DesktopLinkOpener final : public LinkOpener
{
public:
    void open(const QUrl &url) override;
};

class DetachedLauncher final : public ProgramLauncher
{
public:
    void startDetached(const QString &executablePath) override;
};
