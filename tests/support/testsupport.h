#pragma once

// Fakes shared by the tests: a settable clock, a power manager and a sleep
// blocker that record what they are asked, the main window as the countdown
// sees it, and the message a step raised.

#include "base/clock.h"
#include "engine/countdown.h"
#include "engine/power.h"
#include "engine/sleepguard.h"

#include <QStringList>

#include <functional>
#include <vector>

// The message of the AppError `step` raised; empty when it raised none.
QString raisedMessage(const std::function<void()> &step);

class FakeClock final : public Clock
{
public:
    QTime now { 12, 0, 0 };
    QTime currentTime() const override { return now; }
    // QTime wraps at midnight: 23:59:59 advanced by 2000 ms is 00:00:01, with no day carried over.
    void advance(int ms) { now = now.addMSecs(ms); }
};

// Records the requests in `calls`: its own list, or a log shared with other
// fakes, for the tests that care about the order across them.
class RecordingPower final : public PowerRequests
{
    QStringList m_own;

public:
    RecordingPower()
        : calls(m_own)
    { }
    explicit RecordingPower(QStringList &log)
        : calls(log)
    { }
    QStringList &calls;
    void powerOff() override { calls << QStringLiteral("PowerOff"); }
    void reboot() override { calls << QStringLiteral("Reboot"); }
    void suspend() override { calls << QStringLiteral("Suspend"); }
};

// Records holds and releases in `calls` (its own list or a shared log). A
// release's `then` runs at once, or, with answerAtOnce off, waits in
// `unanswered` until the test answers it.
class RecordingBlocker final : public IdleSleepBlocker
{
    QStringList m_own;

public:
    RecordingBlocker()
        : calls(m_own)
    { }
    explicit RecordingBlocker(QStringList &log)
        : calls(log)
    { }
    QStringList &calls;
    bool answerAtOnce = true;
    std::vector<std::function<void()>> unanswered;

    void hold(const std::string &reasonUtf8) override
    {
        calls << QStringLiteral("hold ") + QString::fromStdString(reasonUtf8);
    }
    void release(std::function<void()> then) override
    {
        calls << QStringLiteral("release");
        if (!then)
            return;
        if (answerAtOnce)
            then();
        else
            unanswered.push_back(std::move(then));
    }
};

class FakeCountdownView final : public CountdownView
{
public:
    bool edit1On = true;
    QString edit1 = QStringLiteral("1");
    bool pickerOn = false;
    QTime picker { 0, 0, 0 };
    int action = 0;

    // The outputs start as an idle window shows them, so a test can tell "unchanged" from "set
    // back" only by the log.
    bool timer1 = false;
    bool button4 = true;
    QString status = CountdownTexts::idleStatus();
    QString trayHint = CountdownTexts::idleTrayHint();
    QString headline;
    int remindersShown = 0;
    // Every output in order, for the tests that care about the sequence.
    QStringList log;

    bool edit1Enabled() const override { return edit1On; }
    QString edit1Text() const override { return edit1; }
    bool dateTimePicker1Enabled() const override { return pickerOn; }
    QTime dateTimePicker1Time() const override { return picker; }
    int comboBox1ItemIndex() const override { return action; }

    void setTimer1Enabled(bool enabled) override
    {
        // The flag is written as a digit, so switching on logs "timer1=1" and switching off
        // "timer1=0".
        timer1 = enabled;
        log << QStringLiteral("timer1=%1").arg(enabled);
    }
    void setButton4Enabled(bool enabled) override
    {
        button4 = enabled;
        log << QStringLiteral("Button4=%1").arg(enabled);
    }
    void setStatusText(const QString &text) override
    {
        status = text;
        log << QStringLiteral("status=") + text;
    }
    void setTrayHint(const QString &text) override
    {
        trayHint = text;
        log << QStringLiteral("hint=") + text;
    }
    void setReminderHeadline(const QString &text) override
    {
        headline = text;
        log << QStringLiteral("headline=") + text;
    }
    void showReminder() override
    {
        ++remindersShown;
        log << QStringLiteral("showReminder");
    }
};
