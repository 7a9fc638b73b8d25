// The reminder window with the real main window and countdown behind it: its
// count, the auto-continue, both buttons, the showing without its sound file,
// and its opacity. Ticks are driven by calling the handlers.

// The library headers come first: the global tm declared by app/globals.h
// would hide struct tm from <locale>, which QTemporaryDir pulls in.
// clang-format off
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "app/globals.h"
#include "base/apperror.h"
#include "base/timer.h"
#include "engine/countdown.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui_fakes.h"
#include "../platform/sound/fifowatchdog.h"
// clang-format on

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

bool mainWindowIdle()
{
    return Form1->Label1->text() == CountdownTexts::idleStatus()
        && Form1->TrayIcon1->toolTip() == CountdownTexts::idleTrayHint() && Form1->Button4->isEnabled();
}

// What the program looks like at the moment of a call: the order of a
// handler's steps shows in what each later step finds done.
QString world()
{
    if (!Form1 || !Form3)
        return u"windows not yet created"_s;
    return u"timer1=%1 Timer1=%2 shown=%3 idle=%4"_s.arg(int(Form1->timer1->enabled()))
        .arg(int(Form3->Timer1->enabled()))
        .arg(int(Form3->isVisible()))
        .arg(int(mainWindowIdle()));
}

// The player as the window relies on it, recording each call with the world
// it found. A play or stop on a closed player raises through the interface's
// own check, before anything is recorded.
class SnapshotPlayer final : public SoundPlayer
{
public:
    QStringList log;
    QString openError; // open() raises it when set

    void setFileName(const QString &fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    void open() override
    {
        log << u"open | "_s + world();
        m_open = false; // an open device is closed first
        if (!openError.isEmpty())
            throw AppError(openError);
        m_open = true;
    }
    void close() override
    {
        log << u"close | "_s + world();
        m_open = false;
    }
    bool isOpen() const override { return m_open; }

private:
    void playOpen() override { log << u"play | "_s + world(); }
    void stopOpen() override { log << u"stop | "_s + world(); }
    QString m_fileName;
    bool m_open = false;
};

class SnapshotMessages final : public MessageBoxes
{
public:
    QStringList log;
    // Runs while the box is up, as the user leaves it there: a modal box's
    // event loop goes on delivering timer ticks.
    std::function<void()> whileShown;
    void showError(const QString &message) override
    {
        log << message + u" | "_s + world();
        if (whileShown && !m_shown) {
            m_shown = true;
            whileShown();
            m_shown = false;
        }
    }
    void showMessage(const QString &text) override { log << text; }

private:
    bool m_shown = false;
};

// Runs a step when the watched window gets a close request, before it hides.
class AtClose final : public QObject
{
public:
    std::function<void()> step;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close && step)
            step();
        return false;
    }
};

QString tickText(int n)
{
    return u"Автопродолжение через: %1 сек"_s.arg(n);
}

} // namespace

class TestUnit3 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layoutAsWritten();
    void formCreateNamesTheFileAndOpensNothing_data();
    void formCreateNamesTheFileAndOpensNothing();
    void showingOpensAndPlaysOnlyWithZvuk_data();
    void showingOpensAndPlaysOnlyWithZvuk();
    void countsDownThenContinuesAtThe61stTick();
    void buttonsEndTheShowingInTheirOrder_data();
    void buttonsEndTheShowingInTheirOrder();
    void cancelClosesBetweenTheStatusAndTheStartButton_data();
    void cancelClosesBetweenTheStatusAndTheStartButton();
    void showingWhileShownOnlyBringsToFront();
    void secondShowingStartsWithThePreviousText_data();
    void secondShowingStartsWithThePreviousText();
    void closeFromOutsideOnlyHides();
    void withoutTheSoundTheShowingCountsAndEnds_data();
    void withoutTheSoundTheShowingCountsAndEnds();
    void errorBoxLeftOpenDoesNotHoldTheCountdown();
    void signalThatIsAFifoIsNotWaitedOn();
    void eachShowingReportsItsOwnOpenError();
    void opacityFromTheSliderAtEachShowing_data();
    void opacityFromTheSliderAtEachShowing();
    void countdownPausesAndResumesAroundTheReminder_data();
    void countdownPausesAndResumesAroundTheReminder();

private:
    // Minutes "2" with the reminder on, started: the first tick brings the
    // reminder up, as the countdown does it.
    void bringReminderUp();
    void ticks(int n);
    // One second of the program's timers: each that is on ticks, through its
    // handler's error dispatch, as the real ones would.
    void secondPasses();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePlatform> m_fakes;
    std::unique_ptr<ProgramWindows> m_windows;
    SnapshotPlayer *m_player = nullptr;
    SnapshotMessages *m_messages = nullptr;
};

void TestUnit3::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fakes = std::make_unique<FakePlatform>(m_dir->path());
    auto player = std::make_unique<SnapshotPlayer>();
    m_player = player.get();
    m_fakes->platform.soundPlayer = std::move(player);
    auto messages = std::make_unique<SnapshotMessages>();
    m_messages = messages.get();
    m_fakes->platform.messages = std::move(messages);
    til = 0;
    tm = 0;
    m_windows = std::make_unique<ProgramWindows>(m_fakes->platform);

    // Minutes mode, reminder and sound on, whatever the (absent) file said.
    Form1->setDateTimePicker1Enabled(false);
    Form1->setEdit1Enabled(true);
    Form1->setTimer2Enabled(false);
    napom = true;
    zvuk = true;
}

void TestUnit3::cleanup()
{
    m_windows.reset();
    m_fakes.reset();
    m_dir.reset();
    napom = zvuk = false;
    til = 0;
    tm = 0;
}

void TestUnit3::bringReminderUp()
{
    Form1->Edit1->setText(u"2"_s);
    Form1->Button4Click();
    QVERIFY(Form1->timer1->enabled());
    Form1->timer1Timer();
    QVERIFY(Form3->isVisible());
}

void TestUnit3::ticks(int n)
{
    for (int i = 0; i < n; ++i)
        Form3->Timer1Timer();
}

void TestUnit3::secondPasses()
{
    // A timer switched on during this second first ticks in the next.
    const bool countdownOn = Form1->timer1->enabled();
    if (Form3->Timer1->enabled())
        Q_EMIT Form3->Timer1->timeout();
    if (countdownOn && Form1->timer1->enabled())
        Q_EMIT Form1->timer1->timeout();
}

void TestUnit3::layoutAsWritten()
{
    QCOMPARE(Form3->windowTitle(), u"Напоминание"_s);
    QCOMPARE(Form3->size(), QSize(216, 154));
    QCOMPARE(Form3->minimumSize(), Form3->maximumSize());
    // A title bar with no buttons and no system menu: the buttons are the way out.
    const Qt::WindowFlags flags = Form3->windowFlags();
    QCOMPARE(Form3->windowType(), Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    for (const Qt::WindowType hint : { Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
             Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint })
        QVERIFY(!flags.testFlag(hint));
    QCOMPARE(Form3->windowModality(), Qt::NonModal);
    QCOMPARE(Form3->alphaBlendValue(), 200);

    QCOMPARE(Form3->Label1->text(), u"Выполнение задачи через: 2 минуты "_s);
    QVERIFY(Form3->Label1->font().underline());
    QCOMPARE(Form3->Label2->text(), u"State"_s);
    QVERIFY(Form3->Label2->font().bold());
    for (const QLabel *label : { Form3->Label1, Form3->Label2 })
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
    QCOMPARE(Form3->GroupBox1->title(), u"Выполнение: "_s);
    QCOMPARE(Form3->Button1->text(), u"Продолжить"_s);
    QCOMPARE(Form3->Button2->text(), u"Отменить"_s);
    for (const QPushButton *button : { Form3->Button1, Form3->Button2 })
        QVERIFY(!button->isDefault() && !button->autoDefault());
    QVERIFY(!Form3->isVisible());
    QVERIFY(!Form3->Timer1->enabled());

    bringReminderUp();
    for (const QPushButton *button : { Form3->Button1, Form3->Button2 }) {
        // Whatever face stands in for Tahoma, the caption is not cut off and
        // the button stays inside its group, once the window is shown.
        QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 14);
        QVERIFY(Form3->GroupBox1->rect().contains(button->geometry()));
    }
    // The count's line grows with its text rather than cutting it off.
    ticks(1);
    QVERIFY(Form3->Label2->width() >= Form3->Label2->sizeHint().width());
}

void TestUnit3::formCreateNamesTheFileAndOpensNothing_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("program folder") << u"/opt/noktavel/noktavel"_s << u"/opt/noktavel/ba.mp3"_s;
    // The root keeps its separator, so two follow each other; the path still works.
    QTest::newRow("root folder") << u"/noktavel"_s << u"//ba.mp3"_s;
}

void TestUnit3::formCreateNamesTheFileAndOpensNothing()
{
    QFETCH(QString, executable);
    QFETCH(QString, fileName);
    m_fakes->platform.executablePath = executable;
    Form3->FormCreate();
    QCOMPARE(m_player->fileName(), fileName);
    QCOMPARE(m_player->log, QStringList());
}

void TestUnit3::showingOpensAndPlaysOnlyWithZvuk_data()
{
    // clang-format off
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("sound on") << true << QStringList { u"open | timer1=0 Timer1=0 shown=0 idle=0"_s, u"play | timer1=0 Timer1=1 shown=0 idle=0"_s };
    QTest::newRow("sound off: opened all the same") << false << QStringList { u"open | timer1=0 Timer1=0 shown=0 idle=0"_s };
    // clang-format on
}

void TestUnit3::showingOpensAndPlaysOnlyWithZvuk()
{
    QFETCH(bool, sound);
    QFETCH(QStringList, calls);
    zvuk = sound;
    til = 5;
    bringReminderUp();
    QCOMPARE(m_player->log, calls);
    QCOMPARE(til, 60);
    QVERIFY(Form3->Timer1->enabled());
    QCOMPARE(m_messages->log, QStringList());
}

void TestUnit3::countsDownThenContinuesAtThe61stTick()
{
    bringReminderUp();
    m_player->log.clear();
    // Until the first tick the line keeps the layout's text.
    QCOMPARE(Form3->Label2->text(), u"State"_s);
    for (int n = 59; n >= 0; --n) {
        Form3->Timer1Timer();
        QCOMPARE(Form3->Label2->text(), tickText(n));
        QCOMPARE(til, n);
    }
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form1->timer1->enabled());
    QCOMPARE(m_player->log, QStringList());

    Form3->Timer1Timer(); // the 61st
    QCOMPARE(m_player->log,
        (QStringList { u"stop | timer1=1 Timer1=0 shown=1 idle=0"_s, u"close | timer1=1 Timer1=0 shown=1 idle=0"_s }));
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->timer1->enabled());
    QCOMPARE(Form3->Label2->text(), tickText(0));
    QCOMPARE(m_messages->log, QStringList());
}

void TestUnit3::buttonsEndTheShowingInTheirOrder_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("countdownOn");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("playerOpen");

    // "Продолжить" leaves the player open for the next showing to reopen.
    const QStringList continued { u"stop | timer1=1 Timer1=0 shown=1 idle=0"_s };
    QTest::newRow("Продолжить at once") << 1 << 0 << continued << true << false << true;
    QTest::newRow("Продолжить at the last second") << 1 << 60 << continued << true << false << true;
    // "Отменить" has reset the main window and hidden itself before the player stops.
    const QStringList cancelled { u"stop | timer1=0 Timer1=0 shown=0 idle=1"_s,
        u"close | timer1=0 Timer1=0 shown=0 idle=1"_s };
    QTest::newRow("Отменить at once") << 2 << 0 << cancelled << false << true << false;
    QTest::newRow("Отменить after half a minute") << 2 << 30 << cancelled << false << true << false;
}

void TestUnit3::buttonsEndTheShowingInTheirOrder()
{
    QFETCH(int, button);
    QFETCH(int, ticksBefore);
    QFETCH(QStringList, calls);
    QFETCH(bool, countdownOn);
    QFETCH(bool, idle);
    QFETCH(bool, playerOpen);

    bringReminderUp();
    ticks(ticksBefore);
    const QString busyStatus = Form1->Label1->text();
    m_player->log.clear();

    (button == 1 ? Form3->Button1 : Form3->Button2)->click();

    QCOMPARE(m_player->log, calls);
    QVERIFY(!Form3->isVisible());
    QVERIFY(!Form3->Timer1->enabled());
    QCOMPARE(Form1->timer1->enabled(), countdownOn);
    QCOMPARE(mainWindowIdle(), idle);
    if (!idle)
        QCOMPARE(Form1->Label1->text(), busyStatus);
    QCOMPARE(m_player->isOpen(), playerOpen);
    QCOMPARE(tm, 119); // neither button touches the remaining time
    QCOMPARE(m_messages->log, QStringList());
}

void TestUnit3::cancelClosesBetweenTheStatusAndTheStartButton_data()
{
    QTest::addColumn<bool>("restartedMeanwhile");
    QTest::newRow("as shown") << false;
    // A menu's cancel and a new start under the reminder: its cancel still ends it all.
    QTest::newRow("after a menu's cancel and a new start") << true;
}

void TestUnit3::cancelClosesBetweenTheStatusAndTheStartButton()
{
    QFETCH(bool, restartedMeanwhile);
    bringReminderUp();
    ticks(3);
    if (restartedMeanwhile) {
        Form1->N4Click();
        Form1->Button4Click();
        QVERIFY(Form1->timer1->enabled());
    }
    QVERIFY(!Form1->Button4->isEnabled());
    const QString hintBefore = Form1->TrayIcon1->toolTip();
    QString atClose;
    AtClose filter;
    filter.step = [&] {
        atClose
            = u"timer1=%1 Timer1=%2 idle status=%3 Button4=%4 hint as before=%5"_s.arg(int(Form1->timer1->enabled()))
                  .arg(int(Form3->Timer1->enabled()))
                  .arg(int(Form1->Label1->text() == CountdownTexts::idleStatus()))
                  .arg(int(Form1->Button4->isEnabled()))
                  .arg(int(Form1->TrayIcon1->toolTip() == hintBefore));
    };
    Form3->installEventFilter(&filter);

    Form3->Button2->click();

    QCOMPARE(atClose, u"timer1=0 Timer1=0 idle status=1 Button4=0 hint as before=1"_s);
    QVERIFY(mainWindowIdle());
    QVERIFY(!Form1->timer1->enabled());
    QVERIFY(!Form3->isVisible());
    QCOMPARE(m_messages->log, QStringList());
}

void TestUnit3::showingWhileShownOnlyBringsToFront()
{
    bringReminderUp();
    ticks(5);
    Form3->Show();
    QCOMPARE(m_player->log.size(), 2); // open and play, once
    QCOMPARE(til, 55);
    QCOMPARE(Form3->Label2->text(), tickText(55));
}

void TestUnit3::secondShowingStartsWithThePreviousText_data()
{
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<int>("button"); // 0: left alone until the auto-continue
    QTest::addColumn<QString>("textAtSecondShowing");
    QTest::newRow("after the auto-continue") << 61 << 0 << tickText(0);
    QTest::newRow("after Продолжить") << 3 << 1 << tickText(57);
    QTest::newRow("after Отменить before the first tick") << 0 << 2 << u"State"_s;
}

void TestUnit3::secondShowingStartsWithThePreviousText()
{
    QFETCH(int, ticksBefore);
    QFETCH(int, button);
    QFETCH(QString, textAtSecondShowing);

    bringReminderUp();
    ticks(ticksBefore);
    if (button == 1)
        Form3->Button1->click();
    else if (button == 2)
        Form3->Button2->click();
    QVERIFY(!Form3->isVisible());

    m_player->log.clear();
    Form3->Show();
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->Label2->text(), textAtSecondShowing);
    // Opened again by name, whether or not the last showing left it open.
    QCOMPARE(m_player->log.size(), 2);
    QVERIFY(m_player->log.at(0).startsWith(u"open"_s));
    QCOMPARE(m_messages->log, QStringList());
    QCOMPARE(til, 60);
    ticks(1);
    QCOMPARE(Form3->Label2->text(), tickText(59));
}

void TestUnit3::closeFromOutsideOnlyHides()
{
    bringReminderUp();
    ticks(10);
    m_player->log.clear();
    QVERIFY(Form3->close());
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form3->Timer1->enabled());
    QCOMPARE(m_player->log, QStringList()); // the sound plays on

    ticks(50);
    QVERIFY(!Form1->timer1->enabled());
    ticks(1);
    QVERIFY(Form1->timer1->enabled());
    QCOMPARE(m_player->log,
        (QStringList { u"stop | timer1=1 Timer1=0 shown=0 idle=0"_s, u"close | timer1=1 Timer1=0 shown=0 idle=0"_s }));
}

void TestUnit3::withoutTheSoundTheShowingCountsAndEnds_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<int>("button"); // 0: left alone until the auto-continue
    QTest::addColumn<bool>("countdownOn");
    QTest::addColumn<bool>("idle");
    QTest::newRow("left alone: continues by itself") << true << 0 << true << false;
    QTest::newRow("left alone, sound off: the same") << false << 0 << true << false;
    QTest::newRow("Продолжить") << true << 1 << true << false;
    QTest::newRow("Отменить") << true << 2 << false << true;
}

void TestUnit3::withoutTheSoundTheShowingCountsAndEnds()
{
    QFETCH(bool, sound);
    QFETCH(int, button);
    QFETCH(bool, countdownOn);
    QFETCH(bool, idle);

    zvuk = sound;
    m_player->openError = u"No such file or directory"_s;
    til = 7;
    Form2->setTrackBar1Position(90);
    Form3->setAlphaBlendValue(123);
    bringReminderUp();

    // The box comes once the countdown's tick is over, over the shown window
    // whose count already runs.
    QTRY_COMPARE(m_messages->log, QStringList { u"No such file or directory | timer1=0 Timer1=1 shown=1 idle=0"_s });
    QCOMPARE(til, 60);
    QCOMPARE(Form3->alphaBlendValue(), 90);
    QCOMPARE(m_player->log.size(), 1); // the open; nothing to play

    if (button == 0) {
        ticks(60);
        QCOMPARE(Form3->Label2->text(), tickText(0));
        QVERIFY(Form3->isVisible());
        ticks(1);
    } else {
        ticks(10);
        (button == 1 ? Form3->Button1 : Form3->Button2)->click();
    }
    QVERIFY(!Form3->isVisible());
    QVERIFY(!Form3->Timer1->enabled());
    QCOMPARE(Form1->timer1->enabled(), countdownOn);
    QCOMPARE(mainWindowIdle(), idle);
    // The device never opened is neither stopped nor closed: no further box.
    QCOMPARE(m_player->log.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->log.size(), 1);
}

void TestUnit3::errorBoxLeftOpenDoesNotHoldTheCountdown()
{
    m_player->openError = u"No such file or directory"_s;
    qint32 tmAtTheBox = -1;
    int seconds = 0;
    // Nobody answers the box; the minutes run out behind it.
    m_messages->whileShown = [&] {
        tmAtTheBox = tm;
        for (; seconds < 300 && m_fakes->power->calls.isEmpty(); ++seconds)
            secondPasses();
    };
    bringReminderUp();
    QTRY_VERIFY(!m_fakes->power->calls.isEmpty());

    QCOMPARE(tmAtTheBox, 119); // the tick that showed the reminder had ended
    QCOMPARE(m_fakes->power->calls, QStringList { u"PowerOff"_s });
    // 61 seconds of reminder, the 119 left, then the acting tick.
    QCOMPARE(seconds, 61 + 119 + 1);
    QVERIFY(!Form3->isVisible());
    QCOMPARE(m_messages->log.size(), 1);
}

void TestUnit3::signalThatIsAFifoIsNotWaitedOn()
{
    // The program's own player, from its module beside the test, over a FIFO
    // where the program folder's ba.mp3 should be.
    QLibrary module(QCoreApplication::applicationDirPath() + u"/noktavel-sound"_s);
    using Entry = SoundPlayer *();
    auto *create = reinterpret_cast<Entry *>(module.resolve("noktavel_new_sound_player"));
    if (!create)
        QSKIP("No sound module beside the test");
    const QString signal = m_dir->filePath(u"ba.mp3"_s);
    QVERIFY(::mkfifo(QFile::encodeName(signal).constData(), 0600) == 0);
    const SoundTest::FifoWatchdog watchdog(signal);
    m_fakes->platform.soundPlayer.reset(create());
    m_player = nullptr;
    // The player goes while the watchdog still lets a waiting open go.
    const auto dropPlayer = qScopeGuard([this] { m_fakes->platform.soundPlayer = std::make_unique<SnapshotPlayer>(); });
    Form3->FormCreate();
    QCOMPARE(platform().soundPlayer->fileName(), signal);

    QElapsedTimer clock;
    clock.start();
    bringReminderUp();
    const qint64 ms = clock.elapsed();
    QVERIFY2(ms < SoundTest::atOnceMs, qPrintable(u"the showing waited %1 ms"_s.arg(ms)));
    QTRY_COMPARE(m_messages->log, QStringList { u"No such file or directory | timer1=0 Timer1=1 shown=1 idle=0"_s });
    QVERIFY(!platform().soundPlayer->isOpen());

    // The count runs and the countdown goes on, with no further box.
    ticks(61);
    QVERIFY(Form1->timer1->enabled());
    QVERIFY(!Form3->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->log.size(), 1);
}

void TestUnit3::eachShowingReportsItsOwnOpenError()
{
    m_player->openError = u"No such file or directory"_s;
    for (int showing = 1; showing <= 2; ++showing) {
        m_player->log.clear();
        Form3->Show();
        QTRY_COMPARE(m_messages->log.size(), showing);
        Form3->Button1->click();
        QVERIFY(!Form3->isVisible());
        QCOMPARE(m_player->log.size(), 1);
    }

    // The file is back: the next showing plays it, and stops it again.
    m_player->openError.clear();
    m_player->log.clear();
    Form3->Show();
    Form3->Button1->click();
    QCOMPARE(m_player->log.size(), 3);
    QVERIFY(m_player->log.at(1).startsWith(u"play"_s));
    QVERIFY(m_player->log.at(2).startsWith(u"stop"_s));
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->log.size(), 2);
}

void TestUnit3::opacityFromTheSliderAtEachShowing_data()
{
    QTest::addColumn<int>("slider"); // -1: no settings window
    QTest::addColumn<int>("opacity");
    QTest::newRow("opaque") << 255 << 255;
    QTest::newRow("halfway") << 128 << 128;
    // No lower bound: the window counts on, invisible.
    QTest::newRow("zero applied unchanged") << 0 << 0;
    QTest::newRow("no settings window: unchanged") << -1 << 33;
}

void TestUnit3::opacityFromTheSliderAtEachShowing()
{
    QFETCH(int, slider);
    QFETCH(int, opacity);

    std::unique_ptr<TForm2> detached;
    if (slider >= 0) {
        Form2->setTrackBar1Position(slider);
    } else {
        detached.reset(Form2);
        Form2 = nullptr;
    }
    // Whatever was set since, the showing takes the slider's position.
    Form3->setAlphaBlendValue(33);
    bringReminderUp();
    QCOMPARE(Form3->alphaBlendValue(), opacity);
    QCOMPARE(qRound(Form3->windowOpacity() * 255), opacity);

    // A showing with opacity 0 still runs its count and its auto-continue.
    ticks(61);
    QVERIFY(Form1->timer1->enabled());
    QVERIFY(!Form3->isVisible());
    if (detached)
        Form2 = detached.release();
}

void TestUnit3::countdownPausesAndResumesAroundTheReminder_data()
{
    QTest::addColumn<QString>("menuCancel"); // N4, N9 or empty
    QTest::addColumn<QString>("statusAfter");
    QTest::newRow("left alone") << QString() << u"Выполнение через: 1 минут"_s;
    // A menu's cancel does not close the reminder, whose auto-continue
    // switches the countdown on again.
    QTest::newRow("tray menu cancel meanwhile") << u"N4"_s << CountdownTexts::idleStatus();
    QTest::newRow("window menu cancel meanwhile") << u"N9"_s << CountdownTexts::idleStatus();
}

void TestUnit3::countdownPausesAndResumesAroundTheReminder()
{
    QFETCH(QString, menuCancel);
    QFETCH(QString, statusAfter);

    Form1->Edit1->setText(u"2"_s);
    QCOMPARE(tm, 120);
    Form1->Button4Click();
    Form1->timer1Timer();
    // Shown at the first tick, which still counts its second.
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->Label1->text(), CountdownTexts::reminderHeadline());
    QCOMPARE(Form1->Label1->text(), u"Выполнение через: 1 минут"_s);
    QCOMPARE(tm, 119);
    QVERIFY(!Form1->timer1->enabled());

    if (menuCancel == u"N4"_s)
        Form1->N4Click();
    else if (menuCancel == u"N9"_s)
        Form1->N9Click();
    QVERIFY(Form3->isVisible());

    ticks(60);
    QVERIFY(!Form1->timer1->enabled());
    QCOMPARE(tm, 119);
    ticks(1);
    QVERIFY(Form1->timer1->enabled());
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form1->Label1->text(), statusAfter);

    // The countdown runs again from where it paused.
    Form1->timer1Timer();
    QCOMPARE(tm, 118);
    QCOMPARE(Form1->Label1->text(), u"Выполнение через: 1 минут"_s);
    QCOMPARE(m_fakes->power->calls, QStringList());
}

QTEST_MAIN(TestUnit3)
#include "tst_unit3.moc"
