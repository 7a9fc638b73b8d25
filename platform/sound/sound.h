#pragma once

#include "base/apperror.h"

#include <QString>

// The one text, and the one check, of a play or stop on a closed player.
[[noreturn]] inline void raiseNoDeviceOpen()
{
    throw AppError(QStringLiteral("No MCI device open"));
}

// A player with the semantics of the media control interface: open() fails at
// once with the system's text; play() and stop() on a closed player raise
// "No MCI device open"; later playback errors are kept, never raised.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void setFileName(const QString &fileName) = 0;
    virtual QString fileName() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    void play()
    {
        if (!isOpen())
            raiseNoDeviceOpen();
        playOpen();
    }
    void stop()
    {
        if (!isOpen())
            raiseNoDeviceOpen();
        stopOpen();
    }

protected:
    // Only ever called on an open player.
    virtual void playOpen() = 0;
    virtual void stopOpen() = 0;
};
