#pragma once

#include <functional>
#include <memory>
#include <string>

// Holds off the desktop's automatic (idle) sleep; never the user's own sleep,
// a shut-down, or the screen blanking. How is the platform's business.
class IdleSleepBlocker
{
public:
    virtual ~IdleSleepBlocker() = default;

    // Asks for the hold; returns at once. reasonUtf8 is shown by desktops that
    // list who holds the sleep off. Failures are silent.
    virtual void hold(const std::string &reasonUtf8) = 0;
    // Lets go of what hold() got, then runs `then` (when given) once nothing is
    // held any longer: after the desktop has answered the release, or at once
    // when nothing was held. `then` runs exactly once, failures included.
    virtual void release(std::function<void()> then) = 0;
};

// Decides when the automatic sleep is held off: while timer1 runs, and while
// the reminder is shown, since the reminder's auto-continue resumes the count.
// One hold per countdown: ticks, and the reminder coming and going while the
// countdown goes on, ask nothing again.
class SleepGuard
{
public:
    explicit SleepGuard(IdleSleepBlocker &blocker);
    ~SleepGuard(); // releases
    SleepGuard(const SleepGuard &) = delete;
    SleepGuard &operator=(const SleepGuard &) = delete;

    // Every change of timer1, with the action ComboBox1 has at that moment.
    void timer1Changed(bool enabled, int actionIndex);
    void reminderChanged(bool shown);
    // Just before a power request: releases, and makes `request` once the
    // release is through, so that no hold of ours stands in the request's way.
    // The countdown is not held again until it stops and starts afresh.
    // A stop while the release is under way withdraws the request: see withdraw().
    void releaseThen(std::function<void()> request);
    // A stop of the countdown (a cancel, a new start): a request still waiting
    // for the release is never made. timer1 starting again does the same.
    void withdraw();
    // At exit: withdraws, and lets go.
    void release();

private:
    enum class Hold {
        Free, // nothing held
        Held, // the blocker holds for this countdown
        Spent, // released for a power request while still wanted: not taken again
    };

    bool wanted() const { return m_timer1 || m_reminder; }
    void update();
    void releaseHold();

    IdleSleepBlocker &m_blocker;
    int m_actionIndex = 0;
    bool m_timer1 = false;
    bool m_reminder = false;
    Hold m_hold = Hold::Free;
    // The request waiting for the release's answer. The blocker's callback
    // holds it weakly, so an answer after a withdraw, or after the guard is
    // gone, finds nothing to make.
    std::shared_ptr<std::function<void()>> m_waiting;
};

// «Идёт отсчёт до выключения» and the like, for the action index.
std::string sleepGuardReason(int actionIndex);

// A guard over a blocker that holds nothing: power requests go out at once.
SleepGuard &noSleepGuard();

// The program's one guard: app/ sets it for the run before the windows exist,
// tests set their own. Until then, and after null is set, noSleepGuard().
SleepGuard &sleepGuard();
void setSleepGuard(SleepGuard *guard);
