#pragma once

#include <QString>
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
class PatternTimeFormat : public TimeFormat
{
public:
    explicit PatternTimeFormat(QString pattern);
    QString format(QTime time) const override;
    std::optional<QTime> parse(const QString &text) const override;
    QString pattern() const override { return m_pattern; }

private:
    QString m_pattern;
};

// The locale's long time format with its time-zone fields removed: a duration
// has no zone, and a zone name would never match between two texts anyway.
QString longTimePatternWithoutZone(const QString &localePattern);

// The system locale's long time format (LC_TIME, then LANG).
PatternTimeFormat systemTimeFormat();
