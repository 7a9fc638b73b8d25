/*
 * Gives typed access to a settings file whose values are all stored as text. The typed reads and
 * writes go through ReadString and WriteString, which call the profile functions with the file
 * name each time, so no values are kept in the object.
 */
#include "settings/inifile.h"

#include "base/strtoint.h"
#include "base/timefmt.h"
#include "settings/profile.h"

// The time format is held by reference and must outlive this object.
TIniFile::TIniFile(QString fileName, const TimeFormat &timeFormat)
    : m_fileName(std::move(fileName))
    , m_timeFormat(timeFormat)
{ }

TIniFile::~TIniFile()
{
    UpdateFile();
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return profile::readString(m_fileName, section, key, def);
}

qint32 TIniFile::ReadInteger(const QString &section, const QString &key, qint32 def) const
{
    // parseInt32 reads "0x1F" as hexadecimal, and "0x" alone as no number.
    return parseInt32(ReadString(section, key, QString())).value_or(def);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // Any number but 0 counts as true, so "2" is true; a text that is no number, such as "yes",
    // gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

QTime TIniFile::ReadTime(const QString &section, const QString &key, QTime def) const
{
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return def;
    // A time saved under another locale's pattern may no longer parse: "21:30:00" does not fit
    // "h:mm:ss AP", and def is returned.
    return m_timeFormat.parse(text).value_or(def);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    profile::writeString(m_fileName, section, key, value);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteTime(const QString &section, const QString &key, QTime value)
{
    // Written with the same format that ReadTime parses with, so both must use the same pattern.
    WriteString(section, key, m_timeFormat.format(value));
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    profile::deleteKey(m_fileName, section, key);
}

void TIniFile::UpdateFile()
{
    // Every write has already replaced the file and reached the disk; there is
    // no cache to flush.
}
