// The program's lazily loaded sound and HTTP modules: nothing is loaded before
// the first use, the player is closed until then, and a missing module is an
// error like any other, not a crash.
#include "engine/apperror.h"
#include "platform/modules.h"

#include <QTemporaryDir>
#include <QTest>

class TestModules : public QObject
{
    Q_OBJECT

    static QString errorOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    }

private Q_SLOTS:
    void playerIsClosedUntilItsFirstOpen()
    {
        LazySoundPlayer player(QStringLiteral(NK_MODULE_DIR));
        player.setFileName(QStringLiteral("/nonexistent/ba.mp3"));
        QCOMPARE(player.fileName(), QStringLiteral("/nonexistent/ba.mp3"));
        QCOMPARE(errorOf([&] { player.play(); }), QStringLiteral("No MCI device open"));
        QCOMPARE(errorOf([&] { player.stop(); }), QStringLiteral("No MCI device open"));
        QCOMPARE(errorOf([&] { player.close(); }), QString());
    }

    void openLoadsTheModuleAndPassesTheFileNameOn()
    {
        LazySoundPlayer player(QStringLiteral(NK_MODULE_DIR));
        player.setFileName(QStringLiteral("/nonexistent/ba.mp3"));
        // The module's player reports the system's text for the missing file.
        QCOMPARE(errorOf([&] { player.open(); }), QString::fromLocal8Bit(strerror(ENOENT)));
        QCOMPARE(errorOf([&] { player.stop(); }), QStringLiteral("No MCI device open"));
    }

    void aMissingModuleIsAnErrorNotACrash()
    {
        QTemporaryDir empty;
        LazySoundPlayer player(empty.path());
        player.setFileName(QStringLiteral("/nonexistent/ba.mp3"));
        QVERIFY(!errorOf([&] { player.open(); }).isEmpty());
        QCOMPARE(errorOf([&] { player.play(); }), QStringLiteral("No MCI device open"));

        LazyHttpClient http(empty.path());
        QVERIFY(!errorOf([&] { http.get(QStringLiteral("127.0.0.1:9"), QStringLiteral("/")); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
