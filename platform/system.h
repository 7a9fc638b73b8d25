#pragma once

#include <QString>

#include <memory>

struct Platform;

// The real implementations for the running OS.
std::unique_ptr<Platform> makeSystemPlatform();

// The running executable's full path, symlinks resolved.
QString runningExecutablePath();
