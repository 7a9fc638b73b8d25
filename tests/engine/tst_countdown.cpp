/*
 * Drives a Countdown by hand, one timer1Timer call per tick, and checks what it writes to a fake
 * view, which power requests it makes and when. Tests set the view's fields and the clock, start
 * with Button4Click and then tick, so no real time passes. The countdown works on the fixture's
 * tm, ss, ttime and napom, which lets a test both preset and read its state. With edit1 enabled tm
 * counts seconds down; with the picker enabled the time left is worked out from the clock.
 */
#include "base/apperror.h"
#include "base/timefmt.h"
#include "engine/countdown.h"
#include "testsupport.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestCountdown : public QObject
{
    Q_OBJECT

    FakeCountdownView view;
    FakeClock clock;
    RecordingPower power;
    std::unique_ptr<PatternTimeFormat> format;
    // Seconds left in minutes mode: a start or a changed edit1 sets it to minutes * 60, and a tick
    // takes one off.
    qint32 tm = 0;
    // Time left in clock mode as formatted text, without the words the status puts before it.
    QString ss;
    double ttime = 0;
    bool napom = false;
    std::unique_ptr<Countdown> countdown;

    // Builds a fresh countdown on the same view, clock, power and globals. A clock mode test that
    // needs another pattern calls this again before its start.
    void make(const QString &pattern = QStringLiteral("H:mm:ss"))
    {
        format = std::make_unique<PatternTimeFormat>(pattern);
        countdown = std::make_unique<Countdown>(view, CountdownGlobals { tm, ss, ttime, napom }, clock, *format, power);
    }

    // Ticks while timer1 runs; a shown reminder is continued at once, as its
    // "Продолжить" would. Returns the tick that requested power, or 0.
    int runTicks(int maxTicks, int *reminderTick = nullptr)
    {
        // The clock moves on after the tick, so tick n runs n - 1 seconds after the clock's
        // starting time, and on return the clock is already a second past the last tick.
        for (int tick = 1; tick <= maxTicks; ++tick) {
            const int shownBefore = view.remindersShown;
            const qsizetype callsBefore = power.calls.size();
            countdown->timer1Timer();
            clock.advance(1000);
            if (view.remindersShown > shownBefore) {
                if (reminderTick && *reminderTick == 0)
                    *reminderTick = tick;
                // Written straight to the fake, so the countdown goes on without a new start and
                // tm keeps its value.
                view.timer1 = true;
            }
            if (power.calls.size() > callsBefore)
                return tick;
            // Timer1 went off with no request, as with an action index that does nothing. Running
            // out of maxTicks gives 0 too, so the caller must look at other state to tell the two
            // apart.
            if (!view.timer1)
                return 0;
        }
        return 0;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. One fixture object serves
    // them all, so whatever a row changed has to be reset here or it would leak into the next.
    void init()
    {
        view = FakeCountdownView {};
        clock = FakeClock {};
        power.calls.clear();
        tm = 0;
        ss.clear();
        ttime = 0;
        napom = false;
        make();
    }

    // n minutes give tm = 60 * n, and the tick that finds tm at 0 acts instead of counting. For 1
    // minute, ticks 1 to 60 bring tm from 60 to 0 and tick 61 acts. The reminder comes at the tick
    // that finds tm at 120: tick 1 for 2 minutes, tick 61 for 3, and no tick for 1, which starts
    // at 60. The status shows whole minutes after the tick, so 1 minute begins with 59 / 60 = 0.
    void minutesMode_data()
    {
        // clang-format off
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<bool>("reminder");
        QTest::addColumn<int>("actionTick");
        QTest::addColumn<int>("reminderTick");
        QTest::addColumn<QString>("statusAfterFirstTick");

        const QString idle = CountdownTexts::idleStatus();
        QTest::newRow("minutes 0 acts at the first tick") << "0" << false << 1 << 0 << idle;
        QTest::newRow("minutes 1 shows 0 minutes and acts at the 61st tick") << "1" << false << 61 << 0 << "Выполнение через: 0 минут";
        QTest::newRow("reminder on, minutes 2 reminds at the first tick") << "2" << true << 121 << 1 << "Выполнение через: 1 минут";
        QTest::newRow("reminder on, minutes 1 never reminds") << "1" << true << 61 << 0 << "Выполнение через: 0 минут";
        QTest::newRow("reminder on, minutes 3 reminds when 120 s are left") << "3" << true << 181 << 61 << "Выполнение через: 2 минут";
        QTest::newRow("leading zeros count") << "007" << false << 421 << 0 << "Выполнение через: 6 минут";
        // clang-format on
    }

    void minutesMode()
    {
        QFETCH(QString, minutes);
        QFETCH(bool, reminder);
        QFETCH(int, actionTick);
        QFETCH(int, reminderTick);
        QFETCH(QString, statusAfterFirstTick);

        napom = reminder;
        view.edit1 = minutes;
        countdown->Button4Click();
        QVERIFY(view.timer1);
        QVERIFY(!view.button4);
        QCOMPARE(view.status, CountdownTexts::idleStatus()); // start writes no text

        countdown->timer1Timer();
        QCOMPARE(view.status, statusAfterFirstTick);
        QCOMPARE(view.trayHint,
            statusAfterFirstTick == CountdownTexts::idleStatus() ? CountdownTexts::idleTrayHint()
                                                                 : statusAfterFirstTick);
        int shown = view.remindersShown > 0 ? 1 : 0;
        if (power.calls.isEmpty()) {
            // The first tick may have shown the reminder and stopped timer1; without this,
            // runTicks would give up after one tick.
            view.timer1 = true;
            int later = 0;
            const int tick = runTicks(10000, &later);
            // runTicks counts from the second tick of the run, so its results are one short: for 3
            // minutes it reports the reminder at 60 and the action at 180, which stand for ticks
            // 61 and 181.
            QCOMPARE(tick + 1, actionTick);
            if (shown == 0 && later)
                shown = later + 1;
        } else {
            QCOMPARE(1, actionTick);
        }
        QCOMPARE(shown, reminderTick);
        QCOMPARE(power.calls, QStringList { QStringLiteral("PowerOff") });
        QVERIFY(!view.timer1);
        QVERIFY(!view.button4); // stays disabled until a cancel
    }

    void reminderStepsInOrderAndTickGoesOn()
    {
        napom = true;
        view.edit1 = QStringLiteral("2");
        countdown->Button4Click();
        view.log.clear();
        countdown->timer1Timer();
        // Timer1 has to be off before the reminder is shown. Later entries of the same tick are
        // left out of the comparison.
        QCOMPARE(view.log.mid(0, 3),
            (QStringList { QStringLiteral("headline=Выполнение задачи через: 2 минуты"), QStringLiteral("timer1=0"),
                QStringLiteral("showReminder") }));
        QCOMPARE(tm, 119); // the same tick still counts
        QVERIFY(!view.timer1);
    }

    void powerActionByIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("0 shuts down") << 0 << QStringList { QStringLiteral("PowerOff") };
        QTest::newRow("1 restarts") << 1 << QStringList { QStringLiteral("Reboot") };
        QTest::newRow("2 sleeps") << 2 << QStringList { QStringLiteral("Suspend") };
        QTest::newRow("-1, nothing selected, does nothing") << -1 << QStringList {};
        QTest::newRow("3 does nothing") << 3 << QStringList {};
    }

    // Minutes 0 makes the first tick the acting one. Timer1 goes off for indexes without a request
    // too, so -1 and 3 end the countdown silently.
    void powerActionByIndex()
    {
        QFETCH(int, index);
        QFETCH(QStringList, calls);
        view.action = index;
        view.edit1 = QStringLiteral("0");
        countdown->Button4Click();
        countdown->timer1Timer();
        QCOMPARE(power.calls, calls);
        QVERIFY(!view.timer1);
        QCOMPARE(view.status, CountdownTexts::idleStatus()); // acting writes no text
    }

    // Minus one minute starts tm at -60, already past the 0 that acts, so 200 ticks lead to -260
    // without a request. The status divides toward zero: -260 / 60 gives -4.
    void negativeMinutesCountAwayFromZero()
    {
        view.edit1 = QStringLiteral("-1");
        countdown->Button4Click();
        QCOMPARE(runTicks(200), 0);
        QCOMPARE(tm, -60 - 200);
        QCOMPARE(view.status, QStringLiteral("Выполнение через: -4 минут"));
        QVERIFY(power.calls.isEmpty());
    }

    // An empty edit1 stops the ticks but leaves tm at 299, the texts and the disabled Button4 as
    // they were, unlike a cancel, which resets the texts and enables the button.
    void emptyingTheTextStopsWithoutTouchingTexts()
    {
        view.edit1 = QStringLiteral("5");
        countdown->Button4Click();
        countdown->timer1Timer();
        const QString status = view.status;
        view.edit1.clear();
        countdown->Edit1Change();
        QVERIFY(!view.timer1);
        QVERIFY(!view.button4);
        QCOMPARE(view.status, status);
        QCOMPARE(view.trayHint, status);
        QCOMPARE(tm, 299);

        // Typing again sets tm but does not restart the ticks.
        view.edit1 = QStringLiteral("3");
        countdown->Edit1Change();
        QCOMPARE(tm, 180);
        QVERIFY(!view.timer1);
    }

    void changingTheTextWhileCountingRestartsFromIt()
    {
        view.edit1 = QStringLiteral("5");
        countdown->Button4Click();
        countdown->timer1Timer();
        view.edit1 = QStringLiteral("2");
        countdown->Edit1Change();
        QVERIFY(view.timer1);
        countdown->timer1Timer();
        QCOMPARE(tm, 119);
        QCOMPARE(view.status, QStringLiteral("Выполнение через: 1 минут"));
    }

    // With edit1 disabled, Edit1Change first takes the minutes and then adds 2 seconds: 5 * 60 + 2
    // = 302. An empty text gives no minutes, so tm goes from 40 to 42, and timer1 is stopped.
    void edit1ChangeWhenDisabledAddsTwo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("tmBefore");
        QTest::addColumn<qint32>("tmAfter");
        QTest::addColumn<bool>("timerStops");
        QTest::newRow("stored minutes in clock mode") << "5" << 0 << 302 << false;
        QTest::newRow("an empty text only adds 2") << "" << 40 << 42 << true;
    }

    void edit1ChangeWhenDisabledAddsTwo()
    {
        QFETCH(QString, text);
        QFETCH(qint32, tmBefore);
        QFETCH(qint32, tmAfter);
        QFETCH(bool, timerStops);
        view.edit1On = false;
        view.timer1 = true;
        view.edit1 = text;
        tm = tmBefore;
        countdown->Edit1Change();
        QCOMPARE(tm, tmAfter);
        QCOMPARE(view.timer1, !timerStops);
    }

    // Both the number and its seconds must fit 32 bits: 35791395 parses, but 35791395 * 60 =
    // 2147483700 is above 2147483647. A blank after the digits is refused as well. The last row
    // checks that the error leaves before the 2 seconds of a disabled edit1 are added.
    void invalidMinutesRaiseAndChangeNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("edit1On");
        QTest::newRow("letters after digits") << "12a" << true;
        QTest::newRow("pasted words") << "десять" << true;
        QTest::newRow("a trailing blank") << "5 " << true;
        QTest::newRow("beyond 32 bits") << "2147483648" << true;
        QTest::newRow("minutes whose seconds leave 32 bits") << "35791395" << true;
        QTest::newRow("negative seconds leave 32 bits") << "-35791395" << true;
        QTest::newRow("in clock mode the 2 is not added either") << "x" << false;
    }

    void invalidMinutesRaiseAndChangeNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, edit1On);
        view.edit1On = edit1On;
        view.edit1 = text;
        tm = 77;
        const QString expected = QStringLiteral("'%1' is not a valid integer value").arg(text);
        QCOMPARE(raisedMessage([&] { countdown->Edit1Change(); }), expected);
        QCOMPARE(tm, 77);

        if (!edit1On)
            return;
        view.pickerOn = true; // the second step of the start must not run either
        QCOMPARE(raisedMessage([&] { countdown->Button4Click(); }), expected);
        QCOMPARE(tm, 77);
        QVERIFY(!view.timer1);
        QVERIFY(view.button4);
    }

    // 35791394 * 60 = 2147483640 is the last whole minute below 2147483647; one more is refused in
    // the rows above. The same holds on the negative side.
    void largestMinutesThatFit()
    {
        view.edit1 = QStringLiteral("35791394");
        countdown->Button4Click();
        QCOMPARE(tm, 2147483640);
        view.edit1 = QStringLiteral("-35791394");
        countdown->Edit1Change();
        QCOMPARE(tm, -2147483640);
    }

    void startWithNeitherControlDoesNothing()
    {
        view.edit1On = false;
        countdown->Button4Click();
        QVERIFY(!view.timer1);
        QVERIFY(view.button4);
        QVERIFY(view.log.isEmpty());
    }

    void startWhileCountingRestartsFromTheFullMinutes()
    {
        view.edit1 = QStringLiteral("3");
        view.timer1 = true; // started by itself at start-up
        tm = 10;
        countdown->Button4Click();
        QCOMPARE(tm, 180);
        QVERIFY(!view.button4);
    }

    void cancelResetsTextsAndKeepsState()
    {
        view.edit1 = QStringLiteral("3");
        countdown->Button4Click();
        countdown->timer1Timer();
        // Values that would visibly change if a cancel reset them: it gives back the texts and the
        // button but leaves tm, ss and ttime for the next start.
        ss = QStringLiteral("0:02:03");
        ttime = 0.5;
        countdown->N4Click();
        QVERIFY(!view.timer1);
        QVERIFY(view.button4);
        QCOMPARE(view.status, CountdownTexts::idleStatus());
        QCOMPARE(view.trayHint, CountdownTexts::idleTrayHint());
        QCOMPARE(tm, 179);
        QCOMPARE(ss, QStringLiteral("0:02:03"));
        QCOMPARE(ttime, 0.5);
        countdown->N9Click();
        QCOMPARE(view.status, CountdownTexts::idleStatus());
    }

    // Time left is the chosen time of day minus now, wrapped into one day and cut to whole
    // seconds. 07:00:00 minus 23:00:00.400 is 7:59:59.6 and shows 7:59:59; 10:00:00 minus 10:00:01
    // is -1 second and shows 23:59:59. The duration is written with the clock's time pattern, so
    // HH pads it.
    void clockModeRemainingTime_data()
    {
        // clang-format off
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QTime>("chosen");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("status");
        QTest::newRow("07:00 chosen at 23:00 leaves 8 hours") << "H:mm:ss" << QTime(7, 0) << QTime(23, 0) << "Выполнение через: 8:00:00";
        QTest::newRow("milliseconds are dropped, not rounded up") << "H:mm:ss" << QTime(7, 0) << QTime(23, 0, 0, 400) << "Выполнение через: 7:59:59";
        QTest::newRow("a padded hour format pads the duration") << "HH:mm:ss" << QTime(0, 2, 3) << QTime(0, 0, 0) << "Выполнение через: 00:02:03";
        QTest::newRow("a passed second wraps to just under a day") << "H:mm:ss" << QTime(10, 0, 0) << QTime(10, 0, 1) << "Выполнение через: 23:59:59";
        // clang-format on
    }

    void clockModeRemainingTime()
    {
        QFETCH(QString, pattern);
        QFETCH(QTime, chosen);
        QFETCH(QTime, now);
        QFETCH(QString, status);
        make(pattern);
        view.edit1On = false;
        view.pickerOn = true;
        view.picker = chosen;
        clock.now = now;
        const qint32 tmBefore = tm = 302;
        countdown->Button4Click();
        QVERIFY(view.timer1);
        QVERIFY(!view.button4);
        countdown->timer1Timer();
        QCOMPARE(view.status, status);
        QCOMPARE(view.trayHint, status);
        QCOMPARE(ss, status.mid(QStringLiteral("Выполнение через: ").size()));
        QCOMPARE(tm, tmBefore); // clock mode never counts tm
        QVERIFY(power.calls.isEmpty());
    }

    // The chosen second lasts from 07:00:00.000 up to 07:00:01.000, so a tick at 07:00:00.7 is
    // still in time.
    void clockModeActsWithinTheChosenSecond()
    {
        view.edit1On = false;
        view.pickerOn = true;
        view.picker = QTime(7, 0, 0);
        view.action = 1;
        clock.now = QTime(6, 59, 58, 700);
        countdown->Button4Click();
        QCOMPARE(runTicks(10), 3); // 06:59:58.7, 06:59:59.7, then 07:00:00.7 acts
        QCOMPARE(power.calls, QStringList { QStringLiteral("Reboot") });
        // Written by the second tick with 0.3 s left; the acting tick adds no text, or 23:59:59
        // would stand here.
        QCOMPARE(view.status, QStringLiteral("Выполнение через: 0:00:00"));
        QVERIFY(!view.timer1);
    }

    void clockModeReminderComesTheTickAfter123Seconds_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("unpadded hour") << "H:mm:ss";
        QTest::newRow("padded hour, as Russian locales on Linux") << "HH:mm:ss";
        QTest::newRow("12-hour clock with a day period") << "h:mm:ss AP";
    }

    void clockModeReminderComesTheTickAfter123Seconds()
    {
        QFETCH(QString, pattern);
        make(pattern);
        napom = true;
        view.edit1On = false;
        view.pickerOn = true;
        view.picker = QTime(22, 0, 0);
        clock.now = QTime(21, 57, 50, 250); // 129.75 s before
        // Tick n sees 129.75 - (n - 1) seconds left. Tick 7 sees 123.75 and stores 123 whole
        // seconds, tick 8 reminds, and tick 131 falls 130 seconds after the start, at
        // 22:00:00.250, and acts.
        countdown->Button4Click();
        int reminderTick = 0;
        QCOMPARE(runTicks(200, &reminderTick), 131);
        // The tick at 123.75 s stores the value; the next one reminds.
        QCOMPARE(reminderTick, 8);
        QCOMPARE(view.remindersShown, 1);
    }

    void clockModeReminderOffWithoutNapom()
    {
        view.edit1On = false;
        view.pickerOn = true;
        view.picker = QTime(22, 0, 0);
        clock.now = QTime(21, 57, 50);
        countdown->Button4Click();
        QCOMPARE(runTicks(200), 131);
        QCOMPARE(view.remindersShown, 0);
    }

    // Two ticks of one run, the second held up: the previous one at
    // "previous", this one at "now". A second stepped over by a gap under a
    // minute still counts; a longer gap means sleep or a set clock.
    void clockModeLateTick_data()
    {
        // clang-format off
        QTest::addColumn<QTime>("chosen");
        QTest::addColumn<QTime>("previous");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("between"); // what the user did between the ticks
        QTest::addColumn<bool>("acts");
        QTest::addColumn<bool>("reminds");

        const QTime seven(7, 0, 0);
        QTest::newRow("held up 10 s across the chosen second: acts") << seven << QTime(6, 59, 55, 300) << QTime(7, 0, 5, 300) << QString() << true << false;
        QTest::newRow("the chosen second fell between two ticks a second apart: acts")
            << seven << QTime(6, 59, 59, 999) << QTime(7, 0, 1, 0) << QString() << true << false;
        // This row and the next mark the limit: 59.999 s between ticks still makes up for the
        // skipped second, exactly 60 s does not.
        QTest::newRow("a 59.999 s gap: acts") << seven << QTime(6, 59, 30) << QTime(7, 0, 29, 999) << QString() << true << false;
        QTest::newRow("a 60 s gap: waits for the next day") << seven << QTime(6, 59, 30) << QTime(7, 0, 30) << QString() << false << false;
        QTest::newRow("woken hours later: waits for the next day") << seven << QTime(6, 59, 59, 500) << QTime(9, 12, 0) << QString() << false << false;
        // One millisecond is left, which cuts to 0 whole seconds, yet the chosen second has not
        // begun.
        QTest::newRow("a gap ending 1 ms before the second: not early") << seven << QTime(6, 59, 40) << QTime(6, 59, 59, 999) << QString() << false << false;
        QTest::newRow("a second passed before the run started: waits for the next day")
            << seven << QTime(7, 0, 10) << QTime(7, 0, 20) << QString() << false << false;
        QTest::newRow("midnight chosen, ticks either side of it: acts") << QTime(0, 0, 0) << QTime(23, 59, 55) << QTime(0, 0, 5) << QString() << true << false;
        QTest::newRow("last second of the day, next tick after midnight: acts")
            << QTime(23, 59, 59) << QTime(23, 59, 58, 500) << QTime(0, 0, 0, 500) << QString() << true << false;
        QTest::newRow("across midnight, the chosen second still ahead: waits")
            << QTime(0, 0, 30) << QTime(23, 59, 50) << QTime(0, 0, 10) << QString() << false << false;
        // The previous tick belongs to the run: a start afresh after the
        // chosen second means the next day, as before.
        QTest::newRow("cancelled and started again between: waits for the next day")
            << seven << QTime(6, 59, 50) << QTime(7, 0, 20) << u"cancel, start"_s << false << false;
        QTest::newRow("started again while running: waits for the next day") << seven << QTime(6, 59, 50) << QTime(7, 0, 20) << u"start"_s << false << false;

        // The reminder's second: 123 whole seconds left.
        const QTime ten(22, 0, 0);
        // 130 s are left at the first tick and 120 s at the second, so 123 was stepped over and
        // the reminder comes at once.
        QTest::newRow("held up 10 s across the reminder's second: reminds") << ten << QTime(21, 57, 50) << QTime(21, 58, 0) << QString() << false << true;
        // 124 s are left, then 122.999, which cuts to 122: ticks 1.001 s apart can miss the 123
        // altogether.
        QTest::newRow("reminder's second between ticks a second apart: reminds")
            << ten << QTime(21, 57, 56) << QTime(21, 57, 57, 1) << QString() << false << true;
        QTest::newRow("a 60 s gap across the reminder's second: no reminder") << ten << QTime(21, 57, 30) << QTime(21, 58, 30) << QString() << false << false;
        // That tick stores 123 s: the next one reminds, as always.
        QTest::newRow("a late tick landing in the reminder's second: not yet")
            << ten << QTime(21, 57, 50) << QTime(21, 57, 56, 500) << QString() << false << false;
        QTest::newRow("reminder's second across midnight: reminds") << QTime(0, 1, 0) << QTime(23, 58, 50) << QTime(23, 59, 0) << QString() << false << true;
        // clang-format on
    }

    void clockModeLateTick()
    {
        QFETCH(QTime, chosen);
        QFETCH(QTime, previous);
        QFETCH(QTime, now);
        QFETCH(QString, between);
        QFETCH(bool, acts);
        QFETCH(bool, reminds);

        napom = true;
        view.edit1On = false;
        view.pickerOn = true;
        view.picker = chosen;
        clock.now = previous;
        countdown->Button4Click();
        countdown->timer1Timer();
        QVERIFY(power.calls.isEmpty());
        QCOMPARE(view.remindersShown, 0);

        // "cancel, start" passes both checks, "start" the second one and an empty text neither.
        // The clock still shows the previous time; a start here must forget the earlier tick, so
        // that the next one has nothing to measure a gap from.
        if (between.startsWith(u"cancel"_s))
            countdown->N4Click();
        if (between.endsWith(u"start"_s))
            countdown->Button4Click();
        clock.now = now;
        countdown->timer1Timer();
        QCOMPARE(power.calls, acts ? QStringList { u"PowerOff"_s } : QStringList());
        // Acting and reminding both turn timer1 off; waiting for the next day leaves it on.
        QCOMPARE(view.timer1, !acts && !reminds);
        QCOMPARE(view.remindersShown, reminds ? 1 : 0);
    }

    // A tick held up across the reminder's second: the reminder comes at once
    // and only once, and the action still comes within its own second.
    void clockModeLateReminderComesOnceAndTheActionFollows()
    {
        napom = true;
        view.edit1On = false;
        view.pickerOn = true;
        view.picker = QTime(22, 0, 0);
        clock.now = QTime(21, 57, 50, 250); // 129.75 s left
        countdown->Button4Click();
        countdown->timer1Timer();
        clock.now = QTime(21, 58, 0, 250); // held up across 123 s left
        // 119.75 s are left, already past the 123 that reminds, so the 10 s gap is what brings the
        // reminder.
        countdown->timer1Timer();
        QCOMPARE(view.remindersShown, 1);
        QVERIFY(!view.timer1);

        clock.advance(61000); // the reminder's auto-continue
        view.timer1 = true;
        // From 21:58:00.250 the clock is now at 21:59:02.250. Tick 59 comes 58 seconds later, at
        // 22:00:00.250. The 62 s since the last tick are too long to make up a skipped second, so
        // the action relies on a tick inside the chosen second itself.
        clock.advance(1000);
        QCOMPARE(runTicks(100), 59); // 22:00:00.250 acts
        QCOMPARE(view.remindersShown, 1);
        QCOMPARE(power.calls, QStringList { u"PowerOff"_s });
    }

    void cancelledClockRunLeavesTheReminderForTheNextStart()
    {
        napom = true;
        view.edit1On = false;
        view.pickerOn = true;
        view.picker = QTime(22, 0, 0);
        clock.now = QTime(21, 57, 57); // 123 s before
        countdown->Button4Click();
        countdown->timer1Timer();
        countdown->N4Click();
        QCOMPARE(view.remindersShown, 0);

        view.picker = QTime(8, 0, 0);
        countdown->Button4Click();
        // The 123 s stored by the cancelled run outlive N4Click, so the first tick of this run
        // reminds although 08:00:00 is about ten hours away.
        countdown->timer1Timer();
        QCOMPARE(view.remindersShown, 1);
    }
};

QTEST_GUILESS_MAIN(TestCountdown)
#include "tst_countdown.moc"
