// Only for platform/power/ and its tests.
#pragma once

// The Windows power requests, written over a table of the Win32 functions they
// use, so that the exact calls can be checked on any system. Plain C++ with no
// Windows or Qt header: the Windows side binds the table to the real API.

#include "engine/power.h"

#include <cstdint>
#include <iosfwd>

namespace win32 {

// The Win32 types involved, with their Windows sizes.
using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using HANDLE = void *;
using WCHAR = char16_t;

struct OSVERSIONINFOW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

struct LUID
{
    DWORD LowPart;
    std::int32_t HighPart;
};
static_assert(sizeof(LUID) == 8);

struct LUID_AND_ATTRIBUTES
{
    LUID Luid;
    DWORD Attributes;
};

struct TOKEN_PRIVILEGES
{
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
static_assert(sizeof(TOKEN_PRIVILEGES) == 16);

inline constexpr DWORD PlatformWin32Nt = 2;
inline constexpr DWORD TokenAdjustPrivileges = 0x20;
inline constexpr DWORD SePrivilegeEnabled = 2;
inline constexpr UINT EwxReboot = 2;
inline constexpr UINT EwxPowerOff = 8;
inline constexpr DWORD ShtdnReasonMinorMaintenance = 1;
inline constexpr std::int32_t SwHide = 0;

// The functions the requests call, in the Win32 argument order. Strings are
// UTF-16 and null-terminated; a null pointer stands for NULL.
struct Functions
{
    BOOL (*GetVersionExW)(OSVERSIONINFOW *info);
    HANDLE (*GetCurrentProcess)();
    BOOL (*OpenProcessToken)(HANDLE process, DWORD desiredAccess, HANDLE *token);
    BOOL (*LookupPrivilegeValueW)(const WCHAR *systemName, const WCHAR *name, LUID *luid);
    BOOL(*AdjustTokenPrivileges)
    (HANDLE token, BOOL disableAllPrivileges, TOKEN_PRIVILEGES *newState, DWORD bufferLength,
        TOKEN_PRIVILEGES *previousState, DWORD *returnLength);
    BOOL (*CloseHandle)(HANDLE object);
    BOOL (*ExitWindowsEx)(UINT flags, DWORD reason);
    HANDLE(*ShellExecuteW)
    (HANDLE ownerWindow, const WCHAR *verb, const WCHAR *file, const WCHAR *parameters, const WCHAR *directory,
        std::int32_t showCommand);
};

} // namespace win32

// Shut-down (EWX_POWEROFF) or restart (EWX_REBOOT): enables the shutdown
// privilege of the process on NT, then asks the system, without any force
// flag. A refusal writes the line "Ошибка" to `out`.
void RebootSystem(const win32::Functions &api, win32::UINT Flags, std::ostream &out);

// Sleep: a hidden command interpreter runs SetSuspendState of powrprof.dll.
// Its result is not examined.
void SleepCommand(const win32::Functions &api);

// The power requests made through those functions.
class Win32ApiPower : public PowerRequests
{
public:
    Win32ApiPower(const win32::Functions &api, std::ostream &out);

    void powerOff() override;
    void reboot() override;
    void suspend() override;

private:
    const win32::Functions &m_api;
    std::ostream &m_out;
};
