#include "platform/modules.h"

#include "base/apperror.h"

#include <QFile>

namespace {

// Linux only: Windows links its player and its HTTP client in.
QString modulePath(const QString &folder, const char *name)
{
    return folder + QStringLiteral("/lib") + QLatin1String(name) + QStringLiteral(".so");
}

// Loads the module and calls its entry point; a missing or broken module
// raises, with the loader's own words.
template<typename T> std::unique_ptr<T> loadModule(QLibrary &library, const QString &path, const char *entry)
{
    // A missing file would send QLibrary on to other spellings of the name
    // (a "lib" prefix added again, the loader's subfolders), and its message
    // would name the last of those, a file nobody asked for.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot load library %1: %2").arg(path, file.errorString()));
    file.close();
    library.setFileName(path);
    using Entry = T *();
    auto *create = reinterpret_cast<Entry *>(library.resolve(entry));
    if (!create)
        throw AppError(library.errorString());
    return std::unique_ptr<T>(create());
}

} // namespace

LazySoundPlayer::LazySoundPlayer(QString programFolder)
    : m_folder(std::move(programFolder))
{ }

// The player goes before the module that holds its code.
LazySoundPlayer::~LazySoundPlayer()
{
    m_player.reset();
}

void LazySoundPlayer::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    if (m_player)
        m_player->setFileName(fileName);
}

QString LazySoundPlayer::fileName() const
{
    return m_fileName;
}

SoundPlayer &LazySoundPlayer::loaded()
{
    if (!m_player) {
        m_player
            = loadModule<SoundPlayer>(m_module, modulePath(m_folder, "noktavel-sound"), "noktavel_new_sound_player");
        m_player->setFileName(m_fileName);
    }
    return *m_player;
}

void LazySoundPlayer::open()
{
    loaded().open();
}

void LazySoundPlayer::close()
{
    if (m_player)
        m_player->close();
}

bool LazySoundPlayer::isOpen() const
{
    return m_player && m_player->isOpen();
}

// Reached only while open, so the module is loaded.
void LazySoundPlayer::playOpen()
{
    m_player->play();
}

void LazySoundPlayer::stopOpen()
{
    m_player->stop();
}

LazyHttpClient::LazyHttpClient(QString programFolder)
    : m_folder(std::move(programFolder))
{ }

LazyHttpClient::~LazyHttpClient()
{
    m_client.reset();
}

QString LazyHttpClient::get(const QString &host, const QString &path)
{
    if (!m_client)
        m_client = loadModule<HttpClient>(m_module, modulePath(m_folder, "noktavel-http"), "noktavel_new_http_client");
    return m_client->get(host, path);
}
