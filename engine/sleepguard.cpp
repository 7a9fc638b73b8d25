/*
 * Reduces the timer and reminder flags to at most one outstanding hold. Both change calls store
 * their flag, then update() weighs it against m_held and m_spent.
 */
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
    // A stop keeps the old index, so a hold taken for the reminder alone still names the last
    // action.
    if (enabled)
        m_actionIndex = actionIndex;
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
        release();
        return;
    }
    if (m_held || m_spent)
        return;
    m_held = true;
    m_blocker.hold(sleepGuardReason(m_actionIndex));
}

void SleepGuard::releaseThen(std::function<void()> request)
{
    if (!m_held) {
        // Spent only while something is still wanted; set when idle, it would leave the next
        // countdown without a hold.
        m_spent = m_timer1 || m_reminder;
        if (request)
            request();
        return;
    }
    // The flags settle first because the blocker may run the request before release() returns.
    m_held = false;
    m_spent = true;
    m_blocker.release(std::move(request));
}

void SleepGuard::release()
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
