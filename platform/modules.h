// Only for platform/system_linux.cpp and its tests.
#pragma once

#include "platform/http/http.h"
#include "platform/sound/sound.h"

#include <QLibrary>

#include <memory>

// The sound player and the HTTP client live in modules of their own, loaded
// from the program folder at their first use: the media stack and libcurl,
// with some forty libraries between them, would otherwise be mapped and
// relocated at every start for a reminder or an update check that may never come.

// The reminder's player until its first open(): before that it is closed, so
// play() and stop() raise "No MCI device open" and close() does nothing.
class LazySoundPlayer final : public SoundPlayer
{
public:
    explicit LazySoundPlayer(QString programFolder);
    ~LazySoundPlayer() override;

    void setFileName(const QString &fileName) override;
    QString fileName() const override;
    void open() override;
    void close() override;
    bool isOpen() const override;

private:
    void playOpen() override;
    void stopOpen() override;
    SoundPlayer &loaded();

    QString m_folder;
    QString m_fileName;
    QLibrary m_module;
    std::unique_ptr<SoundPlayer> m_player;
};

class LazyHttpClient final : public HttpClient
{
public:
    explicit LazyHttpClient(QString programFolder);
    ~LazyHttpClient() override;

    QString get(const QString &host, const QString &path) override;

private:
    QString m_folder;
    QLibrary m_module;
    std::unique_ptr<HttpClient> m_client;
};
