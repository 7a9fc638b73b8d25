#include "platform/autostart/autostart_win32.h"

#include "base/apperror.h"

#include <string>
#include <windows.h>

namespace {

// The Win32 part stays free of Qt so it reads as the registry calls it makes.
constexpr wchar_t runKey[] = L"software\\microsoft\\windows\\currentversion\\run";
constexpr wchar_t valueName[] = L"noktavel.exe";

// Windows splits an unquoted path with blanks at the first blank that names an
// existing file ("C:\Program Files\x.exe" runs "C:\Program.exe" first), so the
// path is always stored in quotes. A Windows path cannot itself hold a quote.
std::wstring runValueData(std::wstring path)
{
    for (wchar_t &c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return L"\"" + path + L"\"";
}

// The key is opened, never created: a missing Run key is a failed write.
bool setRunValue(const std::wstring &data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)); // with the null
    const LONG result = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()), bytes);
    RegFlushKey(key);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// A missing key or value is no error, and a failed delete is not reported.
void deleteRunValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, valueName);
    RegCloseKey(key);
}

} // namespace

void RunKeyAutostart::add(const QString &executablePath)
{
    if (!setRunValue(runValueData(executablePath.toStdWString())))
        throw AppError(QStringLiteral("Failed to set data for 'noktavel.exe'"));
}

void RunKeyAutostart::remove()
{
    deleteRunValue();
}
