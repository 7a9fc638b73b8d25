// The reminder's player over the media control interface (winmm), run under
// Wine. The WAV files are written here: Wine's WAV device opens them from the
// file alone, with or without a sound card, while its MP3 device needs media
// libraries a test machine may lack. Nothing may raise in playback.

#include "base/apperror.h"
#include "platform/sound/sound_win32.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <string>
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

namespace {

// A short 16-bit mono silence in a WAV file, written in code.
void writeWav(const QString &path, int ms)
{
    const quint32 rate = 8000;
    const quint32 samples = rate * ms / 1000;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(0);
}

QString raised(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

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

const QString noDevice = QStringLiteral("No MCI device open");

} // namespace

class TestMciSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void openFailsAtOnceWithTheSystemText_data();
    void openFailsAtOnceWithTheSystemText();
    void closedPlayerRefusesPlayAndStop_data();
    void closedPlayerRefusesPlayAndStop();
    void openPlayStopClose();
    void failedOpenOfAnOpenPlayerLeavesItClosed();
    void unknownCodeHasAText();

private:
    QTemporaryDir m_dir;
};

void TestMciSound::openFailsAtOnceWithTheSystemText_data()
{
    QTest::addColumn<QString>("name");
    const QString dir = m_dir.path();
    QTest::newRow("missing mp3") << dir + QStringLiteral("/ba.mp3");
    QTest::newRow("missing wav") << dir + QStringLiteral("/ba.wav");
    QTest::newRow("a file of no known type") << dir + QStringLiteral("/ba.nosuchtype");
}

void TestMciSound::openFailsAtOnceWithTheSystemText()
{
    QFETCH(QString, name);
    const QString expected = systemOpenError(name);
    QVERIFY2(!expected.isEmpty(), "the system opened a file that is not there");

    MciSoundPlayer player;
    player.setFileName(name);
    QCOMPARE(raised([&] { player.open(); }), expected);
    QVERIFY(!player.isOpen());
    QCOMPARE(raised([&] { player.play(); }), noDevice);
}

void TestMciSound::closedPlayerRefusesPlayAndStop_data()
{
    QTest::addColumn<bool>("everOpened");
    QTest::newRow("never opened") << false;
    QTest::newRow("opened, then closed") << true;
}

void TestMciSound::closedPlayerRefusesPlayAndStop()
{
    QFETCH(bool, everOpened);
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 200);
    MciSoundPlayer player;
    player.setFileName(name);
    if (everOpened) {
        player.open();
        QVERIFY(player.isOpen());
        player.close();
    }
    QVERIFY(!player.isOpen());
    QCOMPARE(raised([&] { player.play(); }), noDevice);
    QCOMPARE(raised([&] { player.stop(); }), noDevice);
    QCOMPARE(raised([&] { player.close(); }), QString());
}

void TestMciSound::openPlayStopClose()
{
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 3000);
    MciSoundPlayer player;
    player.setFileName(name);
    player.open();
    QVERIFY(player.isOpen());
    // Without a sound device nothing sounds, and nothing is raised.
    QCOMPARE(raised([&] { player.play(); }), QString());
    QCOMPARE(raised([&] { player.stop(); }), QString());
    QVERIFY(player.isOpen());
    QVERIFY(!player.isPlaying());
    QCOMPARE(raised([&] { player.play(); }), QString());
    player.close();
    QVERIFY(!player.isOpen());
    QCOMPARE(raised([&] { player.stop(); }), noDevice);
}

void TestMciSound::failedOpenOfAnOpenPlayerLeavesItClosed()
{
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 200);
    MciSoundPlayer player;
    player.setFileName(name);
    player.open();
    QVERIFY(player.isOpen());

    player.setFileName(m_dir.filePath(QStringLiteral("gone.wav")));
    QVERIFY(!raised([&] { player.open(); }).isEmpty());
    QVERIFY(!player.isOpen());
    QCOMPARE(raised([&] { player.stop(); }), noDevice);
    // The first device was closed on the way: the file can go.
    QVERIFY(QFile::remove(name));
}

void TestMciSound::unknownCodeHasAText()
{
    QCOMPARE(MciSoundPlayer::errorText(0xFFFF), QStringLiteral("Unknown error code"));
}

QTEST_MAIN(TestMciSound)
#include "tst_mci_sound.moc"
