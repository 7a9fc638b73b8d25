// Only for the sound module and its tests; the windows include platform/sound/sound.h.
#pragma once

#include "platform/sound/sound.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

// The reminder's player over QtMultimedia. The media objects are made at the
// first open(), never before: start-up does not pay for the media stack, and a
// machine without a usable backend still starts. Without a backend, or without
// a sound device, the player opens, plays and stops silently.
class QtSoundPlayer final : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer &) = delete;
    QtSoundPlayer &operator=(const QtSoundPlayer &) = delete;

    void setFileName(const QString &fileName) override;
    QString fileName() const override;
    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }

    bool isPlaying() const;
    // The last error that playback stored instead of raising; empty when none.
    QString lastError() const { return m_lastError; }

    // Whether QtMultimedia would find a backend that loads. Asking Qt itself
    // is not an option: Qt 6.4 aborts the process when none does.
    static bool backendAvailable();

private:
    void playOpen() override;
    void stopOpen() override;
    enum class Media { NotTried, Ready, Missing };
    // The media player, made at the first open that needs it: never at
    // start-up, where a broken media stack would stop the program.
    bool ensureMedia();
    Media createMedia();

    QString m_fileName;
    bool m_open = false;
    QString m_lastError;
    Media m_media = Media::NotTried;
    std::unique_ptr<QMediaPlayer> m_player;
    QAudioOutput *m_output = nullptr; // owned by m_player
};
