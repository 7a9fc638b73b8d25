#pragma once

#include <QObject>
#include <QTimer>

// A 1000 ms timer with an enabled flag: enabling an enabled timer, or
// disabling a disabled one, changes nothing (QTimer::start would restart it).
class Timer : public QObject
{
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr, int intervalMs = 1000);

    bool enabled() const { return m_timer.isActive(); }
    int remainingMs() const { return m_timer.remainingTime(); }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void timeout();

private:
    QTimer m_timer;
};
