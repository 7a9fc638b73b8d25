#include "base/clock.h"
#include "base/timefmt.h"
#include "platform/autostart/autostart_win32.h"
#include "platform/http/http_win32.h"
#include "platform/messages/messages_qt.h"
#include "platform/platform.h"
#include "platform/power/power_win32.h"
#include "platform/shell/shell_win32.h"
#include "platform/sound/sound_win32.h"
#include "platform/system.h"

#include <QDir>
#include <QFileInfo>

#include <vector>
#include <windows.h>

QString runningExecutablePath()
{
    // GetModuleFileNameW cuts a path that does not fit and says so only
    // through the length, so grow the buffer until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // Zero means the call failed, which a larger buffer would not cure, so the path stays
        // empty.
        if (length == 0)
            return {};
        // A cut path returns the full buffer size, so only a smaller length proves a fit: with 260
        // units a path of 259 characters is taken, while one of 260 goes round again with 520.
        if (length < buffer.size()) {
            const QString path = QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
            const QString resolved = QFileInfo(path).canonicalFilePath();
            return QDir::toNativeSeparators(resolved.isEmpty() ? path : resolved);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::unique_ptr<Platform> makeSystemPlatform()
{
    auto p = std::make_unique<Platform>();
    p->executablePath = runningExecutablePath();
    p->clock = std::make_unique<SystemClock>();
    p->timeFormat = std::make_unique<PatternTimeFormat>(systemTimeFormat());
    p->power = std::make_unique<Win32Power>();
    p->messages = std::make_unique<QtMessageBoxes>(applicationTitle(p->executablePath));
    p->http = std::make_unique<WinsockHttpClient>();
    p->links = std::make_unique<ShellLinkOpener>();
    p->launcher = std::make_unique<ShellLauncher>();
    p->autostart = std::make_unique<RunKeyAutostart>();
    p->soundPlayer = std::make_unique<MciSoundPlayer>();
    return p;
}

bool chooseWindowSystem()
{
    // One window system: the X11 or Wayland choice (whose variables Wine
    // passes on from the Linux session) does not apply.
    return false;
}
