#include "engine/sleepguard.h"

#include "engine/power.h"

#include <utility>

namespace {

SleepGuard *g_sleepGuard = nullptr;

// Holds nothing; a release is through at once.
class NoHold final : public IdleSleepBlocker
{
public:
    void hold(const std::string &) override { }
    void release(std::function<void()> then) override
    {
        if (then)
            then();
    }
};

} // namespace

SleepGuard::SleepGuard(IdleSleepBlocker &blocker)
    : m_blocker(blocker)
{ }

SleepGuard::~SleepGuard()
{
    release();
}

void SleepGuard::timer1Changed(bool enabled, int actionIndex)
{
    m_timer1 = enabled;
    if (enabled) {
        // The count goes on again (a new start, the reminder's continue): the
        // request made at its end is stale.
        withdraw();
        m_actionIndex = actionIndex;
    }
    update();
}

void SleepGuard::reminderChanged(bool shown)
{
    m_reminder = shown;
    update();
}

void SleepGuard::update()
{
    if (!wanted()) {
        releaseHold();
        m_hold = Hold::Free;
        return;
    }
    if (m_hold != Hold::Free)
        return;
    m_hold = Hold::Held;
    m_blocker.hold(sleepGuardReason(m_actionIndex));
}

void SleepGuard::releaseThen(std::function<void()> request)
{
    // One request at a time: this one replaces any still waiting.
    withdraw();
    if (m_hold != Hold::Held) {
        m_hold = wanted() ? Hold::Spent : Hold::Free;
        if (request)
            request();
        return;
    }
    m_hold = Hold::Spent;
    if (!request) {
        m_blocker.release({});
        return;
    }
    m_waiting = std::make_shared<std::function<void()>>(std::move(request));
    // Run straight from the answer, so a release answered at once (or done at
    // once, as on Windows) costs the request no extra turn of the event loop.
    m_blocker.release([waiting = std::weak_ptr(m_waiting)] {
        const std::shared_ptr<std::function<void()>> pending = waiting.lock();
        if (!pending || !*pending)
            return;
        std::exchange(*pending, nullptr)();
    });
}

void SleepGuard::withdraw()
{
    m_waiting.reset();
}

void SleepGuard::release()
{
    withdraw();
    releaseHold();
}

// Lets go of a hold the blocker has; a spent one stays spent.
void SleepGuard::releaseHold()
{
    if (m_hold != Hold::Held)
        return;
    m_hold = Hold::Free;
    m_blocker.release({});
}

std::string sleepGuardReason(int actionIndex)
{
    // With nothing chosen (an index the window never shows by itself) the
    // reason names ComboBox1's first action, as the hold has to name one.
    switch (actionAt(actionIndex).value_or(Action::PowerOff)) {
    case Action::PowerOff:
        return "Идёт отсчёт до выключения";
    case Action::Reboot:
        return "Идёт отсчёт до перезагрузки";
    case Action::Sleep:
        return "Идёт отсчёт до спящего режима";
    }
    return {};
}

SleepGuard &noSleepGuard()
{
    static NoHold blocker;
    static SleepGuard guard(blocker);
    return guard;
}

SleepGuard &sleepGuard()
{
    return g_sleepGuard ? *g_sleepGuard : noSleepGuard();
}

void setSleepGuard(SleepGuard *guard)
{
    g_sleepGuard = guard;
}
