// The reminder's real player on this machine's media stack. CI has no sound
// card and no sound server: everything here must pass silently, never hang
// and never abort.

#include "platform/sound/sound_qt.h"
#include "soundcontract.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace SoundTest;

namespace {

void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QString noSuchFile = QStringLiteral("No such file or directory");

} // namespace

class TestSound : public SoundContract
{
    Q_OBJECT

protected:
    std::unique_ptr<SoundPlayer> makePlayer() override { return std::make_unique<QtSoundPlayer>(); }
    QString missingFileText(const QString &) override { return noSuchFile; }
    void addOpenErrorRows(const QString &dir) override;

private Q_SLOTS:
    void playsTheShippedSignalToTheEndAndAgain();
    void stopKeepsTheDeviceOpenAndCloseEndsIt();
    void fileThatIsNotAudioOpensAndFailsLaterSilently();
    void reopensAReplacedFileByName();
    void destroyedWhilePlaying();
    void withoutABackendEverythingIsSilent();

private:
    void requireBackend();
};

void TestSound::requireBackend()
{
    if (!QtSoundPlayer::backendAvailable())
        QSKIP("No QtMultimedia backend loads here (install gstreamer1.0-plugins-good/base/libav)");
}

void TestSound::addOpenErrorRows(const QString &dir)
{
    writeText(dir + QStringLiteral("/plain"), "x");
    writeText(dir + QStringLiteral("/locked.mp3"), "x");
    QFile::setPermissions(dir + QStringLiteral("/locked.mp3"), QFileDevice::Permissions());
    // A FIFO where the signal should be: opened as it stands, it would wait for
    // a writer; taken as no signal, as a missing file is.
    const QString program = dir + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(program));
    QVERIFY(::mkfifo(QFile::encodeName(program + QStringLiteral("/ba.mp3")).constData(), 0600) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(dir + QStringLiteral("/locked-fifo.mp3")).constData(), 0) == 0);

    QTest::newRow("path through a file") << dir + QStringLiteral("/plain/ba.mp3") << QStringLiteral("Not a directory");
    QTest::newRow("a folder") << dir << QStringLiteral("Is a directory");
    QTest::newRow("unreadable file") << dir + QStringLiteral("/locked.mp3") << QStringLiteral("Permission denied");
    QTest::newRow("a FIFO") << program + QStringLiteral("/ba.mp3") << noSuchFile;
    QTest::newRow("a FIFO without read rights") << dir + QStringLiteral("/locked-fifo.mp3") << noSuchFile;
    QTest::newRow("a character device") << QStringLiteral("/dev/null") << noSuchFile;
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
    writeWav(name, 3000, 8000);
    QtSoundPlayer player;
    player.setFileName(name);
    player.open();
    player.play();
    player.stop();
    QVERIFY(player.isOpen());
    QVERIFY(!player.isPlaying());
    // Still open: play works again without a new open.
    QCOMPARE(raisedMessage([&] { player.play(); }), QString());
    QVERIFY(player.isPlaying());
    player.close();
    QVERIFY(!player.isPlaying());
    QCOMPARE(raisedMessage([&] { player.play(); }), noDevice);
}

void TestSound::fileThatIsNotAudioOpensAndFailsLaterSilently()
{
    requireBackend();
    const QString name = m_dir.filePath(QStringLiteral("ba.mp3"));
    writeText(name, "[nastroyka]\r\nthis is not a sound\r\n");
    QtSoundPlayer player;
    player.setFileName(name);
    QCOMPARE(raisedMessage([&] { player.open(); }), QString());
    QCOMPARE(raisedMessage([&] { player.play(); }), QString());
    // The failure arrives later, is kept, and is never raised.
    QTRY_VERIFY_WITH_TIMEOUT(!player.lastError().isEmpty(), 20000);
    QCOMPARE(raisedMessage([&] { player.stop(); }), QString());
    QCOMPARE(raisedMessage([&] { player.close(); }), QString());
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
    writeWav(name, 3000, 8000);
    {
        QtSoundPlayer player;
        player.setFileName(name);
        player.open();
        player.play();
        QVERIFY(player.isPlaying());
    }
    // Events the media layer still had queued must find nothing dangling:
    // nothing is left to look at, so this case tells only under valgrind or
    // a whole build with -DNOKTAVEL_SANITIZE=ON, which report a use after the
    // player is gone.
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
    writeWav(name, 200, 8000);
    QtSoundPlayer player;
    player.setFileName(QStringLiteral("/no/such/folder/ba.mp3"));
    // The file is still checked at once.
    QCOMPARE(raisedMessage([&] { player.open(); }), QStringLiteral("No such file or directory"));
    player.setFileName(name);
    QCOMPARE(raisedMessage([&] { player.open(); }), QString());
    QCOMPARE(raisedMessage([&] { player.play(); }), QString());
    QCOMPARE(raisedMessage([&] { player.stop(); }), QString());
    QCOMPARE(raisedMessage([&] { player.close(); }), QString());
    QCOMPARE(raisedMessage([&] { player.play(); }), noDevice);
    QVERIFY(!player.lastError().isEmpty());
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
