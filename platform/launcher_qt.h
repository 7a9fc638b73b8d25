/*
 * Declares the ProgramLauncher built on QProcess, whose detached process outlives this one.
 */
#pragma once

#include "platform/launcher.h"

class DetachedLauncher final : public ProgramLauncher
{
public:
    void startDetached(const QString &executablePath) override;
};
