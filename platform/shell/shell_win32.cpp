#include "platform/shell/shell_win32.h"

#include <QDir>

#include <string>
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

// Neither result is examined: a browser or a program that does not start
// shows nothing.

void ShellLinkOpener::open(const QUrl &url)
{
    const std::wstring address = url.toString(QUrl::FullyEncoded).toStdWString();
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOW);
}

void ShellLauncher::startDetached(const QString &executablePath)
{
    const std::wstring file = QDir::toNativeSeparators(executablePath).toStdWString();
    ShellExecuteW(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_RESTORE);
}
