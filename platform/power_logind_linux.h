#pragma once

#include "platform/power.h"

#include <QObject>

#include <cstdio>

class QDBusPendingCall;

// Power requests to systemd-logind on the system bus. Each request is sent
// asynchronously, so the countdown's tick returns at once; logind's answer
// arrives later through the event loop.
class LogindPower : public QObject, public PowerRequests
{
    Q_OBJECT
public:
    // `out` receives the line "Ошибка" when a shut-down or restart is refused.
    explicit LogindPower(std::FILE *out = stdout, QObject *parent = nullptr);

    void powerOff() override;
    void reboot() override;
    void suspend() override;

private:
    void request(const QString &method, bool reportRefusal);

    std::FILE *m_out;
};
