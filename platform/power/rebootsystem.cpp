#include "platform/power/rebootsystem.h"

using namespace win32;

namespace {

// Enables the shutdown privilege of the process. Not examined: the system's
// answer to the request says enough.
void enableShutdownPrivilege(const Functions &api)
{
    HANDLE token = nullptr;
    if (!api.OpenProcessToken(api.GetCurrentProcess(), TokenAdjustPrivileges, &token))
        return;
    LUID luid {};
    if (api.LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &luid)) {
        TOKEN_PRIVILEGES privileges {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Luid = luid;
        privileges.Privileges[0].Attributes = SePrivilegeEnabled;
        DWORD returnLength = 0;
        api.AdjustTokenPrivileges(token, 0, &privileges, 0, nullptr, &returnLength);
    }
    // Nothing uses the token after the privilege step.
    api.CloseHandle(token);
}

} // namespace

void RebootSystem(const Functions &api, UINT Flags, std::ostream &out)
{
    // Zeroed, so a version query that fails leaves a platform id of 0 and the
    // privilege step is skipped; the request itself still goes out.
    OSVERSIONINFOW version {};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    api.GetVersionExW(&version);
    if (version.dwPlatformId == PlatformWin32Nt)
        enableShutdownPrivilege(api);

    if (api.ExitWindowsEx(Flags, ShtdnReasonMinorMaintenance) == 0)
        writeRefusalLine(out);
}

void SleepCommand(const Functions &api)
{
    api.ShellExecuteW(nullptr, u"open", u"cmd.exe", u"/c rundll32.exe powrprof.dll,SetSuspendState", nullptr, SwHide);
}

Win32ApiPower::Win32ApiPower(const Functions &api, std::ostream &out)
    : m_api(api)
    , m_out(out)
{ }

void Win32ApiPower::powerOff()
{
    RebootSystem(m_api, EwxPowerOff, m_out);
}
void Win32ApiPower::reboot()
{
    RebootSystem(m_api, EwxReboot, m_out);
}
void Win32ApiPower::suspend()
{
    SleepCommand(m_api);
}
