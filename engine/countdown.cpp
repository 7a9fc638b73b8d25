#include "engine/countdown.h"

#include "base/apperror.h"
#include "base/clock.h"
#include "base/strtoint.h"
#include "base/timefmt.h"
#include "engine/power.h"
#include "engine/sleepguard.h"

#include <limits>

namespace {

constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

// Ticks further apart than this mean the machine slept or the clock was set:
// a second passed meanwhile is not made up, so a machine woken in the morning
// does not act under the user's hands. Shorter gaps are held-up ticks (a busy
// machine, the blocking update check), and a second they skipped still counts.
constexpr qint64 lateTickLimitMs = 60 * 1000;

// The clock-mode reminder comes when 123 whole seconds were left.
constexpr qint64 reminderMs = 123 * 1000;

// Milliseconds forward from one time of day to another, across midnight.
qint64 msForward(const QTime &from, const QTime &to)
{
    const qint64 ms = from.msecsTo(to);
    return ms < 0 ? ms + msPerDay : ms;
}

// Minutes × 60 in signed 32-bit arithmetic. A product that does not fit is
// refused like a text that is not a number, instead of wrapping around.
qint32 minutesToSeconds(const QString &text)
{
    const qint64 seconds = qint64(strToInt(text)) * 60;
    if (seconds > std::numeric_limits<qint32>::max() || seconds < std::numeric_limits<qint32>::min())
        throw notAnInteger(text);
    return static_cast<qint32>(seconds);
}

// Whole seconds of a duration kept as a fraction of a day.
qint64 wholeSeconds(double days)
{
    return qRound64(days * double(msPerDay)) / 1000;
}

} // namespace

Countdown::Countdown(CountdownView &view, const CountdownGlobals &globals, const Clock &clock,
    const TimeFormat &timeFormat, PowerRequests &power, SleepGuard &sleepGuard)
    : m_view(view)
    , m_globals(globals)
    , m_clock(clock)
    , m_timeFormat(timeFormat)
    , m_power(power)
    , m_sleepGuard(sleepGuard)
{ }

void Countdown::Button4Click()
{
    // A new start: a power request the last run still has waiting is never made.
    m_sleepGuard.withdraw();
    // A run starts afresh: a second passed before it is the next day's.
    m_previousTick = QTime();
    if (m_view.edit1Enabled() && !m_view.edit1Text().isEmpty()) {
        m_globals.tm = minutesToSeconds(m_view.edit1Text());
        m_view.setTimer1Enabled(true);
        m_view.setButton4Enabled(false);
    }
    if (m_view.dateTimePicker1Enabled()) {
        m_view.setTimer1Enabled(true);
        m_view.setButton4Enabled(false);
    }
}

void Countdown::Edit1Change()
{
    const QString text = m_view.edit1Text();
    if (!text.isEmpty())
        m_globals.tm = minutesToSeconds(text);
    else
        m_view.setTimer1Enabled(false);
    // The load restores the saved minutes into a disabled Edit1 in clock mode.
    // Clock mode never counts tm down, so tm then never equals 120 and the
    // minutes mode's reminder check cannot hold there.
    if (!m_view.edit1Enabled())
        m_globals.tm += 2;
}

void Countdown::timer1Timer()
{
    // 1. The minutes-mode reminder.
    if (m_globals.napom && m_globals.tm == 120)
        showReminder();

    // 2. The clock-mode reminder, from the remaining time the previous tick
    // stored. Comparing its text with "0:02:03" would only work with an
    // unpadded hour; 123 whole seconds is the same moment in every format.
    // A tick that came late and stepped over that whole second reminds at once.
    if (m_globals.napom && (wholeSeconds(m_globals.ttime) == 123 || lateTickSkippedReminderSecond()))
        showReminder();

    // 3. and 4. Minutes mode: act at zero, otherwise count one second.
    if (m_globals.tm == 0 && m_view.edit1Enabled() && !m_view.edit1Text().isEmpty()) {
        performAction();
    } else if (m_view.edit1Enabled() && !m_view.edit1Text().isEmpty()) {
        --m_globals.tm;
        const QString status = QStringLiteral("Выполнение через: %1 минут").arg(m_globals.tm / 60);
        m_view.setStatusText(status);
        m_view.setTrayHint(status);
    }

    // 5. and 6. Clock mode: act within the chosen second, otherwise show what is left.
    if (!m_view.dateTimePicker1Enabled())
        return;
    const QTime now = m_clock.currentTime();
    const QTime chosen = chosenSecond();
    if (m_timeFormat.format(now) == m_timeFormat.format(chosen) || lateTickPassed(now, chosen)) {
        performAction();
        return;
    }
    m_previousTick = now;
    const qint64 remaining = msForward(now, chosen);
    m_globals.ttime = double(remaining) / double(msPerDay);
    m_globals.ss = m_timeFormat.format(QTime::fromMSecsSinceStartOfDay(int(remaining)));
    const QString status = QStringLiteral("Выполнение через: ") + m_globals.ss;
    m_view.setStatusText(status);
    m_view.setTrayHint(status);
}

// Whether the previous tick of this run came before moment and this one (now)
// at or after it, the two less than a minute apart.
bool Countdown::lateTickPassed(const QTime &now, const QTime &moment) const
{
    if (!m_previousTick.isValid())
        return false;
    const qint64 gap = msForward(m_previousTick, now);
    const qint64 toMoment = msForward(m_previousTick, moment);
    return gap < lateTickLimitMs && toMoment > 0 && toMoment <= gap;
}

// Whether the previous tick of this run had 123 whole seconds or more left
// and this one, less than a minute later, has less: the moment the reminder
// waits for passed between them. When the previous tick fell within the 123rd
// second, the stored remaining time reminds in any case; this tick stores
// less than 123 s, so the first tick after the reminder's pause does not
// remind again.
bool Countdown::lateTickSkippedReminderSecond() const
{
    if (!m_previousTick.isValid() || !m_view.dateTimePicker1Enabled())
        return false;
    const QTime now = m_clock.currentTime();
    const QTime chosen = chosenSecond();
    return msForward(m_previousTick, now) < lateTickLimitMs && msForward(m_previousTick, chosen) >= reminderMs
        && msForward(now, chosen) < reminderMs;
}

// The picker's time without its milliseconds: the second the action is set for.
QTime Countdown::chosenSecond() const
{
    const QTime chosen = m_view.dateTimePicker1Time();
    return QTime(chosen.hour(), chosen.minute(), chosen.second());
}

void Countdown::cancel(const std::function<void()> &beforeStartButton)
{
    // A cancel is final, also for a request that waits for the release.
    m_sleepGuard.withdraw();
    m_view.setTimer1Enabled(false);
    m_view.setStatusText(CountdownTexts::idleStatus());
    if (beforeStartButton)
        beforeStartButton();
    m_view.setButton4Enabled(true);
    m_view.setTrayHint(CountdownTexts::idleTrayHint());
}

void Countdown::showReminder()
{
    m_view.setReminderHeadline(CountdownTexts::reminderHeadline());
    // The pause is part of the countdown: the reminder holds the sleep off
    // before timer1 stops, so the hold is not let go and taken again.
    m_sleepGuard.reminderChanged(true);
    m_view.setTimer1Enabled(false);
    m_view.showReminder();
}

void Countdown::performAction()
{
    const int actionIndex = m_view.comboBox1ItemIndex();
    // A desktop may turn our hold into a lock that refuses the request
    // (Cinnamon does), so the request waits for the release's answer.
    PowerRequests &power = m_power;
    m_sleepGuard.releaseThen([&power, actionIndex] { performPowerAction(power, actionIndex); });
    m_view.setTimer1Enabled(false);
}
