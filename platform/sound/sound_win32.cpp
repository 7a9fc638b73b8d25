#include "platform/sound/sound_win32.h"

#include "base/apperror.h"

#include <QDir>

#include <string>
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

MciSoundPlayer::MciSoundPlayer() = default;

MciSoundPlayer::~MciSoundPlayer()
{
    // A device still open at exit is closed with the player.
    close();
}

QString MciSoundPlayer::errorText(unsigned long code)
{
    wchar_t text[MAXERRORLENGTH] = {};
    if (!mciGetErrorStringW(code, text, MAXERRORLENGTH) || text[0] == 0)
        return QStringLiteral("Unknown error code");
    return QString::fromWCharArray(text);
}

void MciSoundPlayer::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

QString MciSoundPlayer::fileName() const
{
    return m_fileName;
}

bool MciSoundPlayer::send(unsigned int message, unsigned long flags, void *parameters)
{
    const MCIERROR result = mciSendCommandW(m_device, message, flags, reinterpret_cast<DWORD_PTR>(parameters));
    if (result != 0) {
        m_lastError = errorText(result);
        return false;
    }
    return true;
}

void MciSoundPlayer::open()
{
    close();
    // The device is chosen by the system from the file's type; the open
    // waits, so that it fails here and now.
    const std::wstring element = QDir::toNativeSeparators(m_fileName).toStdWString();
    MCI_OPEN_PARMSW parameters {};
    parameters.lpstrElementName = element.c_str();
    const MCIERROR result
        = mciSendCommandW(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parameters));
    if (result != 0)
        throw AppError(errorText(result));
    m_device = parameters.wDeviceID;
    m_lastError.clear();
}

void MciSoundPlayer::playOpen()
{
    // A sound played to its end starts again from the beginning.
    MCI_STATUS_PARMS position {};
    position.dwItem = MCI_STATUS_POSITION;
    MCI_STATUS_PARMS length {};
    length.dwItem = MCI_STATUS_LENGTH;
    if (send(MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &position) && send(MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &length)
        && position.dwReturn >= length.dwReturn) {
        MCI_SEEK_PARMS seek {};
        send(MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, &seek);
    }
    // No MCI_WAIT: the sound plays on in the background.
    MCI_PLAY_PARMS parameters {};
    send(MCI_PLAY, 0, &parameters);
}

void MciSoundPlayer::stopOpen()
{
    MCI_GENERIC_PARMS parameters {};
    send(MCI_STOP, MCI_WAIT, &parameters);
}

void MciSoundPlayer::close()
{
    if (!isOpen())
        return;
    MCI_GENERIC_PARMS parameters {};
    // After a failed close the device stays open.
    if (send(MCI_CLOSE, MCI_WAIT, &parameters))
        m_device = 0;
}

bool MciSoundPlayer::isPlaying() const
{
    if (!isOpen())
        return false;
    MCI_STATUS_PARMS mode {};
    mode.dwItem = MCI_STATUS_MODE;
    if (mciSendCommandW(m_device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&mode)) != 0)
        return false;
    return mode.dwReturn == MCI_MODE_PLAY;
}
