#include "platform/sound/sound_qt.h"

#include "base/apperror.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QPluginLoader>
#include <QUrl>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's text for the error code, or "Unknown error code" without one.
QString systemText(int code)
{
    const QString text = qt_error_string(code);
    return text.isEmpty() ? QStringLiteral("Unknown error code") : text;
}

// Why the file cannot be the signal, in the system's words; empty when it can.
// Only a regular file is taken, and nothing here waits: a FIFO's open would
// wait for a writer on the user-interface thread. Anything else but a folder
// (a FIFO, a device, a socket) counts as missing, so the reminder goes on
// without sound.
QString refusalOf(const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat status
    {
    };
    if (::stat(name.constData(), &status) != 0)
        return systemText(errno);
    if (S_ISDIR(status.st_mode))
        return systemText(EISDIR);
    if (!S_ISREG(status.st_mode))
        return systemText(ENOENT);
    // Read rights are only known by opening; a FIFO put there meanwhile is
    // still not waited on, and is caught by the second look.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemText(errno);
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular ? QString() : systemText(ENOENT);
}

} // namespace

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer()
{
    // A device still open at exit is closed with the player.
    close();
}

void QtSoundPlayer::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

QString QtSoundPlayer::fileName() const
{
    return m_fileName;
}

namespace {

// The backends the media plugins in dir name, all of them in found and
// those whose plugin loads in loadable.
void readMediaPlugins(const QDir &dir, QStringList &found, QStringList &loadable)
{
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QPluginLoader loader(dir.filePath(file));
        const QJsonObject meta = loader.metaData();
        if (meta.value(QStringLiteral("IID")).toString() != QStringLiteral("org.qt-project.Qt.QPlatformMediaPlugin"))
            continue;
        const QJsonArray keys
            = meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
        const bool loads = loader.load();
        for (const auto &key : keys) {
            found << key.toString();
            if (loads)
                loadable << key.toString();
        }
    }
}

} // namespace

bool QtSoundPlayer::backendAvailable()
{
    // Mirrors how Qt 6.4 picks its backend: QT_MEDIA_BACKEND when set, else
    // one of the plugins found under <library path>/multimedia. Qt aborts when
    // the one it picks does not load, so without the variable every plugin
    // found must load.
    const QString wanted = qEnvironmentVariable("QT_MEDIA_BACKEND");
    QStringList found;
    QStringList loadable;
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    for (const QString &libraryPath : libraryPaths)
        readMediaPlugins(QDir(libraryPath + QStringLiteral("/multimedia")), found, loadable);
    if (!wanted.isEmpty())
        return loadable.contains(wanted);
    return !found.isEmpty() && found.size() == loadable.size();
}

bool QtSoundPlayer::ensureMedia()
{
    if (m_media == Media::NotTried)
        m_media = backendAvailable() ? createMedia() : Media::Missing;
    return m_media == Media::Ready;
}

QtSoundPlayer::Media QtSoundPlayer::createMedia()
{
    m_player = std::make_unique<QMediaPlayer>();
    m_output = new QAudioOutput(m_player.get());
    m_player->setAudioOutput(m_output);
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
        [this](QMediaPlayer::Error error, const QString &text) {
            if (error != QMediaPlayer::NoError)
                m_lastError = text;
        });
    return Media::Ready;
}

void QtSoundPlayer::open()
{
    close();

    // The media layer opens files in the background and reports later; the
    // open itself must fail at once, with the system's text.
    const QString refusal = refusalOf(m_fileName);
    if (!refusal.isEmpty())
        throw AppError(refusal);

    m_lastError.clear();
    if (ensureMedia())
        m_player->setSource(QUrl::fromLocalFile(m_fileName));
    else
        m_lastError = QStringLiteral("No multimedia backend could be loaded");
    m_open = true;
}

void QtSoundPlayer::playOpen()
{
    if (!m_player)
        return;
    // Played to its end, the sound starts again from the beginning.
    if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
        m_player->setPosition(0);
    m_player->play();
}

void QtSoundPlayer::stopOpen()
{
    if (m_player)
        m_player->stop();
}

void QtSoundPlayer::close()
{
    if (!m_open)
        return;
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    m_open = false;
}

bool QtSoundPlayer::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

// The module's entry point, found by name when the reminder first opens its sound.
extern "C" Q_DECL_EXPORT SoundPlayer *noktavel_new_sound_player()
{
    return new QtSoundPlayer;
}
