/*
 * Assembles the fakes into a Platform and runs the program's windows on it. Fakes that can fail
 * log the request before they throw, so a test sees the failed attempts too. ProgramWindows hands
 * on the address of its Platform, so the FakePlatform must be declared first and outlive it.
 */
#include "ui_fakes.h"

#include "app/globals.h"
#include "base/apperror.h"
#include "base/timefmt.h"
#include "ui/forms.h"

#include <QFile>

QString FakeHttp::get(const QString &host, const QString &path)
{
    requests << host + path;
    if (fail)
        throw AppError(QStringLiteral("failed"));
    return body;
}

void RecordingAutostart::add(const QString &executablePath)
{
    calls << QStringLiteral("add ") + executablePath;
    if (failAdd)
        throw AppError(QStringLiteral("Failed to set data for 'noktavel.exe'"));
}

void FakeSoundPlayer::open()
{
    calls << QStringLiteral("open ") + m_fileName;
    // Cleared ahead of the failure check, so a failed reopen leaves the player closed.
    m_open = false; // an open device is closed first
    if (failOpen)
        throw AppError(QStringLiteral("The specified file was not found"));
    m_open = true;
}

void FakeSoundPlayer::close()
{
    calls << QStringLiteral("close");
    m_open = false;
}

FakePlatform::FakePlatform(const QString &programFolder, const QString &timePattern)
{
    platform.executablePath = programFolder + QStringLiteral("/noktavel");
    auto c = std::make_unique<FakeClock>();
    // Taken before the move, which empties the unique_ptr; valid as long as platform keeps this
    // fake.
    clock = c.get();
    platform.clock = std::move(c);
    platform.timeFormat = std::make_unique<PatternTimeFormat>(timePattern);
    auto p = std::make_unique<RecordingPower>();
    power = p.get();
    platform.power = std::move(p);
    auto m = std::make_unique<RecordingMessageBoxes>();
    messages = m.get();
    platform.messages = std::move(m);
    auto l = std::make_unique<RecordingLinks>();
    links = l.get();
    platform.links = std::move(l);
    auto h = std::make_unique<FakeHttp>();
    http = h.get();
    platform.http = std::move(h);
    auto a = std::make_unique<RecordingAutostart>();
    autostart = a.get();
    platform.autostart = std::move(a);
    auto s = std::make_unique<FakeSoundPlayer>();
    sound = s.get();
    platform.soundPlayer = std::move(s);
    auto r = std::make_unique<RecordingLauncher>();
    launcher = r.get();
    platform.launcher = std::move(r);
}

ProgramWindows::ProgramWindows(Platform &p)
{
    setPlatform(&p);
    createWindows();
}

ProgramWindows::~ProgramWindows()
{
    // The windows go while the global platform is still set; reversed, their destruction would run
    // with a null one.
    destroyWindows();
    setPlatform(nullptr);
}

bool writeTextFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // write() gives the byte count or -1, so empty text (0 bytes) counts as success.
    return file.write(text.toUtf8()) >= 0;
}

QString readTextFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
