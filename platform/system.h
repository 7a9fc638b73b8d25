#pragma once

#include <QString>

#include <memory>

struct Platform;

// The real implementations for the running OS.
std::unique_ptr<Platform> makeSystemPlatform();

// The running executable's full path, symlinks resolved.
QString runningExecutablePath();

// Chooses the window system before the application is made, and returns
// whether a choice was set that forgetPlatformChoice() takes back once it
// exists (platform/windowsystem.h).
bool chooseWindowSystem();
