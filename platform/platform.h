#pragma once

#include <QString>

#include <memory>

class Autostart;
class Clock;
class HttpClient;
class LinkOpener;
class MessageBoxes;
class PowerRequests;
class ProgramLauncher;
class SoundPlayer;
class TimeFormat;

// Everything the windows reach outside the process. app/ wires the real
// implementations once; tests wire fakes.
struct Platform
{
    Platform();
    ~Platform();
    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    // The folder of the running executable, where fass.ini and ba.mp3 live.
    QString programFolder() const;

    QString executablePath; // full path of the running executable, symlinks resolved
    std::unique_ptr<Clock> clock;
    std::unique_ptr<TimeFormat> timeFormat;
    std::unique_ptr<PowerRequests> power;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<SoundPlayer> soundPlayer; // the reminder's player
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<LinkOpener> links;
    std::unique_ptr<MessageBoxes> messages;
    std::unique_ptr<ProgramLauncher> launcher;
};
