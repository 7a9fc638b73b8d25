#pragma once

#include <QString>
#include <QTime>

class TimeFormat;

// The settings file object: every read and write goes straight to the file,
// with the semantics of the Windows profile functions (see profile.h).
// Writes raise "Unable to write to <path>" when the file cannot be replaced.
class TIniFile
{
public:
    TIniFile(QString fileName, const TimeFormat &timeFormat);
    ~TIniFile(); // flushes

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    qint32 ReadInteger(const QString &section, const QString &key, qint32 def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // Only the time of day counts; an unparsable text gives def.
    QTime ReadTime(const QString &section, const QString &key, QTime def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, qint32 value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteTime(const QString &section, const QString &key, QTime value);
    // Never raises; a missing key is no error.
    void DeleteKey(const QString &section, const QString &key);
    void UpdateFile();

private:
    QString m_fileName;
    const TimeFormat &m_timeFormat;
};
