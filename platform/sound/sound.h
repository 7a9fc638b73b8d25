#pragma once

#include <QString>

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
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
};
