#pragma once

#include "engine/sleepguard.h"

#include <QString>
#include <QTime>

#include <functional>

class Clock;
class PowerRequests;
class TimeFormat;

// The main window as the countdown sees it: its inputs are read afresh at every
// use, its outputs written straight through.
class CountdownView
{
public:
    virtual ~CountdownView() = default;

    virtual bool edit1Enabled() const = 0;
    virtual QString edit1Text() const = 0;
    virtual bool dateTimePicker1Enabled() const = 0;
    virtual QTime dateTimePicker1Time() const = 0;
    virtual int comboBox1ItemIndex() const = 0;

    virtual void setTimer1Enabled(bool enabled) = 0;
    virtual void setButton4Enabled(bool enabled) = 0;
    virtual void setStatusText(const QString &text) = 0; // Label1
    virtual void setTrayHint(const QString &text) = 0; // TrayIcon1

    // Form3.Label1 := headline, then Form3 shown (or brought to the front).
    virtual void setReminderHeadline(const QString &text) = 0;
    virtual void showReminder() = 0;
};

// The shared globals the countdown works on; they outlive any one run.
struct CountdownGlobals
{
    qint32 &tm;
    QString &ss;
    double &ttime;
    const bool &napom;
};

namespace CountdownTexts {
inline QString idleStatus()
{
    return QStringLiteral("Статус выполнения: откл");
}
inline QString idleTrayHint()
{
    return QStringLiteral("Ноктавель");
}
inline QString reminderHeadline()
{
    return QStringLiteral("Выполнение задачи через: 2 минуты");
}
} // namespace CountdownTexts

class Countdown
{
public:
    Countdown(CountdownView &view, const CountdownGlobals &globals, const Clock &clock, const TimeFormat &timeFormat,
        PowerRequests &power, SleepGuard &sleepGuard = noSleepGuard());

    void Button4Click();
    void Edit1Change();
    void timer1Timer();
    void N4Click() { cancel(); }
    void N9Click() { cancel(); }
    // The one cancel, with its idle state; beforeStartButton runs between the
    // status text and the start button, where the reminder's cancel closes
    // its window.
    void cancel(const std::function<void()> &beforeStartButton = {});

private:
    void showReminder();
    void performAction();
    bool lateTickPassed(const QTime &now, const QTime &moment) const;
    bool lateTickSkippedReminderSecond() const;
    QTime chosenSecond() const;

    CountdownView &m_view;
    CountdownGlobals m_globals;
    const Clock &m_clock;
    const TimeFormat &m_timeFormat;
    PowerRequests &m_power;
    // The time of day of this run's last clock-mode tick; invalid before the
    // first one. Lets a tick that came late still catch the second it skipped.
    QTime m_previousTick;
    SleepGuard &m_sleepGuard;
};
