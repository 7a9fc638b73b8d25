#include "base/timefmt.h"

#include <QTest>

class TestTimeFmt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoneFieldsAreRemoved_data()
    {
        // clang-format off
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("Russian") << "HH:mm:ss t" << "HH:mm:ss";
        QTest::newRow("US") << "h:mm:ss AP t" << "h:mm:ss AP";
        QTest::newRow("quoted t stays") << "H 'ta' mm t" << "H 'ta' mm";
        QTest::newRow("no zone") << "H:mm:ss" << "H:mm:ss";
        // clang-format on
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
        QCOMPARE(f.format(QTime(14, 5, 9, 999)), QStringLiteral("14:05:09"));
        QCOMPARE(f.format(QTime(0, 2, 3)), QStringLiteral("0:02:03"));
        QCOMPARE(f.parse(QStringLiteral("12:53:06")), std::optional<QTime>(QTime(12, 53, 6)));
        QCOMPARE(f.parse(QStringLiteral("noon")), std::nullopt);
    }

    // Times written on Windows, by hand or under another locale: an hour of
    // one or two digits, seconds or none, and the locale's own forms.
    void parseTakesEveryFormOfATime_data()
    {
        // clang-format off
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("locale"); // empty: none beyond the pattern
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected"); // invalid: does not parse

        const QString ru = QStringLiteral("HH:mm:ss"); // Russian long format on Linux
        const QString us = QStringLiteral("h:mm:ss AP");
        QTest::newRow("the locale's own text") << ru << QString() << "09:05:07" << QTime(9, 5, 7);
        QTest::newRow("an hour of one digit, as Windows writes it") << ru << QString() << "9:05:07" << QTime(9, 5, 7);
        QTest::newRow("no seconds") << ru << QString() << "9:05" << QTime(9, 5, 0);
        QTest::newRow("no seconds, hour of two digits") << ru << QString() << "09:05" << QTime(9, 5, 0);
        QTest::newRow("blanks around") << ru << QString() << " 21:30:00\t" << QTime(21, 30, 0);
        QTest::newRow("12-hour: own form") << us << QString() << "9:05:07 PM" << QTime(21, 5, 7);
        QTest::newRow("12-hour: padded hour") << us << QString() << "09:05:07 AM" << QTime(9, 5, 7);
        QTest::newRow("12-hour: no seconds") << us << QString() << "9:05 PM" << QTime(21, 5, 0);
        QTest::newRow("12-hour: a 24-hour text from Windows") << us << QString() << "21:05:07" << QTime(21, 5, 7);
        QTest::newRow("the locale's day-period text") << QStringLiteral("h:mm:ss AP") << QStringLiteral("ko_KR")
                                                      << QStringLiteral("9:05:07 오후") << QTime(21, 5, 7);
        QTest::newRow("the locale's short format") << QStringLiteral("AP h시 m분 s초") << QStringLiteral("ko_KR") << QStringLiteral("오후 9:05") << QTime(21, 5, 0);
        QTest::newRow("a day period where the locale has none") << ru << QString() << "9:05:07 PM" << QTime();
        QTest::newRow("hour 24") << ru << QString() << "24:00:00" << QTime();
        QTest::newRow("second 60") << ru << QString() << "9:05:60" << QTime();
        QTest::newRow("three-digit hour") << ru << QString() << "123:05" << QTime();
        QTest::newRow("an hour alone") << ru << QString() << "9" << QTime();
        QTest::newRow("a word") << ru << QString() << "noon" << QTime();
        QTest::newRow("empty") << ru << QString() << "" << QTime();
        // clang-format on
    }

    void parseTakesEveryFormOfATime()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        const PatternTimeFormat f(pattern, locale.isEmpty() ? QLocale::c() : QLocale(locale));
        QCOMPARE(f.parse(text), expected.isValid() ? std::optional<QTime>(expected) : std::nullopt);
    }

    void writingKeepsTheLongFormat_data()
    {
        // clang-format off
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::newRow("Russian on Linux pads the hour") << "HH:mm:ss" << "09:05:07";
        QTest::newRow("Russian on Windows does not") << "H:mm:ss" << "9:05:07";
        QTest::newRow("12-hour") << "h:mm:ss AP" << "9:05:07 PM";
        // clang-format on
    }

    void writingKeepsTheLongFormat()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        const PatternTimeFormat f(pattern, QLocale(QStringLiteral("ru_RU")));
        const QTime time = QTime::fromString(text, pattern);
        QCOMPARE(f.format(time), text);
        QCOMPARE(f.parse(f.format(time)), std::optional<QTime>(time));
    }
};

QTEST_GUILESS_MAIN(TestTimeFmt)
#include "tst_timefmt.moc"
