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
    static constexpr std::array<const char *, 12> months { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
        "sep", "oct", "nov", "dec" };
    std::optional<int> hour, minute, second, day, month, year;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(text.at(i)))
            ++i;
        qsizetype end = i;
        while (end < text.size() && !isDateDelimiter(text.at(end)))
            ++end;
        const QByteArray token = text.mid(i, end - i);
        i = end;
        if (token.isEmpty())
            continue;
        if (!hour) {
            qsizetype pos = 0;
            const auto h = readDigits(token, pos, 1, 2);
            if (h && pos < token.size() && token.at(pos) == ':') {
                ++pos;
                const auto m = readDigits(token, pos, 1, 2);
                if (m && pos < token.size() && token.at(pos) == ':') {
                    ++pos;
                    const auto s = readDigits(token, pos, 1, 2);
                    if (s) {
                        hour = h;
                        minute = m;
                        second = s;
                        continue;
                    }
                }
            }
        }
        if (!day) {
            qsizetype pos = 0;
            if (const auto d = readDigits(token, pos, 1, 2)) {
                day = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            const QByteArray name = token.left(3).toLower();
            const auto it = std::find_if(months.begin(), months.end(), [&](const char *m) { return name == m; });
            if (it != months.end()) {
                month = int(it - months.begin()) + 1;
                continue;
            }
        }
        if (!year) {
            qsizetype pos = 0;
            if (const auto y = readDigits(token, pos, 2, 4)) {
                year = y;
                continue;
            }
        }
    }
    if (!hour || !day || !month || !year)
        return std::nullopt;
    int y = *year;
    if (y >= 70 && y <= 99)
        y += 1900;
    else if (y >= 0 && y <= 69)
        y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const QDate date(y, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(*hour, *minute, *second), Qt::UTC);
}

void CookieJar::setCookie(const QByteArray &setCookie, const QString &host, const QString &path, const QDateTime &now)
{
    // A control character anywhere (a tab between attributes aside) makes the
    // whole header suspect: a CR sent back inside the Cookie header would end
    // it there, and the server would read what follows as a header of its own.
    const auto isControl = [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; };
    if (std::any_of(setCookie.cbegin(), setCookie.cend(), [&](char c) { return c != '\t' && isControl(c); }))
        return;
    const QList<QByteArray> parts = setCookie.split(';');
    const QByteArray pair = parts.value(0);
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0)
        return;
    Cookie cookie;
    cookie.name = pair.left(eq).trimmed();
    cookie.value = pair.mid(eq + 1).trimmed();
    if (cookie.name.isEmpty() || cookie.name.size() + cookie.value.size() > maxCookieBytes)
        return;
    if (std::any_of(cookie.name.cbegin(), cookie.name.cend(), isControl)
        || std::any_of(cookie.value.cbegin(), cookie.value.cend(), isControl))
        return;
    cookie.domain = host.toLower();
    cookie.path = defaultCookiePath(path);

    bool hasMaxAge = false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray attr = parts.at(i).trimmed();
        const qsizetype aeq = attr.indexOf('=');
        const QByteArray key = (aeq < 0 ? attr : attr.left(aeq)).trimmed().toLower();
        const QByteArray value = aeq < 0 ? QByteArray() : attr.mid(aeq + 1).trimmed();
        if (key == "max-age") {
            bool ok = false;
            const qint64 seconds = value.toLongLong(&ok);
            if (ok) {
                hasMaxAge = true;
                cookie.expires = seconds <= 0 ? QDateTime::fromSecsSinceEpoch(0, Qt::UTC) : now.addSecs(seconds);
            }
        } else if (key == "expires" && !hasMaxAge) {
            if (const auto when = parseCookieDate(value))
                cookie.expires = *when;
        } else if (key == "domain" && !value.isEmpty()) {
            QString domain = QString::fromLatin1(value).toLower();
            if (domain.startsWith(QLatin1Char('.')))
                domain.remove(0, 1);
            // A cookie for another site, or for a whole top-level domain, is refused.
            const QString requestHost = host.toLower();
            if (!domainMatches(requestHost, domain) || (!domain.contains(QLatin1Char('.')) && domain != requestHost))
                return;
            cookie.domain = domain;
            cookie.hostOnly = false;
        } else if (key == "path" && value.startsWith('/')) {
            cookie.path = QString::fromLatin1(value);
        } else if (key == "secure") {
            cookie.secure = true;
        }
    }

    const auto same = [&cookie](const Cookie &c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    };
    const auto it = std::find_if(m_cookies.begin(), m_cookies.end(), same);
    const bool expired = cookie.expires.isValid() && cookie.expires <= now;
    if (it != m_cookies.end()) {
        if (expired)
            m_cookies.erase(it);
        else
            *it = cookie;
    } else if (!expired) {
        if (m_cookies.size() >= maxCookies) {
            // Make room: expired cookies go first, then the oldest.
            m_cookies.removeIf([&now](const Cookie &c) { return c.expires.isValid() && c.expires <= now; });
            if (m_cookies.size() >= maxCookies)
                m_cookies.remove(0, m_cookies.size() - maxCookies + 1);
        }
        m_cookies << cookie;
    }
}

QByteArray CookieJar::cookieHeader(const QString &host, const QString &path, const QDateTime &now) const
{
    const QString h = host.toLower();
    QList<const Cookie *> matching;
    for (const Cookie &c : m_cookies) {
        if (c.secure || (c.expires.isValid() && c.expires <= now))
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

QByteArray readChunkedBody(QByteArray &buffer, const std::function<bool()> &more, qint64 maxBody)
{
    const auto bad = [] { return AppError(QStringLiteral("Bad chunk in the reply")); };
    QByteArray body;
    // Bytes of buffer already taken: dropped only before more() is asked, so
    // that a run of small chunks does not move the rest of the buffer each time.
    qsizetype pos = 0;
    const auto readMore = [&] {
        buffer.remove(0, pos);
        pos = 0;
        return more();
    };
    for (;;) {
        qsizetype lineEnd;
        while ((lineEnd = buffer.indexOf("\r\n", pos)) < 0) {
            if (buffer.size() - pos > maxChunkSizeLine || !readMore())
                throw bad();
        }
        if (lineEnd - pos > maxChunkSizeLine)
            throw bad();
        const std::optional<qint64> size = parseChunkSize(QByteArrayView(buffer).sliced(pos, lineEnd - pos));
        if (!size)
            throw bad();
        pos = lineEnd + 2;
        if (*size == 0) {
            // Trailers, then the empty line; a server that closes first is forgiven.
            while (buffer.indexOf("\r\n", pos) != pos && buffer.indexOf("\r\n\r\n", pos) < 0) {
                if (buffer.size() - pos > 64 * 1024 || !readMore())
                    break;
            }
            buffer.remove(0, pos);
            return body;
        }
        // The room left, not the sum: a size near the top of the range would wrap.
        if (*size > maxBody - body.size())
            throw HttpBodyTooLarge();
        while (buffer.size() - pos - *size < 2) {
            if (!readMore())
                throw AppError(QStringLiteral("The reply was cut short"));
        }
        const qsizetype end = pos + qsizetype(*size);
        if (buffer.at(end) != '\r' || buffer.at(end + 1) != '\n')
            throw bad();
        body.append(buffer.constData() + pos, qsizetype(*size));
        pos = end + 2;
    }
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
