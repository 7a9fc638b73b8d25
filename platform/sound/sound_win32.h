// Only for platform/system_win32.cpp and its tests; the windows include platform/sound/sound.h.
#pragma once

#include "platform/sound/sound.h"

// The reminder's player over the media control interface (winmm), as the
// written program's media player drives it: the system picks the device from
// the file's type, open() waits for the device and fails with the system's
// own text, play() returns at once and the sound plays on to its end.
class MciSoundPlayer final : public SoundPlayer
{
public:
    MciSoundPlayer();
    ~MciSoundPlayer() override;
    MciSoundPlayer(const MciSoundPlayer &) = delete;
    MciSoundPlayer &operator=(const MciSoundPlayer &) = delete;

    void setFileName(const QString &fileName) override;
    QString fileName() const override;
    void open() override;
    void close() override;
    bool isOpen() const override { return m_device != 0; }

    bool isPlaying() const;
    // The last error that playback stored instead of raising; empty when none.
    QString lastError() const { return m_lastError; }

    // The system's text for an MCI error code, "Unknown error code" when the
    // system has none.
    static QString errorText(unsigned long code);

private:
    void playOpen() override;
    void stopOpen() override;
    // Sends a command to the open device; a failure is stored, never raised.
    bool send(unsigned int message, unsigned long flags, void *parameters);

    QString m_fileName;
    unsigned int m_device = 0; // 0: closed
    QString m_lastError;
};
