#include "base/timefmt.h"

#include <utility>

namespace {

// The pattern with each field letter run outside quotes handed to edit; the
// quoted parts pass unchanged.
template<typename Edit> QString editFields(const QString &pattern, Edit edit)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (!quoted && c.isLetter()) {
            while (end < pattern.size() && pattern.at(end) == c)
                ++end;
        }
        edit(out, pattern.mid(i, end - i), quoted);
        i = end;
    }
    return out;
}

// "HH" and "hh" read an hour of two digits only; "H" and "h" take one or two.
QString withUnpaddedHour(const QString &pattern)
{
    return editFields(pattern, [](QString &out, const QString &run, bool quoted) {
        if (!quoted && (run == QLatin1String("HH") || run == QLatin1String("hh")))
            out += run.left(1);
        else
            out += run;
    });
}

// The pattern without its seconds and the separator before them ("H:mm:ss"
// gives "H:mm", "h:mm:ss AP" gives "h:mm AP"); empty without a seconds field.
QString withoutSeconds(const QString &pattern)
{
    bool found = false;
    const QString out = editFields(pattern, [&found](QString &out, const QString &run, bool quoted) {
        if (quoted || !run.startsWith(QLatin1Char('s'))) {
            out += run;
            return;
        }
        found = true;
        while (!out.isEmpty() && QStringLiteral(":.,").contains(out.back()))
            out.chop(1);
    });
    return found ? out.trimmed() : QString();
}

} // namespace

PatternTimeFormat::PatternTimeFormat(QString pattern, const QLocale &locale)
    : m_pattern(std::move(pattern))
    , m_locale(locale)
{
    QStringList forms { m_pattern };
    if (m_locale != QLocale::c())
        forms << longTimePatternWithoutZone(m_locale.timeFormat(QLocale::ShortFormat));
    for (const QString &form : QStringList(forms))
        forms << withoutSeconds(form);
    for (const QString &form : QStringList(forms))
        forms << withUnpaddedHour(form);
    forms << QStringLiteral("H:mm:ss") << QStringLiteral("H:mm");
    for (const QString &form : std::as_const(forms)) {
        if (!form.isEmpty() && !m_readPatterns.contains(form))
            m_readPatterns << form;
    }
}

QString PatternTimeFormat::format(QTime time) const
{
    // Cut the milliseconds off first, so no pattern can round them up.
    const QTime whole(time.hour(), time.minute(), time.second());
    return whole.toString(m_pattern);
}

std::optional<QTime> PatternTimeFormat::parse(const QString &text) const
{
    const QString t = text.trimmed();
    const bool ownTexts = m_locale != QLocale::c();
    for (const QString &form : m_readPatterns) {
        // The day-period texts as this program writes them ("AM"), then as the
        // locale itself does.
        QTime time = QTime::fromString(t, form);
        if (!time.isValid() && ownTexts)
            time = m_locale.toTime(t, form);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString longTimePatternWithoutZone(const QString &localePattern)
{
    QString out;
    bool quoted = false;
    for (const QChar c : localePattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

PatternTimeFormat systemTimeFormat()
{
    const QLocale locale = QLocale::system();
    return PatternTimeFormat(longTimePatternWithoutZone(locale.timeFormat(QLocale::LongFormat)), locale);
}
