// The windows tell the guard every start and stop of the countdown: each way a
// countdown ends lets go of the hold, the reminder's pause keeps it, and the
// power request waits for the release. The blocker records what it is asked.

// The library headers come first: the global tm declared by app/globals.h
// would hide struct tm from <locale>, which QTemporaryDir pulls in.
// clang-format off
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "app/globals.h"
#include "base/timer.h"
#include "engine/sleepguard.h"
#include "ui/unit1.h"
#include "ui/unit3.h"
#include "ui_fakes.h"
// clang-format on

using namespace Qt::StringLiterals;

namespace { } // namespace

class TestSleepHold : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_log;
    std::unique_ptr<RecordingBlocker> m_blocker;
    std::unique_ptr<SleepGuard> m_guard;
    std::unique_ptr<FakePlatform> m_fakes;
    std::unique_ptr<ProgramWindows> m_windows;

    void start(const QString &ini = {})
    {
        if (!ini.isEmpty())
            QVERIFY(writeTextFile(m_dir->filePath(u"fass.ini"_s), ini));
        m_fakes = std::make_unique<FakePlatform>(m_dir->path());
        m_fakes->platform.power = std::make_unique<RecordingPower>(m_log);
        m_windows = std::make_unique<ProgramWindows>(m_fakes->platform);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_log.clear();
        m_blocker = std::make_unique<RecordingBlocker>(m_log);
        m_blocker->answerAtOnce = false;
        m_guard = std::make_unique<SleepGuard>(*m_blocker);
        setSleepGuard(m_guard.get());
    }

    void cleanup()
    {
        m_windows.reset();
        m_fakes.reset();
        setSleepGuard(nullptr);
        m_guard.reset();
        m_blocker.reset();
        m_dir.reset();
        napom = zvuk = false;
        til = 0;
        tm = 0;
    }

    // Steps: "start <minutes>" (minutes mode, Button4), "tick" (timer1),
    // "N4", "N9", "empty" (the minutes box emptied), "continue" / "cancel"
    // (the reminder's buttons), "close" (the reminder closed from outside), "auto-continue" (61 reminder ticks),
    // "exit" (the main window closed), "session end" (the desktop's Quit), "answer" (the release's answers come).
    void everyEndLetsGo_data()
    {
        // clang-format off
        QTest::addColumn<bool>("reminder");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("log");

        const QString off = u"hold Идёт отсчёт до выключения"_s;
        const QString release = u"release"_s;
        QTest::newRow("the tray menu's cancel") << false << 0 << QStringList { u"start 5"_s, u"tick"_s, u"tick"_s, u"N4"_s } << QStringList { off, release };
        QTest::newRow("the context menu's cancel") << false << 0 << QStringList { u"start 5"_s, u"tick"_s, u"N9"_s } << QStringList { off, release };
        QTest::newRow("the minutes box emptied") << false << 0 << QStringList { u"start 5"_s, u"tick"_s, u"empty"_s } << QStringList { off, release };
        QTest::newRow("the reminder's cancel") << true << 0 << QStringList { u"start 2"_s, u"tick"_s, u"cancel"_s } << QStringList { off, release };
        QTest::newRow("the reminder's continue keeps it, a later cancel lets go")
            << true << 0 << QStringList { u"start 2"_s, u"tick"_s, u"continue"_s, u"tick"_s, u"N4"_s }
            << QStringList { off, release };
        QTest::newRow("the auto-continue keeps it")
            << true << 0 << QStringList { u"start 2"_s, u"tick"_s, u"auto-continue"_s, u"tick"_s }
            << QStringList { off };
        QTest::newRow("the reminder closed from outside: held while its auto-continue is to come")
            << true << 0 << QStringList { u"start 2"_s, u"tick"_s, u"close"_s, u"auto-continue"_s, u"tick"_s }
            << QStringList { off };
        QTest::newRow("a menu cancel under the reminder: let go with the reminder's cancel")
            << true << 0 << QStringList { u"start 2"_s, u"tick"_s, u"N4"_s, u"cancel"_s }
            << QStringList { off, release };
        QTest::newRow("sleep is requested only once the release is answered")
            << false << 2 << QStringList { u"start 0"_s, u"tick"_s }
            << QStringList { u"hold Идёт отсчёт до спящего режима"_s, release };
        QTest::newRow("restart after the release's answer, and the stop asks nothing more")
            << false << 1 << QStringList { u"start 0"_s, u"tick"_s, u"answer"_s, u"N4"_s }
            << QStringList { u"hold Идёт отсчёт до перезагрузки"_s, release, u"Reboot"_s };

        // A stop while the release is unanswered: the request is never made.
        const QString sleep = u"hold Идёт отсчёт до спящего режима"_s;
        QTest::newRow("the tray menu's cancel withdraws the waiting request")
            << false << 2 << QStringList { u"start 0"_s, u"tick"_s, u"N4"_s, u"answer"_s }
            << QStringList { sleep, release };
        QTest::newRow("closing the main window withdraws the waiting request")
            << false << 2 << QStringList { u"start 0"_s, u"tick"_s, u"exit"_s, u"answer"_s }
            << QStringList { sleep, release };
        QTest::newRow("the end of the session withdraws the waiting request")
            << false << 2 << QStringList { u"start 0"_s, u"tick"_s, u"session end"_s, u"answer"_s }
            << QStringList { sleep, release };
        // A countdown cancelled and started again from the menu while the
        // reminder stays up acts under it.
        const QStringList actsUnderTheReminder { u"start 2"_s, u"tick"_s, u"N4"_s, u"start 0"_s, u"tick"_s };
        QTest::newRow("the reminder's cancel withdraws the waiting request")
            << true << 2 << actsUnderTheReminder + QStringList { u"cancel"_s, u"answer"_s }
            << QStringList { sleep, release };
        QTest::newRow("the reminder's continue withdraws the waiting request")
            << true << 2 << actsUnderTheReminder + QStringList { u"continue"_s, u"answer"_s }
            << QStringList { sleep, release };
        // clang-format on
    }

    void everyEndLetsGo()
    {
        QFETCH(bool, reminder);
        QFETCH(int, action);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, log);

        start();
        Form1->setDateTimePicker1Enabled(false);
        Form1->setEdit1Enabled(true);
        Form1->ComboBox1->setCurrentIndex(action);
        napom = reminder;
        QCOMPARE(m_log, QStringList()); // nothing while no countdown runs
        for (const QString &step : steps) {
            if (step.startsWith(u"start "_s)) {
                Form1->Edit1->setText(step.mid(6));
                Form1->Button4Click();
            } else if (step == u"tick"_s) {
                QVERIFY(Form1->timer1->enabled());
                Form1->timer1Timer();
            } else if (step == u"N4"_s) {
                Form1->N4Click();
            } else if (step == u"N9"_s) {
                Form1->N9Click();
            } else if (step == u"empty"_s) {
                Form1->Edit1->clear();
            } else if (step == u"continue"_s) {
                Form3->Button1Click();
            } else if (step == u"cancel"_s) {
                QVERIFY(Form3->isVisible());
                Form3->Button2Click();
            } else if (step == u"close"_s) {
                Form3->close();
            } else if (step == u"auto-continue"_s) {
                for (int i = 0; i < 61; ++i)
                    Form3->Timer1Timer();
                QVERIFY(!Form3->isVisible());
            } else if (step == u"exit"_s) {
                QVERIFY(Form1->close());
            } else if (step == u"session end"_s) {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
            } else if (step == u"answer"_s) {
                QCOMPARE(m_blocker->unanswered.size(), size_t(1));
                m_blocker->unanswered.front()();
            } else {
                QFAIL(qPrintable(step));
            }
        }
        QCOMPARE(m_log, log);
    }

    // The load starts the countdown by itself: held from start-up.
    void aCountdownStartedAtStartUpHoldsIt()
    {
        start(u"[time]\r\ncherez=15\r\n[zadacha]\r\nproba=1\r\ntimer=1\r\n[komp]\r\nedit=1\r\ndatatime=0\r\n"_s);
        QVERIFY(Form1->timer1->enabled());
        QCOMPARE(m_log, QStringList { u"hold Идёт отсчёт до перезагрузки"_s });
        Form1->N9Click();
        QCOMPARE(m_log, (QStringList { u"hold Идёт отсчёт до перезагрузки"_s, u"release"_s }));
    }
};

QTEST_MAIN(TestSleepHold)
#include "tst_sleephold.moc"
