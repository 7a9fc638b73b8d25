// The reminder window with the real main window and countdown behind it: its
// count, the auto-continue, both buttons, the stalled state when the sound
// cannot be opened, and its opacity. Ticks are driven by calling the handlers.

// The library headers come first: the global tm declared by app/globals.h
// would hide struct tm from <locale>, which QTemporaryDir pulls in.
// clang-format off
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/globals.h"
#include "engine/apperror.h"
#include "engine/countdown.h"
#include "platform/timer.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui_fakes.h"
// clang-format on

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
// it found.
class SnapshotPlayer final : public SoundPlayer
{
public:
    QStringList log;
    QString openError; // open() raises it when set
    bool isOpen = false;

    void setFileName(const QString &fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    void open() override
    {
        log << u"open | "_s + world();
        isOpen = false; // an open device is closed first
        if (!openError.isEmpty())
            throw AppError(openError);
        isOpen = true;
    }
    void play() override
    {
        log << u"play | "_s + world();
        requireOpen();
    }
    void stop() override
    {
        log << u"stop | "_s + world();
        requireOpen();
    }
    void close() override
    {
        log << u"close | "_s + world();
        isOpen = false;
    }

private:
    void requireOpen() const
    {
        if (!isOpen)
            throw AppError(u"No MCI device open"_s);
    }
    QString m_fileName;
};

class SnapshotMessages final : public MessageBoxes
{
public:
    QStringList log;
    void showError(const QString &message) override { log << message + u" | "_s + world(); }
    void showMessage(const QString &text) override { log << text; }
};

const QString noDevice = u"No MCI device open"_s;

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
    void showingWhileShownOnlyBringsToFront();
    void secondShowingStartsWithThePreviousText_data();
    void secondShowingStartsWithThePreviousText();
    void closeFromOutsideOnlyHides();
    void stalledWhenTheSoundCannotBeOpened_data();
    void stalledWhenTheSoundCannotBeOpened();
    void opacityFromTheSliderAtEachShowing_data();
    void opacityFromTheSliderAtEachShowing();
    void countdownPausesAndResumesAroundTheReminder_data();
    void countdownPausesAndResumesAroundTheReminder();

private:
    // Minutes "2" with the reminder on, started: the first tick brings the
    // reminder up, as the countdown does it.
    void bringReminderUp();
    void ticks(int n);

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
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("sound on") << true
                              << QStringList { u"open | timer1=0 Timer1=0 shown=0 idle=0"_s,
                                     u"play | timer1=0 Timer1=1 shown=0 idle=0"_s };
    QTest::newRow("sound off: opened all the same")
        << false << QStringList { u"open | timer1=0 Timer1=0 shown=0 idle=0"_s };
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
    QCOMPARE(m_player->isOpen, playerOpen);
    QCOMPARE(tm, 119); // neither button touches the remaining time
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

void TestUnit3::stalledWhenTheSoundCannotBeOpened_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<bool>("countdownOn");
    QTest::addColumn<bool>("idle");
    // The countdown runs on while the window stays up, at every click.
    QTest::newRow("Продолжить") << 1 << true << true << false;
    // Steps up to the hint run, then the stop fails and the close never comes.
    QTest::newRow("Отменить") << 2 << false << false << true;
}

void TestUnit3::stalledWhenTheSoundCannotBeOpened()
{
    QFETCH(int, button);
    QFETCH(bool, shownAfter);
    QFETCH(bool, countdownOn);
    QFETCH(bool, idle);

    m_player->openError = u"No such file or directory"_s;
    til = 7;
    Form2->setTrackBar1Position(90);
    Form3->setAlphaBlendValue(123);
    bringReminderUp();

    // The box came first, with the window not yet on screen; then the window.
    QCOMPARE(m_messages->log, QStringList { u"No such file or directory | timer1=0 Timer1=0 shown=0 idle=0"_s });
    QVERIFY(Form3->isVisible());
    // The rest of the showing did not run: no count, no sound, no new opacity.
    QVERIFY(!Form3->Timer1->enabled());
    QCOMPARE(til, 7);
    QCOMPARE(m_player->log.size(), 1);
    QCOMPARE(Form3->alphaBlendValue(), 123);
    QCOMPARE(Form3->Label2->text(), u"State"_s);

    m_messages->log.clear();
    m_player->log.clear();
    QPushButton *clicked = button == 1 ? Form3->Button1 : Form3->Button2;
    clicked->click();
    QCOMPARE(m_messages->log.size(), 1);
    QVERIFY(m_messages->log.at(0).startsWith(noDevice + u" | "_s));
    QCOMPARE(m_player->log.size(), 1);
    QVERIFY(m_player->log.at(0).startsWith(u"stop"_s));
    QCOMPARE(Form3->isVisible(), shownAfter);
    QCOMPARE(Form1->timer1->enabled(), countdownOn);
    QCOMPARE(mainWindowIdle(), idle);
    QVERIFY(!Form3->Timer1->enabled());

    if (shownAfter) {
        // Every further click does the same.
        clicked->click();
        QCOMPARE(m_messages->log.size(), 2);
        QVERIFY(Form3->isVisible());
        // Nothing counts, so nothing ever continues or hides it.
        QVERIFY(!Form3->Timer1->enabled());
    }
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
