#include "platform/power/power_win32.h"

// Qt-free: these are thin adapters from the table's portable types to the
// Win32 ones, so the calls read as the API makes them. <shellapi.h> needs
// <windows.h> before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>

namespace {

static_assert(sizeof(::OSVERSIONINFOW) == sizeof(win32::OSVERSIONINFOW));
static_assert(offsetof(::OSVERSIONINFOW, dwPlatformId) == offsetof(win32::OSVERSIONINFOW, dwPlatformId));
static_assert(sizeof(::LUID) == sizeof(win32::LUID));
static_assert(sizeof(::TOKEN_PRIVILEGES) == sizeof(win32::TOKEN_PRIVILEGES));
static_assert(offsetof(::TOKEN_PRIVILEGES, Privileges) == offsetof(win32::TOKEN_PRIVILEGES, Privileges));
static_assert(sizeof(wchar_t) == sizeof(win32::WCHAR));

// The table's records have the Win32 layouts (checked above); they are copied
// byte for byte rather than cast, so no pointer aliases two types.
template<typename To, typename From> To copyAs(const From &from)
{
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// A null pointer stays null: it means "none" (the local system, no directory).
struct Wide
{
    explicit Wide(const win32::WCHAR *s)
        : null(s == nullptr)
    {
        for (; s && *s; ++s)
            text.push_back(static_cast<wchar_t>(*s));
    }
    const wchar_t *get() const { return null ? nullptr : text.c_str(); }

    bool null;
    std::wstring text;
};

win32::BOOL getVersionExW(win32::OSVERSIONINFOW *info)
{
    auto record = copyAs<::OSVERSIONINFOW>(*info);
    const ::BOOL ok = ::GetVersionExW(&record);
    *info = copyAs<win32::OSVERSIONINFOW>(record);
    return ok;
}

win32::HANDLE getCurrentProcess()
{
    return ::GetCurrentProcess();
}

win32::BOOL openProcessToken(win32::HANDLE process, win32::DWORD access, win32::HANDLE *token)
{
    ::HANDLE handle = nullptr;
    const ::BOOL ok = ::OpenProcessToken(process, access, &handle);
    *token = handle;
    return ok;
}

win32::BOOL lookupPrivilegeValueW(const win32::WCHAR *systemName, const win32::WCHAR *name, win32::LUID *luid)
{
    ::LUID id {};
    const ::BOOL ok = ::LookupPrivilegeValueW(Wide(systemName).get(), Wide(name).get(), &id);
    *luid = copyAs<win32::LUID>(id);
    return ok;
}

win32::BOOL adjustTokenPrivileges(win32::HANDLE token, win32::BOOL disableAll, win32::TOKEN_PRIVILEGES *newState,
    win32::DWORD bufferLength, win32::TOKEN_PRIVILEGES *previousState, win32::DWORD *returnLength)
{
    auto state = copyAs<::TOKEN_PRIVILEGES>(*newState);
    ::TOKEN_PRIVILEGES previous {};
    ::DWORD length = 0;
    const ::BOOL ok = ::AdjustTokenPrivileges(
        token, disableAll, &state, bufferLength, previousState ? &previous : nullptr, returnLength ? &length : nullptr);
    if (previousState)
        *previousState = copyAs<win32::TOKEN_PRIVILEGES>(previous);
    if (returnLength)
        *returnLength = length;
    return ok;
}

win32::BOOL closeHandle(win32::HANDLE object)
{
    return ::CloseHandle(object);
}

win32::BOOL exitWindowsEx(win32::UINT flags, win32::DWORD reason)
{
    return ::ExitWindowsEx(flags, reason);
}

win32::HANDLE shellExecuteW(win32::HANDLE owner, const win32::WCHAR *verb, const win32::WCHAR *file,
    const win32::WCHAR *parameters, const win32::WCHAR *directory, std::int32_t showCommand)
{
    return ::ShellExecuteW(static_cast<::HWND>(owner), Wide(verb).get(), Wide(file).get(), Wide(parameters).get(),
        Wide(directory).get(), showCommand);
}

} // namespace

const win32::Functions &systemWin32Functions()
{
    static const win32::Functions functions { getVersionExW, getCurrentProcess, openProcessToken, lookupPrivilegeValueW,
        adjustTokenPrivileges, closeHandle, exitWindowsEx, shellExecuteW };
    return functions;
}

Win32Power::Win32Power()
    : Win32ApiPower(systemWin32Functions(), std::cout)
{ }
