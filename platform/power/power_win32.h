// Only for platform/system_win32.cpp; the engine calls PowerRequests (engine/power.h).
#pragma once

#include "platform/power/rebootsystem.h"

// The table of the real Win32 functions behind RebootSystem and the sleep command.
const win32::Functions &systemWin32Functions();

// Shut-down and restart through ExitWindowsEx, sleep through rundll32; a
// refused request writes "Ошибка" to standard output.
class Win32Power final : public Win32ApiPower
{
public:
    Win32Power();
};
