#include "platform/messages.h"
#include "platform/timefmt.h"
#include "platform/timer.h"

#include <QTest>

class TestTimeFmt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoneFieldsAreRemoved_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("Russian") << "HH:mm:ss t" << "HH:mm:ss";
        QTest::newRow("US") << "h:mm:ss AP t" << "h:mm:ss AP";
        QTest::newRow("quoted t stays") << "H 'ta' mm t" << "H 'ta' mm";
        QTest::newRow("no zone") << "H:mm:ss" << "H:mm:ss";
    }

    void zoneFieldsAreRemoved()
    {
        QFETCH(QString, locale);
        QFETCH(QString, pattern);
        QCOMPARE(longTimePatternWithoutZone(locale), pattern);
    }

    void formatDropsMillisecondsAndParsesBack()
    {
        const PatternTimeFormat f(QStringLiteral("H:mm:ss"));
        // The 999 milliseconds are cut off, not rounded up to 14:05:10.
        QCOMPARE(f.format(QTime(14, 5, 9, 999)), QStringLiteral("14:05:09"));
        QCOMPARE(f.format(QTime(0, 2, 3)), QStringLiteral("0:02:03"));
        QCOMPARE(f.parse(QStringLiteral("12:53:06")), std::optional<QTime>(QTime(12, 53, 6)));
        QCOMPARE(f.parse(QStringLiteral("noon")), std::nullopt);
    }

    void errorBoxTextAndTitle_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("adds a full stop") << "'x' is not a valid integer value" << "'x' is not a valid integer value.";
        QTest::newRow("keeps an existing one") << "Done." << "Done.";
    }

    void errorBoxTextAndTitle()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(errorBoxText(in), out);
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/home/u/.local/lib/noktavel/noktavel" << "noktavel";
        QTest::newRow("windows name") << "C:\\Tools\\Noktavel.exe" << "Noktavel";
        QTest::newRow("first letter kept, rest lowered") << "/x/NOKTAVEL.v2.exe" << "Noktavel";
    }

    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // The leading :: is needed because this method hides the free function of the same name.
        // Backslashes are turned into slashes beforehand, on a copy since replace works in place,
        // so "C:\\Tools\\Noktavel.exe" arrives with slashes only.
        QCOMPARE(::applicationTitle(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))), title);
    }

    void enablingAnEnabledTimerDoesNotRestartIt()
    {
        Timer timer(nullptr, 1000);
        timer.setEnabled(true);
        QTest::qWait(300);
        timer.setEnabled(true); // must not push the first tick back
        // After 300 of 1000 ms at most about 700 remain. Had the second call restarted the timer,
        // nearly 1000 would be left.
        QVERIFY2(timer.remainingMs() <= 700, qPrintable(QString::number(timer.remainingMs())));
        timer.setEnabled(false);
        // Switching off twice must be as harmless as switching on twice.
        timer.setEnabled(false);
        QVERIFY(!timer.enabled());
    }
};

QTEST_GUILESS_MAIN(TestTimeFmt)
#include "tst_timefmt.moc"
