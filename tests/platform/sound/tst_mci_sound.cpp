// The reminder's player over the media control interface (winmm), run under
// Wine. The WAV files are written here: Wine's WAV device opens them from the
// file alone, with or without a sound card, while its MP3 device needs media
// libraries a test machine may lack. Nothing may raise in playback.

#include "platform/sound/sound_win32.h"
#include "soundcontract.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <string>
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

using namespace SoundTest;

namespace {

// What the system itself says when the string interface opens the file: the
// text the player must raise, found without the player's code.
QString systemOpenError(const QString &fileName)
{
    const std::wstring command
        = L"open \"" + QDir::toNativeSeparators(fileName).toStdWString() + L"\" alias nk_probe wait";
    const MCIERROR code = mciSendStringW(command.c_str(), nullptr, 0, nullptr);
    if (code == 0) {
        mciSendStringW(L"close nk_probe", nullptr, 0, nullptr);
        return {};
    }
    wchar_t text[MAXERRORLENGTH] = {};
    if (!mciGetErrorStringW(code, text, MAXERRORLENGTH))
        return QStringLiteral("Unknown error code");
    return QString::fromWCharArray(text);
}

} // namespace

class TestMciSound : public SoundContract
{
    Q_OBJECT

protected:
    std::unique_ptr<SoundPlayer> makePlayer() override { return std::make_unique<MciSoundPlayer>(); }
    // Empty when the system opened a file that is not there, which fails the test.
    QString missingFileText(const QString &name) override { return systemOpenError(name); }
    void addOpenErrorRows(const QString &dir) override
    {
        const QString wav = dir + QStringLiteral("/ba.wav");
        const QString unknown = dir + QStringLiteral("/ba.nosuchtype");
        QTest::newRow("missing wav") << wav << systemOpenError(wav);
        QTest::newRow("a file of no known type") << unknown << systemOpenError(unknown);
    }

private Q_SLOTS:
    void openPlayStopClose();
    void unknownCodeHasAText();
};

void TestMciSound::openPlayStopClose()
{
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 3000);
    MciSoundPlayer player;
    player.setFileName(name);
    player.open();
    QVERIFY(player.isOpen());
    // Without a sound device nothing sounds, and nothing is raised.
    QCOMPARE(raisedMessage([&] { player.play(); }), QString());
    QCOMPARE(raisedMessage([&] { player.stop(); }), QString());
    QVERIFY(player.isOpen());
    QVERIFY(!player.isPlaying());
    QCOMPARE(raisedMessage([&] { player.play(); }), QString());
    player.close();
    QVERIFY(!player.isOpen());
    QCOMPARE(raisedMessage([&] { player.stop(); }), noDevice);
}

void TestMciSound::unknownCodeHasAText()
{
    QCOMPARE(MciSoundPlayer::errorText(0xFFFF), QStringLiteral("Unknown error code"));
}

QTEST_MAIN(TestMciSound)
#include "tst_mci_sound.moc"
