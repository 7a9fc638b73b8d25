// The reminder's real player on this machine's media stack. CI has no sound
// card and no sound server: everything here must pass silently, never hang
// and never abort.

#include "base/apperror.h"
#include "platform/sound/sound_qt.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <functional>

namespace {

// A short 16-bit mono sine, written in code so the test needs no fixture file.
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
        out << qint16(8000 * qSin(2 * M_PI * 660 * i / rate));
}

void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The message an operation raises, or an empty text when it raises nothing.
QString raised(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

const QString noDevice = QStringLiteral("No MCI device open");

} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openFailsAtOnceWithTheSystemText_data();
    void openFailsAtOnceWithTheSystemText();
    void failedOpenOfAnOpenPlayerLeavesItClosed();
    void closedPlayerRefusesPlayAndStop_data();
    void closedPlayerRefusesPlayAndStop();
    void playsTheShippedSignalToTheEndAndAgain();
    void stopKeepsTheDeviceOpenAndCloseEndsIt();
    void fileThatIsNotAudioOpensAndFailsLaterSilently();
    void reopensAReplacedFileByName();
    void destroyedWhilePlaying();
    void withoutABackendEverythingIsSilent();

private:
    void requireBackend();
    QTemporaryDir m_dir;
};

void TestSound::init()
{
    QVERIFY(m_dir.isValid());
}

void TestSound::requireBackend()
{
    if (!QtSoundPlayer::backendAvailable())
        QSKIP("No QtMultimedia backend loads here (install gstreamer1.0-plugins-good/base/libav)");
}

void TestSound::openFailsAtOnceWithTheSystemText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    const QString dir = m_dir.path();
    writeText(dir + QStringLiteral("/plain"), "x");
    writeText(dir + QStringLiteral("/locked.mp3"), "x");
    QFile::setPermissions(dir + QStringLiteral("/locked.mp3"), QFileDevice::Permissions());

    QTest::newRow("missing file") << dir + QStringLiteral("/ba.mp3") << QStringLiteral("No such file or directory");
    QTest::newRow("path through a file") << dir + QStringLiteral("/plain/ba.mp3") << QStringLiteral("Not a directory");
    QTest::newRow("a folder") << dir << QStringLiteral("Is a directory");
    QTest::newRow("unreadable file") << dir + QStringLiteral("/locked.mp3") << QStringLiteral("Permission denied");
}

void TestSound::openFailsAtOnceWithTheSystemText()
{
    QFETCH(QString, name);
    QFETCH(QString, message);

    if (message == QStringLiteral("Permission denied") && QFile(name).open(QIODevice::ReadOnly))
        QSKIP("Running with rights that read any file");

    QtSoundPlayer player;
    player.setFileName(name);
    QCOMPARE(raised([&] { player.open(); }), message);
    QVERIFY(!player.isOpen());
    QCOMPARE(raised([&] { player.play(); }), noDevice);
}

void TestSound::failedOpenOfAnOpenPlayerLeavesItClosed()
{
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 200);
    QtSoundPlayer player;
    player.setFileName(name);
    player.open();
    QVERIFY(player.isOpen());

    QVERIFY(QFile::remove(name));
    QCOMPARE(raised([&] { player.open(); }), QStringLiteral("No such file or directory"));
    QVERIFY(!player.isOpen());
    QCOMPARE(raised([&] { player.stop(); }), noDevice);
}

void TestSound::closedPlayerRefusesPlayAndStop_data()
{
    QTest::addColumn<bool>("everOpened");
    QTest::newRow("never opened") << false;
    QTest::newRow("opened, then closed") << true;
}

void TestSound::closedPlayerRefusesPlayAndStop()
{
    QFETCH(bool, everOpened);
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 200);
    QtSoundPlayer player;
    player.setFileName(name);
    if (everOpened) {
        player.open();
        player.close();
    }

    QCOMPARE(raised([&] { player.play(); }), noDevice);
    QCOMPARE(raised([&] { player.stop(); }), noDevice);
    // Closing a closed player does nothing, and says nothing.
    QCOMPARE(raised([&] { player.close(); }), QString());
    QVERIFY(!player.isOpen());
}

void TestSound::playsTheShippedSignalToTheEndAndAgain()
{
    requireBackend();
    QtSoundPlayer player;
    player.setFileName(QStringLiteral(NK_SIGNAL_FILE));
    player.open();
    player.play();
    QVERIFY(player.isPlaying());
    // The signal is about 2 s; a stack without a device may run faster.
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
    QCOMPARE(player.lastError(), QString());

    // At its end, play starts it from the beginning again.
    player.play();
    QVERIFY(player.isPlaying());
    player.stop();
    QVERIFY(!player.isPlaying());
    player.close();
    QCOMPARE(player.lastError(), QString());
}

void TestSound::stopKeepsTheDeviceOpenAndCloseEndsIt()
{
    requireBackend();
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 3000);
    QtSoundPlayer player;
    player.setFileName(name);
    player.open();
    player.play();
    player.stop();
    QVERIFY(player.isOpen());
    QVERIFY(!player.isPlaying());
    // Still open: play works again without a new open.
    QCOMPARE(raised([&] { player.play(); }), QString());
    QVERIFY(player.isPlaying());
    player.close();
    QVERIFY(!player.isPlaying());
    QCOMPARE(raised([&] { player.play(); }), noDevice);
}

void TestSound::fileThatIsNotAudioOpensAndFailsLaterSilently()
{
    requireBackend();
    const QString name = m_dir.filePath(QStringLiteral("ba.mp3"));
    writeText(name, "[nastroyka]\r\nthis is not a sound\r\n");
    QtSoundPlayer player;
    player.setFileName(name);
    QCOMPARE(raised([&] { player.open(); }), QString());
    QCOMPARE(raised([&] { player.play(); }), QString());
    // The failure arrives later, is kept, and is never raised.
    QTRY_VERIFY_WITH_TIMEOUT(!player.lastError().isEmpty(), 20000);
    QCOMPARE(raised([&] { player.stop(); }), QString());
    QCOMPARE(raised([&] { player.close(); }), QString());
}

void TestSound::reopensAReplacedFileByName()
{
    requireBackend();
    const QString name = m_dir.filePath(QStringLiteral("ba.mp3"));
    writeText(name, "not a sound");
    QtSoundPlayer player;
    player.setFileName(name);
    player.open();
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(!player.lastError().isEmpty(), 20000);
    player.stop();

    // The file is replaced while the device stays open; the next open (which
    // closes first) reads the new file and starts with no error kept.
    QVERIFY(QFile::remove(name));
    QVERIFY(QFile::copy(QStringLiteral(NK_SIGNAL_FILE), name));
    player.open();
    QCOMPARE(player.lastError(), QString());
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
    QCOMPARE(player.lastError(), QString());
}

void TestSound::destroyedWhilePlaying()
{
    requireBackend();
    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 3000);
    {
        QtSoundPlayer player;
        player.setFileName(name);
        player.open();
        player.play();
        QVERIFY(player.isPlaying());
    }
    // Events the media layer still had queued must find nothing dangling.
    QTest::qWait(300);
}

void TestSound::withoutABackendEverythingIsSilent()
{
    const QByteArray saved = qgetenv("QT_MEDIA_BACKEND");
    qputenv("QT_MEDIA_BACKEND", "no-such-backend");
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("QT_MEDIA_BACKEND");
        else
            qputenv("QT_MEDIA_BACKEND", saved);
    });
    QVERIFY(!QtSoundPlayer::backendAvailable());

    const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
    writeWav(name, 200);
    QtSoundPlayer player;
    player.setFileName(QStringLiteral("/no/such/folder/ba.mp3"));
    // The file is still checked at once.
    QCOMPARE(raised([&] { player.open(); }), QStringLiteral("No such file or directory"));
    player.setFileName(name);
    QCOMPARE(raised([&] { player.open(); }), QString());
    QCOMPARE(raised([&] { player.play(); }), QString());
    QCOMPARE(raised([&] { player.stop(); }), QString());
    QCOMPARE(raised([&] { player.close(); }), QString());
    QCOMPARE(raised([&] { player.play(); }), noDevice);
    QVERIFY(!player.lastError().isEmpty());
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
