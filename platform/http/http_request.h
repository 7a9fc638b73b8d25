// Only for platform/http/ and its tests.
#pragma once

// What every HTTP client of the update check shares, whatever carries the
// bytes (libcurl on Linux, Winsock on Windows): the request head, the limits,
// the cookie jar and the reading of a reply. Kept in one place so the clients
// cannot come to send different requests.

#include "base/apperror.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The check blocks the whole program: it must end, whatever the server does.
namespace httplimits {
inline constexpr int connectTimeoutMs = 5000;
inline constexpr int totalTimeoutMs = 15000;
inline constexpr qint64 maxBodyBytes = 1024 * 1024;
} // namespace httplimits

// The header lines of the request, without line ends, in the order they are
// sent: Host (host as given, with its port), Accept, Accept-Encoding,
// User-Agent, then Cookie when cookie is not empty.
QByteArrayList httpRequestHeaders(const QString &host, const QByteArray &cookie);

// The whole request head of a GET of path, CR LF line ends and the empty line
// included: the exact bytes on the wire.
QByteArray httpRequestHead(const QString &host, const QString &path, const QByteArray &cookie);

// host without its ":port", in lower case: the name cookies belong to.
QString httpHostWithoutPort(const QString &host);

// The value of a "Name: value" header line when its name is name (lower
// case), or empty.
QByteArray httpHeaderValue(const QByteArray &line, const char *name);

// A cookie's Expires date as browsers read it: the day, month, year and time
// found among the words in any order (so "Thu, 01 Jan 1970 00:00:01 GMT",
// "Thursday, 01-Jan-70 00:00:01 GMT" and "Thu Jan  1 00:00:01 1970" all
// read), always UTC; nothing when one of them is missing or out of range.
std::optional<QDateTime> parseCookieDate(const QByteArray &text);

// Cookies set by replies, held in memory for the run (a small subset of the
// browser rules: host-only or Domain cookies, Path, Expires / Max-Age, Secure).
// Like a browser it keeps at most maxCookies, dropping the oldest first, and
// refuses a cookie larger than maxCookieBytes or one holding a control
// character, so no reply can swell or split the Cookie header of later requests.
class CookieJar
{
public:
    static constexpr qsizetype maxCookies = 50;
    static constexpr qsizetype maxCookieBytes = 4096; // name and value together

    // Stores (or, when already expired, removes) the cookie of one Set-Cookie
    // header value received for a request to host (without port) and path.
    void setCookie(const QByteArray &setCookie, const QString &host, const QString &path, const QDateTime &now);
    // The Cookie header value for a plain-HTTP request, empty when none match.
    QByteArray cookieHeader(const QString &host, const QString &path, const QDateTime &now) const;

private:
    struct Cookie
    {
        QByteArray name;
        QByteArray value;
        QString domain;
        bool hostOnly = true;
        QString path;
        bool secure = false;
        QDateTime expires; // invalid: for the session
    };
    // The cookie one Set-Cookie value sets, or nothing when it is refused.
    static std::optional<Cookie> parseSetCookie(
        const QByteArray &setCookie, const QString &host, const QString &path, const QDateTime &now);
    // Adds cookie, replaces the one of its name, domain and path, or (when
    // cookie has expired) removes that one.
    void store(const Cookie &cookie, const QDateTime &now);
    // Frees a place in a full jar: expired cookies go first, then the oldest.
    void makeRoom(const QDateTime &now);

    QList<Cookie> m_cookies; // oldest first; a replaced cookie keeps its place
};

// Takes in the header lines of a reply (status line excluded) to a request
// for host (without port) and path: stores the cookies it sets, whatever its
// status, as a browser would, and returns its Content-Type value.
QByteArray takeReplyHeaders(
    CookieJar &jar, const QByteArrayList &headers, const QString &host, const QString &path, const QDateTime &now);

// Raised for a reply body larger than maxBody bytes, by readChunkedBody() and
// both clients, with the one text they show for it.
class HttpBodyTooLarge : public AppError
{
public:
    explicit HttpBodyTooLarge(qint64 maxBody);
};

// Reads a chunked body off the front of buffer; more() appends what the server
// sent next to buffer and returns false at the end of the connection. A size
// line is 1 to 16 hex digits, then optionally blanks and an extension after
// ";" (ignored). Raises AppError for anything else on a size line, for chunk
// data not ended by CR LF and for a body cut short; HttpBodyTooLarge, before
// reading on, for a chunk that would take the body past maxBody. Shared so
// that the Winsock client's decoding runs in the Linux tests too.
QByteArray readChunkedBody(QByteArray &buffer, const std::function<bool()> &more, qint64 maxBody);

// Decodes a reply body with the charset its Content-Type declares. Without one
// (or with one we do not know) the body is taken as UTF-8 and, when it is not
// valid UTF-8, as cp1251, the code page the maker's Russian-language site was
// written in.
QString decodeHttpBody(const QByteArray &body, const QByteArray &contentType);

// How both clients end a reply read whole: raises AppError for a status that
// is not a success (2xx), otherwise returns the body decoded.
QString httpReplyText(long status, const QByteArray &body, const QByteArray &contentType);
