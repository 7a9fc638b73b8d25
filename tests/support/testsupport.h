#pragma once

// Fakes shared by the tests: a settable clock, a power manager that records
// requests, and the main window as the countdown sees it.

#include "base/clock.h"
#include "engine/countdown.h"
#include "engine/power.h"

#include <QStringList>

class FakeClock final : public Clock
{
public:
    QTime now{12, 0, 0};
    QTime currentTime() const override { return now; }
    void advance(int ms) { now = now.addMSecs(ms); }
};

class RecordingPower final : public PowerRequests
{
public:
    QStringList calls;
    void powerOff() override { calls << QStringLiteral("PowerOff"); }
    void reboot() override { calls << QStringLiteral("Reboot"); }
    void suspend() override { calls << QStringLiteral("Suspend"); }
};

class FakeCountdownView final : public CountdownView
{
public:
    bool edit1On = true;
    QString edit1 = QStringLiteral("1");
    bool pickerOn = false;
    QTime picker{0, 0, 0};
    int action = 0;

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
