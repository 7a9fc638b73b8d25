#include "platform/http/http_request.h"

#include "base/apperror.h"
#include "base/cp1251.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <limits>

namespace {

bool isCp1251(const QByteArray &charset)
{
    const QByteArray c = charset.toLower();
    return c == "windows-1251" || c == "cp1251" || c == "x-cp1251" || c == "cp-1251";
}

QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

bool isIpAddress(const QString &host)
{
    if (host.contains(QLatin1Char(':')))
        return true;
    for (const QChar c : host) {
        if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    }
    return !host.isEmpty();
}

bool domainMatches(const QString &host, const QString &domain)
{
    if (host == domain)
        return true;
    return !isIpAddress(host) && host.endsWith(QLatin1Char('.') + domain);
}

QString defaultCookiePath(const QString &requestPath)
{
    if (!requestPath.startsWith(QLatin1Char('/')))
        return QStringLiteral("/");
    const qsizetype slash = requestPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : requestPath.left(slash);
}

bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    return cookiePath.endsWith(QLatin1Char('/')) || requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

bool isDateDelimiter(char c)
{
    const auto u = uchar(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A chunk's size line holds no more than this, extensions included.
constexpr qsizetype maxChunkSizeLine = 1024;

// The size on a chunk's size line (its CR LF excluded): 1 to 16 hex digits,
// as many as libcurl takes (leading zeros count), then optionally blanks and
// an extension after ";", which is ignored. Nothing for anything else, a sign,
// a blank in front or a "0x" included, and for a size past the largest qint64.
std::optional<qint64> parseChunkSize(QByteArrayView line)
{
    quint64 size = 0;
    qsizetype i = 0;
    for (; i < line.size() && hexValue(line.at(i)) >= 0; ++i) {
        if (i == 16)
            return std::nullopt;
        size = size << 4 | quint64(hexValue(line.at(i)));
    }
    if (i == 0 || size > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t'))
        ++i;
    if (i < line.size() && line.at(i) != ';')
        return std::nullopt;
    return qint64(size);
}

// Reads min..max digits at token[pos], moving pos past them.
std::optional<int> readDigits(const QByteArray &token, qsizetype &pos, int min, int max)
{
    int value = 0;
    int count = 0;
    while (pos < token.size() && isDigit(token.at(pos)) && count < max) {
        value = value * 10 + (token.at(pos) - '0');
        ++pos;
        ++count;
    }
    if (count < min || (pos < token.size() && isDigit(token.at(pos))))
        return std::nullopt;
    return value;
}

struct TimeOfDay
{
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The parts of a cookie date found so far.
struct DateParts
{
    std::optional<TimeOfDay> time;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
};

// The words of a cookie date: the runs between delimiters.
QByteArrayList dateTokens(const QByteArray &text)
{
    QByteArrayList tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(text.at(i)))
            ++i;
        qsizetype end = i;
        while (end < text.size() && !isDateDelimiter(text.at(end)))
            ++end;
        if (end > i)
            tokens << text.mid(i, end - i);
        i = end;
    }
    return tokens;
}

// One field of a time at token[pos], one or two digits, then the ":" when
// another field follows; moves pos past them.
std::optional<int> readTimeField(const QByteArray &token, qsizetype &pos, bool colonFollows)
{
    const std::optional<int> value = readDigits(token, pos, 1, 2);
    if (!value || !colonFollows)
        return value;
    if (pos >= token.size() || token.at(pos) != ':')
        return std::nullopt;
    ++pos;
    return value;
}

// "h:m:s", anything but a digit after.
std::optional<TimeOfDay> readTime(const QByteArray &token)
{
    qsizetype pos = 0;
    const std::optional<int> hour = readTimeField(token, pos, true);
    const std::optional<int> minute = hour ? readTimeField(token, pos, true) : std::nullopt;
    const std::optional<int> second = minute ? readTimeField(token, pos, false) : std::nullopt;
    if (!second)
        return std::nullopt;
    return TimeOfDay { *hour, *minute, *second };
}

std::optional<int> readDayOfMonth(const QByteArray &token)
{
    qsizetype pos = 0;
    return readDigits(token, pos, 1, 2);
}

// A month by its first three letters, in any case: 1 to 12.
std::optional<int> readMonth(const QByteArray &token)
{
    static constexpr std::array<const char *, 12> months { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
        "sep", "oct", "nov", "dec" };
    if (token.size() < 3)
        return std::nullopt;
    const QByteArray name = token.left(3).toLower();
    const auto it = std::find_if(months.begin(), months.end(), [&name](const char *m) { return name == m; });
    if (it == months.end())
        return std::nullopt;
    return int(it - months.begin()) + 1;
}

std::optional<int> readYear(const QByteArray &token)
{
    qsizetype pos = 0;
    return readDigits(token, pos, 2, 4);
}

// Sets part from token when part is still missing and token reads as it.
template<typename T, typename Read> bool fillMissing(std::optional<T> &part, Read read, const QByteArray &token)
{
    if (part)
        return false;
    part = read(token);
    return part.has_value();
}

// Gives token to the first part still missing that reads it, trying time, day,
// month and year in that order; false when none takes it (a weekday, a zone).
bool takeDateToken(DateParts &parts, const QByteArray &token)
{
    return fillMissing(parts.time, readTime, token) || fillMissing(parts.day, readDayOfMonth, token)
        || fillMissing(parts.month, readMonth, token) || fillMissing(parts.year, readYear, token);
}

// A two-digit year as browsers read it: 70 to 99 in the 1900s, 0 to 69 in the 2000s.
int fullYear(int year)
{
    if (year >= 70 && year <= 99)
        return year + 1900;
    if (year >= 0 && year <= 69)
        return year + 2000;
    return year;
}

// The date the parts make, UTC; nothing when one is missing or out of range.
std::optional<QDateTime> dateFromParts(const DateParts &parts)
{
    if (!parts.time || !parts.day || !parts.month || !parts.year)
        return std::nullopt;
    const TimeOfDay &t = *parts.time;
    const int year = fullYear(*parts.year);
    if (*parts.day < 1 || *parts.day > 31 || year < 1601 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    const QDate date(year, *parts.month, *parts.day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(t.hour, t.minute, t.second), Qt::UTC);
}

bool isControl(char c)
{
    return uchar(c) < 0x20 || uchar(c) == 0x7F;
}

bool hasControl(const QByteArray &bytes)
{
    return std::any_of(bytes.cbegin(), bytes.cend(), isControl);
}

bool hasExpired(const QDateTime &expires, const QDateTime &now)
{
    return expires.isValid() && expires <= now;
}

struct NameValue
{
    QByteArray name;
    QByteArray value;
};

// A cookie's name and value from the pair before the first ";", blanks
// trimmed. Nothing without "=", for an empty name, for the two together
// larger than maxBytes, and for a control character (a tab too) in either.
std::optional<NameValue> readNameValue(const QByteArray &pair, qsizetype maxBytes)
{
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    NameValue cookie { pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed() };
    if (cookie.name.isEmpty() || cookie.name.size() + cookie.value.size() > maxBytes)
        return std::nullopt;
    if (hasControl(cookie.name) || hasControl(cookie.value))
        return std::nullopt;
    return cookie;
}

// An attribute after a cookie's name and value: its name in lower case and
// its value, blanks trimmed.
struct CookieAttribute
{
    QByteArray key;
    QByteArray value;
};

// The attributes of the Set-Cookie value split at its ";"s into parts.
QList<CookieAttribute> cookieAttributes(const QList<QByteArray> &parts)
{
    QList<CookieAttribute> attributes;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray attr = parts.at(i).trimmed();
        const qsizetype eq = attr.indexOf('=');
        attributes.append({ (eq < 0 ? attr : attr.left(eq)).trimmed().toLower(),
            eq < 0 ? QByteArray() : attr.mid(eq + 1).trimmed() });
    }
    return attributes;
}

// The end of a Max-Age of value seconds from now, long past for none or
// fewer; nothing when value is not a whole number.
std::optional<QDateTime> maxAgeExpiry(const QByteArray &value, const QDateTime &now)
{
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return seconds <= 0 ? QDateTime::fromSecsSinceEpoch(0, Qt::UTC) : now.addSecs(seconds);
}

// When the cookie ends: the last readable Max-Age wins over any Expires,
// whichever comes first; else the last readable Expires; else invalid, for
// the session.
QDateTime cookieExpiry(const QList<CookieAttribute> &attributes, const QDateTime &now)
{
    std::optional<QDateTime> byMaxAge;
    std::optional<QDateTime> byExpires;
    for (const auto &[key, value] : attributes) {
        if (key == "max-age") {
            if (const auto expiry = maxAgeExpiry(value, now))
                byMaxAge = expiry;
        } else if (key == "expires") {
            if (const auto when = parseCookieDate(value))
                byExpires = when;
        }
    }
    return byMaxAge ? *byMaxAge : byExpires.value_or(QDateTime());
}

// The domain a Domain attribute's value names, lower case and without its
// leading dot; nothing for another site or a whole top-level domain, for
// which the cookie is refused.
std::optional<QString> cookieDomain(const QByteArray &value, const QString &host)
{
    QString domain = QString::fromLatin1(value).toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    const QString requestHost = host.toLower();
    if (!domainMatches(requestHost, domain) || (!domain.contains(QLatin1Char('.')) && domain != requestHost))
        return std::nullopt;
    return domain;
}

// Reads a chunked body's framing off the front of a buffer that more() fills.
class ChunkReader
{
public:
    ChunkReader(QByteArray &buffer, const std::function<bool()> &more)
        : m_buffer(buffer)
        , m_more(more)
    { }

    // The size on the next size line, its CR LF taken.
    qint64 readSizeLine()
    {
        qsizetype lineEnd = -1;
        while ((lineEnd = m_buffer.indexOf("\r\n", m_pos)) < 0) {
            if (m_buffer.size() - m_pos > maxChunkSizeLine || !readMore())
                throw badChunk();
        }
        if (lineEnd - m_pos > maxChunkSizeLine)
            throw badChunk();
        const std::optional<qint64> size = parseChunkSize(QByteArrayView(m_buffer).sliced(m_pos, lineEnd - m_pos));
        if (!size)
            throw badChunk();
        m_pos = lineEnd + 2;
        return *size;
    }

    // Appends the size bytes of chunk data to body, and takes their CR LF.
    void readChunkData(qint64 size, QByteArray &body)
    {
        while (m_buffer.size() - m_pos - size < 2) {
            if (!readMore())
                throw AppError(QStringLiteral("The reply was cut short"));
        }
        const qsizetype end = m_pos + qsizetype(size);
        if (m_buffer.at(end) != '\r' || m_buffer.at(end + 1) != '\n')
            throw badChunk();
        body.append(m_buffer.constData() + m_pos, qsizetype(size));
        m_pos = end + 2;
    }

    // After the last chunk: waits for the trailers and the empty line that
    // end the body (a server that closes first is forgiven), then drops what
    // was taken, leaving them in the buffer.
    void awaitTrailers()
    {
        while (m_buffer.indexOf("\r\n", m_pos) != m_pos && m_buffer.indexOf("\r\n\r\n", m_pos) < 0) {
            if (m_buffer.size() - m_pos > maxTrailerBytes || !readMore())
                break;
        }
        m_buffer.remove(0, m_pos);
    }

private:
    static constexpr qsizetype maxTrailerBytes = 64 * 1024;

    static AppError badChunk() { return AppError(QStringLiteral("Bad chunk in the reply")); }

    bool readMore()
    {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        return m_more();
    }

    QByteArray &m_buffer;
    const std::function<bool()> &m_more;
    // Bytes of the buffer already taken: dropped only before more() is asked,
    // so that a run of small chunks does not move the rest of the buffer each time.
    qsizetype m_pos = 0;
};

} // namespace

QByteArrayList httpRequestHeaders(const QString &host, const QByteArray &cookie)
{
    QByteArrayList lines { "Host: " + host.toUtf8(),
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", "Accept-Encoding: identity",
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)" };
    if (!cookie.isEmpty())
        lines << "Cookie: " + cookie;
    return lines;
}

QByteArray httpRequestHead(const QString &host, const QString &path, const QByteArray &cookie)
{
    QByteArray head = "GET " + path.toUtf8() + " HTTP/1.1\r\n";
    const QByteArrayList headers = httpRequestHeaders(host, cookie);
    for (const QByteArray &line : headers)
        head += line + "\r\n";
    return head + "\r\n";
}

QString httpHostWithoutPort(const QString &host)
{
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? host : host.left(colon)).toLower();
}

QByteArray httpHeaderValue(const QByteArray &line, const char *name)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed().toLower() != name)
        return {};
    return line.mid(colon + 1).trimmed();
}

std::optional<QDateTime> parseCookieDate(const QByteArray &text)
{
    DateParts parts;
    const QByteArrayList tokens = dateTokens(text);
    for (const QByteArray &token : tokens)
        takeDateToken(parts, token);
    return dateFromParts(parts);
}

void CookieJar::setCookie(const QByteArray &setCookie, const QString &host, const QString &path, const QDateTime &now)
{
    if (const std::optional<Cookie> cookie = parseSetCookie(setCookie, host, path, now))
        store(*cookie, now);
}

std::optional<CookieJar::Cookie> CookieJar::parseSetCookie(
    const QByteArray &setCookie, const QString &host, const QString &path, const QDateTime &now)
{
    // A control character anywhere (a tab between attributes aside) makes the
    // whole header suspect: a CR sent back inside the Cookie header would end
    // it there, and the server would read what follows as a header of its own.
    if (std::any_of(setCookie.cbegin(), setCookie.cend(), [](char c) { return c != '\t' && isControl(c); }))
        return std::nullopt;
    const QList<QByteArray> parts = setCookie.split(';');
    const std::optional<NameValue> pair = readNameValue(parts.value(0), maxCookieBytes);
    if (!pair)
        return std::nullopt;
    Cookie cookie;
    cookie.name = pair->name;
    cookie.value = pair->value;
    cookie.domain = host.toLower();
    cookie.path = defaultCookiePath(path);
    const QList<CookieAttribute> attributes = cookieAttributes(parts);
    cookie.expires = cookieExpiry(attributes, now);
    for (const auto &[key, value] : attributes) {
        if (key == "domain" && !value.isEmpty()) {
            const std::optional<QString> domain = cookieDomain(value, host);
            if (!domain)
                return std::nullopt;
            cookie.domain = *domain;
            cookie.hostOnly = false;
        } else if (key == "path" && value.startsWith('/')) {
            cookie.path = QString::fromLatin1(value);
        } else if (key == "secure") {
            cookie.secure = true;
        }
    }
    return cookie;
}

void CookieJar::store(const Cookie &cookie, const QDateTime &now)
{
    const auto same = [&cookie](const Cookie &c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    };
    const auto it = std::find_if(m_cookies.begin(), m_cookies.end(), same);
    const bool expired = hasExpired(cookie.expires, now);
    if (it != m_cookies.end()) {
        if (expired)
            m_cookies.erase(it);
        else
            *it = cookie;
    } else if (!expired) {
        makeRoom(now);
        m_cookies << cookie;
    }
}

void CookieJar::makeRoom(const QDateTime &now)
{
    if (m_cookies.size() < maxCookies)
        return;
    m_cookies.removeIf([&now](const Cookie &c) { return hasExpired(c.expires, now); });
    if (m_cookies.size() >= maxCookies)
        m_cookies.remove(0, m_cookies.size() - maxCookies + 1);
}

QByteArray CookieJar::cookieHeader(const QString &host, const QString &path, const QDateTime &now) const
{
    const QString h = host.toLower();
    QList<const Cookie *> matching;
    for (const Cookie &c : m_cookies) {
        if (c.secure || hasExpired(c.expires, now))
            continue;
        if (c.hostOnly ? h != c.domain : !domainMatches(h, c.domain))
            continue;
        if (!pathMatches(path, c.path))
            continue;
        matching << &c;
    }
    // Longer paths first, as browsers send them.
    std::stable_sort(matching.begin(), matching.end(),
        [](const Cookie *a, const Cookie *b) { return a->path.size() > b->path.size(); });
    QByteArray header;
    for (const Cookie *c : matching) {
        if (!header.isEmpty())
            header += "; ";
        header += c->name + '=' + c->value;
    }
    return header;
}

QByteArray takeReplyHeaders(
    CookieJar &jar, const QByteArrayList &headers, const QString &host, const QString &path, const QDateTime &now)
{
    QByteArray contentType;
    for (const QByteArray &line : headers) {
        const QByteArray setCookie = httpHeaderValue(line, "set-cookie");
        if (!setCookie.isEmpty())
            jar.setCookie(setCookie, host, path, now);
        const QByteArray type = httpHeaderValue(line, "content-type");
        if (!type.isEmpty())
            contentType = type;
    }
    return contentType;
}

HttpBodyTooLarge::HttpBodyTooLarge(qint64 maxBody)
    : AppError(QStringLiteral("The reply is larger than %1 bytes").arg(maxBody))
{ }

QByteArray readChunkedBody(QByteArray &buffer, const std::function<bool()> &more, qint64 maxBody)
{
    ChunkReader reader(buffer, more);
    QByteArray body;
    for (qint64 size = reader.readSizeLine(); size != 0; size = reader.readSizeLine()) {
        // The room left, not the sum: a size near the top of the range would wrap.
        if (size > maxBody - body.size())
            throw HttpBodyTooLarge(maxBody);
        reader.readChunkData(size, body);
    }
    reader.awaitTrailers();
    return body;
}

QString decodeHttpBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (isCp1251(charset))
        return fromCp1251(body);
    if (!charset.isEmpty()) {
        QStringDecoder declared(charset.constData());
        if (declared.isValid())
            return declared.decode(body);
    }
    // Nothing (usable) declared: UTF-8 when the bytes are valid UTF-8,
    // otherwise cp1251, the code page a Russian-language site of this kind
    // serves its plain files in.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? fromCp1251(body) : text;
}

QString httpReplyText(long status, const QByteArray &body, const QByteArray &contentType)
{
    if (status < 200 || status > 299)
        throw AppError(QStringLiteral("HTTP/1.1 %1").arg(status));
    return decodeHttpBody(body, contentType);
}
