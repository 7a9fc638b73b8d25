#pragma once

// Fakes for the windows' tests: a Platform made of recording stand-ins, with
// the program folder wherever the test wants it (usually a temporary folder).

#include "platform/autostart/autostart.h"
#include "platform/http/http.h"
#include "platform/messages/messages.h"
#include "platform/platform.h"
#include "platform/shell/shell.h"
#include "platform/sound/sound.h"
#include "testsupport.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class RecordingMessageBoxes final : public MessageBoxes
{
public:
    QStringList errors; // as handed to the error box, before its full stop
    QStringList messages; // ShowMessage texts
    void showError(const QString &message) override { errors << message; }
    void showMessage(const QString &text) override { messages << text; }
};

class RecordingLinks final : public LinkOpener
{
public:
    QList<QUrl> opened;
    void open(const QUrl &url) override { opened << url; }
};

// Answers every GET with body, or raises "failed" when fail is set.
class FakeHttp final : public HttpClient
{
public:
    QString body;
    bool fail = false;
    QStringList requests; // host + path
    QString get(const QString &host, const QString &path) override;
};

class RecordingAutostart final : public Autostart
{
public:
    QStringList calls; // "add <path>" or "remove"
    bool failAdd = false;
    void add(const QString &executablePath) override;
    void remove() override { calls << QStringLiteral("remove"); }
};

// Keeps the MCI-like rules that callers rely on (play and stop need an open
// player, through the interface's own check); open fails when failOpen is set.
class FakeSoundPlayer final : public SoundPlayer
{
public:
    QStringList calls;
    bool failOpen = false;
    void setFileName(const QString &fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }

private:
    void playOpen() override { calls << QStringLiteral("play"); }
    void stopOpen() override { calls << QStringLiteral("stop"); }
    QString m_fileName;
    bool m_open = false;
};

class RecordingLauncher final : public ProgramLauncher
{
public:
    QStringList started;
    void startDetached(const QString &executablePath) override { started << executablePath; }
};

// A Platform of fakes whose program folder is programFolder (the executable
// is "noktavel" in it). The typed pointers reach the fakes it owns.
class FakePlatform
{
public:
    explicit FakePlatform(const QString &programFolder, const QString &timePattern = QStringLiteral("H:mm:ss"));

    Platform platform;
    FakeClock *clock;
    RecordingPower *power;
    RecordingMessageBoxes *messages;
    RecordingLinks *links;
    FakeHttp *http;
    RecordingAutostart *autostart;
    FakeSoundPlayer *sound;
    RecordingLauncher *launcher;
};

// Sets the global platform for its lifetime, creates the four windows as
// start-up does, and destroys them again.
class ProgramWindows
{
public:
    explicit ProgramWindows(Platform &platform);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;
};

// Writes text (UTF-8) to path, replacing it; false when that failed.
bool writeTextFile(const QString &path, const QString &text);
QString readTextFile(const QString &path);
