/*
 * Turns text into a signed 32-bit integer in one left-to-right scan: blanks, sign, base prefix,
 * then digits. parseInt32 reports failure as an empty optional, which strToInt turns into the
 * exception built by notAnInteger.
 */
#include "base/strtoint.h"

#include "base/apperror.h"

#include <limits>

std::optional<qint32> parseInt32(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0')
        && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign or a bare prefix such as "-$" ends here instead of passing as 0.
    if (i >= n)
        return std::nullopt;

    // Accumulate the magnitude in 64 bits; anything past 2^31 cannot fit either sign.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Tested after each digit, so value enters the next step at 2^31 at most and cannot
        // overflow 64 bits.
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // The loop lets 2147483648 through for the minimum's sake: "-2147483648" passes here, the same
    // digits without the minus do not.
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return static_cast<qint32>(value);
}

qint32 strToInt(const QString &text)
{
    if (const auto value = parseInt32(text))
        return *value;
    throw notAnInteger(text);
}

AppError notAnInteger(const QString &text)
{
    return AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
