#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// The "time text": a time of day or a duration under 24 hours in the user's
// long time format. Milliseconds are dropped, never rounded up.
class TimeFormat
{
public:
    virtual ~TimeFormat() = default;
    virtual QString format(QTime time) const = 0;
    virtual std::optional<QTime> parse(const QString &text) const = 0;
    // The QTime pattern behind both, for a time-of-day picker.
    virtual QString pattern() const = 0;
};

// A time format given by a QTime pattern ("H:mm:ss", "HH:mm:ss", "h:mm:ss AP").
// Writing always uses the pattern. Reading is lenient, as the Windows time
// conversion is: a file written elsewhere holds "9:05:07" or "9:05" where
// this locale writes "09:05:07". So parse() takes the pattern, the pattern
// with an hour of one or two digits, either of them without seconds, the
// locale's own short format and the locale's own day-period texts, and the
// plain 24-hour "9:05:07" and "9:05".
class PatternTimeFormat : public TimeFormat
{
public:
    explicit PatternTimeFormat(QString pattern, const QLocale &locale = QLocale::c());
    QString format(QTime time) const override;
    std::optional<QTime> parse(const QString &text) const override;
    QString pattern() const override { return m_pattern; }

private:
    QString m_pattern;
    QLocale m_locale;
    QStringList m_readPatterns; // the pattern first
};

// The locale's long time format with its time-zone fields removed: a duration
// has no zone, and a zone name would never match between two texts anyway.
QString longTimePatternWithoutZone(const QString &localePattern);

// The system locale's long time format (LC_TIME, then LANG).
PatternTimeFormat systemTimeFormat();
