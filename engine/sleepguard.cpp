#include "engine/sleepguard.h"

#include <utility>

namespace {

SleepGuard *g_sleepGuard = nullptr;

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
    if (!m_timer1 && !m_reminder) {
        m_spent = false;
        letGo();
        return;
    }
    if (m_held || m_spent)
        return;
    m_held = true;
    m_blocker.hold(sleepGuardReason(m_actionIndex));
}

void SleepGuard::releaseThen(std::function<void()> request)
{
    // One request at a time: this one replaces any still waiting.
    withdraw();
    if (!m_held) {
        m_spent = m_timer1 || m_reminder;
        if (request)
            request();
        return;
    }
    m_held = false;
    m_spent = true;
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
    letGo();
}

void SleepGuard::letGo()
{
    if (!m_held)
        return;
    m_held = false;
    m_blocker.release({});
}

std::string sleepGuardReason(int actionIndex)
{
    switch (actionIndex) {
    case 1:
        return "Идёт отсчёт до перезагрузки";
    case 2:
        return "Идёт отсчёт до спящего режима";
    default:
        return "Идёт отсчёт до выключения";
    }
}

SleepGuard *sleepGuard()
{
    return g_sleepGuard;
}

void setSleepGuard(SleepGuard *guard)
{
    g_sleepGuard = guard;
}
