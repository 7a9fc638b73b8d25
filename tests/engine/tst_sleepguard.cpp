/*
 * Checks when a SleepGuard takes and lets go of its hold on sleep, and that a power request waits
 * until the blocker has answered the release. Some tests feed events to the guard directly; others
 * run a whole Countdown through GuardedCountdown, where timer1 changes and power requests reach
 * the guard by themselves. The recording blocker keeps hold and release texts in calls. With
 * answerAtOnce off it stores the release answers in unanswered, and the test calls them when it
 * wants them to arrive.
 */
#include "base/timefmt.h"
#include "engine/countdown.h"
#include "engine/sleepguard.h"
#include "testsupport.h"

#include <QStringList>
#include <QTest>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The main window's part: every change of timer1 is told to the guard, as
// TForm1 does it; the rest goes to the fake.
class GuardedView final : public CountdownView
{
public:
    GuardedView(FakeCountdownView &view, SleepGuard &guard)
        : m_view(view)
        , m_guard(guard)
    { }
    bool edit1Enabled() const override { return m_view.edit1Enabled(); }
    QString edit1Text() const override { return m_view.edit1Text(); }
    bool dateTimePicker1Enabled() const override { return m_view.dateTimePicker1Enabled(); }
    QTime dateTimePicker1Time() const override { return m_view.dateTimePicker1Time(); }
    int comboBox1ItemIndex() const override { return m_view.comboBox1ItemIndex(); }
    // The guard is told on every call, also when timer1 keeps its value, so a restart while
    // counting reaches it as a second "on". The action is read at this moment, and the text of the
    // hold depends on it.
    void setTimer1Enabled(bool enabled) override
    {
        m_view.setTimer1Enabled(enabled);
        m_guard.timer1Changed(enabled, m_view.action);
    }
    void setButton4Enabled(bool enabled) override { m_view.setButton4Enabled(enabled); }
    void setStatusText(const QString &text) override { m_view.setStatusText(text); }
    void setTrayHint(const QString &text) override { m_view.setTrayHint(text); }
    void setReminderHeadline(const QString &text) override { m_view.setReminderHeadline(text); }
    void showReminder() override { m_view.showReminder(); }

private:
    FakeCountdownView &m_view;
    SleepGuard &m_guard;
};

// A countdown whose main window reports to a guard over a recording blocker.
struct GuardedCountdown
{
    // Members are built in this order and destroyed in reverse: the guard needs the blocker,
    // guarded needs view and guard, and countdown needs what stands above it. At the end the
    // guard's release still finds a living blocker.
    RecordingBlocker blocker;
    SleepGuard guard { blocker };
    FakeCountdownView view;
    GuardedView guarded { view, guard };
    FakeClock clock;
    RecordingPower power;
    PatternTimeFormat format { u"H:mm:ss"_s };
    qint32 tm = 0;
    QString ss;
    double ttime = 0;
    bool napom = false;
    // The last argument makes the countdown's power request wait for this guard's release.
    Countdown countdown { guarded, CountdownGlobals { tm, ss, ttime, napom }, clock, format, power, guard };
};

} // namespace

class TestSleepGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is a run of events as the windows and the countdown report them:
    // "timer1 on <action>", "timer1 off", "reminder on", "reminder off",
    // "action" (a power request, recorded as "request"), "exit".
    void holdsWhileTheCountdownRuns_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("calls");

        const QString off = u"hold Идёт отсчёт до выключения"_s;
        const QString reboot = u"hold Идёт отсчёт до перезагрузки"_s;
        const QString sleep = u"hold Идёт отсчёт до спящего режима"_s;
        const QString release = u"release"_s;
        const QString request = u"request"_s;

        // With no hold there is nothing to release, so the request runs at once.
        QTest::newRow("nothing is held while no countdown runs")
            << QStringList { u"timer1 off"_s, u"reminder off"_s, u"action"_s, u"exit"_s } << QStringList { request };
        QTest::newRow("a start holds once, a restart while counting asks nothing, a stop lets go")
            << QStringList { u"timer1 on 0"_s, u"timer1 on 0"_s, u"timer1 off"_s, u"timer1 off"_s }
            << QStringList { off, release };
        // Timer1 goes off while the reminder is up, so the hold stays: either of the two is enough
        // to keep it.
        QTest::newRow("the reminder's pause and its continue keep the one hold")
            << QStringList { u"timer1 on 0"_s, u"reminder on"_s, u"timer1 off"_s, u"timer1 on 0"_s, u"reminder off"_s }
            << QStringList { off };
        QTest::newRow("the reminder's cancel lets go") << QStringList { u"timer1 on 0"_s, u"reminder on"_s,
            u"timer1 off"_s, u"reminder off"_s } << QStringList { off, release };
        QTest::newRow("a menu cancel under the reminder holds on until the reminder goes")
            << QStringList { u"timer1 on 0"_s, u"reminder on"_s, u"timer1 off"_s, u"timer1 off"_s, u"reminder off"_s }
            << QStringList { off, release };
        QTest::newRow("the power request comes after the release, and the stop after it asks nothing")
            << QStringList { u"timer1 on 1"_s, u"action"_s, u"timer1 off"_s }
            << QStringList { reboot, release, request };
        // Timer1 going on while the reminder is still up belongs to the countdown that has already
        // made its request. The row below is different: there timer1 goes on after a stop with no
        // reminder open, so a new hold is taken.
        QTest::newRow("after the request, the same countdown is not held again") << QStringList { u"timer1 on 2"_s,
            u"reminder on"_s, u"action"_s, u"timer1 off"_s, u"timer1 on 2"_s, u"reminder off"_s,
            u"timer1 off"_s } << QStringList { sleep, release, request };
        QTest::newRow("a countdown after a stop holds again, for its own action") << QStringList {
            u"timer1 on 0"_s, u"timer1 off"_s, u"timer1 on 2"_s, u"action"_s, u"timer1 off"_s, u"timer1 on 1"_s
        } << QStringList { off, release, sleep, release, request, reboot };
        QTest::newRow("exit lets go") << QStringList { u"timer1 on 0"_s, u"exit"_s, u"timer1 off"_s } << QStringList { off, release };
        // clang-format on
    }

    void holdsWhileTheCountdownRuns()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, calls);

        RecordingBlocker blocker;
        SleepGuard guard(blocker);
        for (const QString &event : events) {
            // The prefix is 10 characters long, so "timer1 on 2" leaves "2" for the action.
            if (event.startsWith(u"timer1 on "_s))
                guard.timer1Changed(true, event.mid(10).toInt());
            else if (event == u"timer1 off"_s)
                guard.timer1Changed(false, 0);
            else if (event == u"reminder on"_s)
                guard.reminderChanged(true);
            else if (event == u"reminder off"_s)
                guard.reminderChanged(false);
            else if (event == u"action"_s)
                guard.releaseThen([&blocker] { blocker.calls << u"request"_s; });
            else if (event == u"exit"_s)
                guard.release();
            else
                QFAIL(qPrintable(event));
        }
        QCOMPARE(blocker.calls, calls);
    }

    void theRequestWaitsForTheReleasesAnswer()
    {
        RecordingBlocker blocker;
        blocker.answerAtOnce = false;
        SleepGuard guard(blocker);
        guard.timer1Changed(true, 0);
        bool requested = false;
        guard.releaseThen([&requested] { requested = true; });
        // Stands for the acting tick turning timer1 off after it asked for the request; this stop
        // must not withdraw it, though a later cancel does.
        guard.timer1Changed(false, 0);
        QVERIFY(!requested);
        QCOMPARE(blocker.unanswered.size(), size_t(1));
        blocker.unanswered.front()();
        QVERIFY(requested);
        QCOMPARE(blocker.calls, (QStringList { u"hold Идёт отсчёт до выключения"_s, u"release"_s }));
    }

    // The reminder is the countdown's pause: timer1 stops under it, and the
    // hold must not be let go and taken again around it.
    void theCountdownsReminderKeepsTheHold()
    {
        // GuardedView tells the guard of timer1 alone, so word of the reminder reaches it from the
        // countdown. That has to come before timer1 goes off, or a release would follow the hold
        // here.
        GuardedCountdown c;
        c.napom = true;
        c.view.edit1 = u"2"_s;
        c.countdown.Button4Click();
        c.countdown.timer1Timer();
        QCOMPARE(c.view.remindersShown, 1);
        QVERIFY(!c.view.timer1);
        QCOMPARE(c.blocker.calls, QStringList { u"hold Идёт отсчёт до выключения"_s });
    }

    void theCountdownsActionWaitsForTheRelease_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("hold");
        QTest::newRow("shut down") << 0 << u"PowerOff"_s << u"hold Идёт отсчёт до выключения"_s;
        QTest::newRow("restart") << 1 << u"Reboot"_s << u"hold Идёт отсчёт до перезагрузки"_s;
        QTest::newRow("sleep") << 2 << u"Suspend"_s << u"hold Идёт отсчёт до спящего режима"_s;
    }

    void theCountdownsActionWaitsForTheRelease()
    {
        QFETCH(int, action);
        QFETCH(QString, request);
        QFETCH(QString, hold);
        GuardedCountdown c;
        c.blocker.answerAtOnce = false;
        c.view.action = action;
        // Minutes 0 lets the first tick act, so the hold taken by the start is released at that
        // tick.
        c.view.edit1 = u"0"_s;
        c.countdown.Button4Click();
        c.countdown.timer1Timer();
        // The tick is over and timer1 is off; the request waits for the answer.
        QVERIFY(!c.view.timer1);
        QCOMPARE(c.power.calls, QStringList());
        QCOMPARE(c.blocker.calls, (QStringList { hold, u"release"_s }));
        QCOMPARE(c.blocker.unanswered.size(), size_t(1));
        c.blocker.unanswered.front()();
        QCOMPARE(c.power.calls, QStringList { request });
    }

    // Steps on a countdown whose releases wait for the test's answer: "start
    // <minutes>" (Button4), "tick", "N4", "N9", "continue" (timer1 on again,
    // as the reminder's continue does it), "exit", "answer <n>" (the n-th
    // release is answered). The column is every power request made.
    void aStopWithdrawsTheWaitingRequest_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("requests");

        // Leaves one request waiting: the tick has asked for the release, but no answer has come.
        // The steps added after it decide what becomes of the request.
        const QStringList acts { u"start 0"_s, u"tick"_s };
        QTest::newRow("the tray menu's cancel") << acts + QStringList { u"N4"_s, u"answer 1"_s } << QStringList();
        QTest::newRow("the context menu's cancel") << acts + QStringList { u"N9"_s, u"answer 1"_s } << QStringList();
        QTest::newRow("a new start, as after a countdown the load started, whose Button4 stays enabled")
            << acts + QStringList { u"start 5"_s, u"answer 1"_s } << QStringList();
        QTest::newRow("the count going on again") << acts + QStringList { u"continue"_s, u"answer 1"_s } << QStringList();
        QTest::newRow("the exit") << acts + QStringList { u"exit"_s, u"answer 1"_s } << QStringList();
        QTest::newRow("answered first, the request goes once, and a cancel after it changes nothing")
            << acts + QStringList { u"answer 1"_s, u"N4"_s } << QStringList { u"Suspend"_s };
        // Two acting countdowns give two releases: answer 1 belongs to the cancelled one, answer 2
        // to the one still waiting. With 2 then 1, the request is made at the first of these and
        // not repeated at the other.
        const QStringList cancelledAndActsAgain = acts + QStringList { u"N4"_s } + acts;
        QTest::newRow("a cancelled countdown's late answer does not make the next one's request early")
            << cancelledAndActsAgain + QStringList { u"answer 1"_s } << QStringList();
        QTest::newRow("the next countdown's own answer makes its request, once")
            << cancelledAndActsAgain + QStringList { u"answer 2"_s, u"answer 1"_s } << QStringList { u"Suspend"_s };
        // clang-format on
    }

    void aStopWithdrawsTheWaitingRequest()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, requests);

        GuardedCountdown c;
        c.blocker.answerAtOnce = false;
        c.view.action = 2;
        for (const QString &step : steps) {
            if (step.startsWith(u"start "_s)) {
                c.view.edit1 = step.mid(6);
                c.countdown.Button4Click();
            } else if (step == u"tick"_s) {
                // A real timer would not tick while off, so a row that gets here with timer1 off
                // is itself wrong.
                QVERIFY(c.view.timer1);
                c.countdown.timer1Timer();
            } else if (step == u"N4"_s) {
                c.countdown.N4Click();
            } else if (step == u"N9"_s) {
                c.countdown.N9Click();
            } else if (step == u"continue"_s) {
                // Goes through guarded, not c.view, because the guard has to hear of it.
                c.guarded.setTimer1Enabled(true);
            } else if (step == u"exit"_s) {
                c.guard.release();
            } else if (step.startsWith(u"answer "_s)) {
                // n counts from 1, and text that is no number becomes 0, which the check below
                // refuses. An answered callback stays in the list, so the numbers of the others do
                // not move.
                const size_t n = step.mid(7).toUInt();
                QVERIFY(n >= 1 && n <= c.blocker.unanswered.size());
                c.blocker.unanswered[n - 1]();
            } else {
                QFAIL(qPrintable(step));
            }
        }
        // The complete list is compared, so a request made twice would fail too.
        QCOMPARE(c.power.calls, requests);
    }

    // The blocker may outlive the guard (its answers come from the bus).
    void anAnswerAfterTheGuardIsGoneMakesNothing()
    {
        RecordingBlocker blocker;
        blocker.answerAtOnce = false;
        // Declared outside the guard's scope: the callback writes to it by reference and could
        // still be called after the guard is gone.
        bool requested = false;
        {
            SleepGuard guard(blocker);
            guard.timer1Changed(true, 0);
            guard.releaseThen([&requested] { requested = true; });
        }
        // One release in all: the guard's end adds no second one while the first is unanswered.
        QCOMPARE(blocker.unanswered.size(), size_t(1));
        blocker.unanswered.front()();
        QVERIFY(!requested);
    }

    void theGuardLetsGoWhenItEnds()
    {
        RecordingBlocker blocker;
        {
            // The destructor is what lets go here; no stop or release call comes before it.
            SleepGuard guard(blocker);
            guard.timer1Changed(true, 0);
        }
        QCOMPARE(blocker.calls, (QStringList { u"hold Идёт отсчёт до выключения"_s, u"release"_s }));
    }
};

QTEST_GUILESS_MAIN(TestSleepGuard)
#include "tst_sleepguard.moc"
