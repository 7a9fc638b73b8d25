#include "base/timer.h"

Timer::Timer(QObject *parent, int intervalMs)
    : QObject(parent)
{
    // Precise: each tick counts as one second, so coarse 5% slack would add up.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_timer.isActive())
        return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}
