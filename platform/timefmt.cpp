/*
 * Turns times into text and back through a single QTime pattern, which systemTimeFormat takes from
 * the system locale after stripping its zone fields.
 */
#include "platform/timefmt.h"

#include <QLocale>

PatternTimeFormat::PatternTimeFormat(QString pattern)
    : m_pattern(std::move(pattern))
{
}

QString PatternTimeFormat::format(QTime time) const
{
    // Cut the milliseconds off first, so no pattern can round them up.
    const QTime whole(time.hour(), time.minute(), time.second());
    return whole.toString(m_pattern);
}

std::optional<QTime> PatternTimeFormat::parse(const QString &text) const
{
    const QTime time = QTime::fromString(text.trimmed(), m_pattern);
    // A text that does not fit the pattern, or an hour such as 25, ends here.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString longTimePatternWithoutZone(const QString &localePattern)
{
    QString out;
    bool quoted = false;
    for (const QChar c : localePattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Only an unquoted t is a zone field: "H:mm:ss t" becomes "H:mm:ss ", trimmed below, while
        // a t inside quotes is literal text and stays.
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

PatternTimeFormat systemTimeFormat()
{
    return PatternTimeFormat(longTimePatternWithoutZone(QLocale::system().timeFormat(QLocale::LongFormat)));
}
