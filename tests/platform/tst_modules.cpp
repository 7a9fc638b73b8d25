// The program's lazily loaded sound and HTTP modules: nothing is loaded before
// the first use, the player is closed until then and keeps the player's
// contract, and a missing module is an error like any other, not a crash.
#include "base/apperror.h"
#include "platform/modules.h"
#include "sound/soundcontract.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace SoundTest;

class TestModules : public SoundContract
{
    Q_OBJECT

protected:
    std::unique_ptr<SoundPlayer> makePlayer() override
    {
        return std::make_unique<LazySoundPlayer>(QStringLiteral(NK_MODULE_DIR));
    }
    QString missingFileText(const QString &) override { return QString::fromLocal8Bit(strerror(ENOENT)); }
    void addOpenErrorRows(const QString &dir) override
    {
        // The program's own player, as the reminder opens it: a FIFO for the
        // signal is not waited on.
        const QString program = dir + QStringLiteral("/program");
        QVERIFY(QDir().mkpath(program));
        const QString fifo = program + QStringLiteral("/ba.mp3");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("a FIFO") << fifo << missingFileText(fifo);
    }

private Q_SLOTS:
    void playerIsClosedUntilItsFirstOpen()
    {
        LazySoundPlayer player(QStringLiteral(NK_MODULE_DIR));
        player.setFileName(QStringLiteral("/nonexistent/ba.mp3"));
        QCOMPARE(player.fileName(), QStringLiteral("/nonexistent/ba.mp3"));
        QVERIFY(!player.isOpen());
        QCOMPARE(raisedMessage([&] { player.play(); }), noDevice);
        QCOMPARE(raisedMessage([&] { player.stop(); }), noDevice);
        QCOMPARE(raisedMessage([&] { player.close(); }), QString());
    }

    void openLoadsTheModuleAndPassesTheFileNameOn()
    {
        LazySoundPlayer player(QStringLiteral(NK_MODULE_DIR));
        player.setFileName(QStringLiteral("/nonexistent/ba.mp3"));
        // The module's player reports the system's text for the missing file.
        QCOMPARE(raisedMessage([&] { player.open(); }), QString::fromLocal8Bit(strerror(ENOENT)));
        QCOMPARE(raisedMessage([&] { player.stop(); }), noDevice);
    }

    void aMissingModuleIsAnErrorNotACrash()
    {
        QTemporaryDir empty;
        LazySoundPlayer player(empty.path());
        player.setFileName(QStringLiteral("/nonexistent/ba.mp3"));
        QVERIFY(!raisedMessage([&] { player.open(); }).isEmpty());
        QCOMPARE(raisedMessage([&] { player.play(); }), noDevice);

        LazyHttpClient http(empty.path());
        QVERIFY(!raisedMessage([&] { http.get(QStringLiteral("127.0.0.1:9"), QStringLiteral("/")); }).isEmpty());
    }

    // The error box names the file the program looked for, and no other.
    void aModuleThatCannotLoadIsNamedByItsPath_data()
    {
        // clang-format off
        QTest::addColumn<QString>("module");
        QTest::addColumn<QByteArray>("content"); // null: the file is missing
        QTest::addColumn<QString>("reason"); // part of the message after the path
        QTest::newRow("sound module missing") << QStringLiteral("sound") << QByteArray() << QString::fromLocal8Bit(strerror(ENOENT));
        QTest::newRow("HTTP module missing") << QStringLiteral("http") << QByteArray() << QString::fromLocal8Bit(strerror(ENOENT));
        QTest::newRow("sound module that is no library") << QStringLiteral("sound") << QByteArray("not a library") << QString();
        // clang-format on
    }

    void aModuleThatCannotLoadIsNamedByItsPath()
    {
        QFETCH(QString, module);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("libnoktavel-") + module + QStringLiteral(".so"));
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        QString message;
        if (module == QLatin1String("sound")) {
            LazySoundPlayer player(dir.path());
            message = raisedMessage([&] { player.open(); });
        } else {
            LazyHttpClient http(dir.path());
            message = raisedMessage([&] { http.get(QStringLiteral("127.0.0.1:9"), QStringLiteral("/")); });
        }
        QVERIFY2(message.startsWith(QStringLiteral("Cannot load library ") + path + u':'), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // Every path the message names is the one looked for.
        const QString rest = QString(message).remove(path);
        QVERIFY2(!rest.contains(dir.path()) && !rest.contains(QStringLiteral(".so")), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
