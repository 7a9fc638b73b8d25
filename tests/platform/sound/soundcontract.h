// The rules every reminder player keeps, tested by one body each. A player's
// test class derives from SoundContract, makes its player and says what the
// system answers to a failed open; it keeps only its own cases beside these.
#pragma once

#include "base/apperror.h"
#include "fifowatchdog.h"
#include "platform/sound/sound.h"
#include "testsupport.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <functional>
#include <memory>

namespace SoundTest {

// A short 16-bit mono sine (silence at amplitude 0), written in code so the
// tests need no fixture file.
inline void writeWav(const QString &path, int ms, int amplitude = 0)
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
        out << qint16(amplitude * qSin(2 * M_PI * 660 * i / rate));
}

inline const QString noDevice = QStringLiteral("No MCI device open");

} // namespace SoundTest

class SoundContract : public QObject
{
    Q_OBJECT

protected:
    virtual std::unique_ptr<SoundPlayer> makePlayer() = 0;
    // What the player must raise when it opens name, which is not there.
    virtual QString missingFileText(const QString &name) = 0;
    // Rows of this player's own beside "missing file": name, message.
    virtual void addOpenErrorRows(const QString &dir) { Q_UNUSED(dir); }

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    void openFailsAtOnceWithTheSystemText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString missing = m_dir.filePath(QStringLiteral("ba.mp3"));
        QTest::newRow("missing file") << missing << missingFileText(missing);
        addOpenErrorRows(m_dir.path());
    }

    void openFailsAtOnceWithTheSystemText()
    {
        using namespace SoundTest;
        QFETCH(QString, name);
        QFETCH(QString, message);
        QVERIFY(!message.isEmpty());
        if (message == QStringLiteral("Permission denied") && QFile(name).open(QIODevice::ReadOnly))
            QSKIP("Running with rights that read any file");

        const FifoWatchdog watchdog(name);
        const std::unique_ptr<SoundPlayer> player = makePlayer();
        player->setFileName(name);
        QElapsedTimer clock;
        clock.start();
        const QString text = raisedMessage([&] { player->open(); });
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < atOnceMs, qPrintable(QStringLiteral("the open waited %1 ms").arg(ms)));
        QCOMPARE(text, message);
        QVERIFY(!player->isOpen());
        QCOMPARE(raisedMessage([&] { player->play(); }), noDevice);
    }

    void failedOpenOfAnOpenPlayerLeavesItClosed_data()
    {
        QTest::addColumn<bool>("sameName");
        // Windows lets no file go while a device has it open.
#ifndef Q_OS_WIN
        QTest::newRow("its file removed") << true;
#endif
        QTest::newRow("another file named, not there") << false;
    }

    void failedOpenOfAnOpenPlayerLeavesItClosed()
    {
        using namespace SoundTest;
        QFETCH(bool, sameName);
        const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
        writeWav(name, 200);
        const std::unique_ptr<SoundPlayer> player = makePlayer();
        player->setFileName(name);
        player->open();
        QVERIFY(player->isOpen());

        QString failing = name;
        if (sameName) {
            QVERIFY(QFile::remove(name));
        } else {
            failing = m_dir.filePath(QStringLiteral("gone.wav"));
            player->setFileName(failing);
        }
        QCOMPARE(raisedMessage([&] { player->open(); }), missingFileText(failing));
        QVERIFY(!player->isOpen());
        QCOMPARE(raisedMessage([&] { player->stop(); }), noDevice);
        // The first device was closed on the way: the file can go.
        if (!sameName)
            QVERIFY(QFile::remove(name));
    }

    void closedPlayerRefusesPlayAndStop_data()
    {
        QTest::addColumn<bool>("everOpened");
        QTest::newRow("never opened") << false;
        QTest::newRow("opened, then closed") << true;
    }

    void closedPlayerRefusesPlayAndStop()
    {
        using namespace SoundTest;
        QFETCH(bool, everOpened);
        const QString name = m_dir.filePath(QStringLiteral("ba.wav"));
        writeWav(name, 200);
        const std::unique_ptr<SoundPlayer> player = makePlayer();
        player->setFileName(name);
        if (everOpened) {
            player->open();
            QVERIFY(player->isOpen());
            player->close();
        }
        QVERIFY(!player->isOpen());
        QCOMPARE(raisedMessage([&] { player->play(); }), noDevice);
        QCOMPARE(raisedMessage([&] { player->stop(); }), noDevice);
        // Closing a closed player does nothing, and says nothing.
        QCOMPARE(raisedMessage([&] { player->close(); }), QString());
        QVERIFY(!player->isOpen());
    }
};
