#pragma once

#include <QTime>

// The local time of day, with milliseconds. Injected so that clock mode can be
// tested at any hour.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QTime currentTime() const = 0;
};

class SystemClock final : public Clock
{
public:
    QTime currentTime() const override { return QTime::currentTime(); }
};
