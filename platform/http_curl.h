#pragma once

#include "platform/http.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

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
    QList<Cookie> m_cookies; // oldest first; a replaced cookie keeps its place
};

// Decodes a reply body with the charset its Content-Type declares. Without one
// (or with one we do not know) the body is taken as UTF-8 and, when it is not
// valid UTF-8, as cp1251, the code page the maker's Russian-language site was
// written in.
QString decodeHttpBody(const QByteArray &body, const QByteArray &contentType);

// HttpClient over libcurl's easy interface. Blocks until the reply is complete
// or fails; gives up after connectTimeoutMs to connect and totalTimeoutMs in
// all, and on a body larger than maxBodyBytes.
class CurlHttpClient final : public HttpClient
{
public:
    CurlHttpClient();
    ~CurlHttpClient() override;

    QString get(const QString &host, const QString &path) override;

    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    qint64 maxBodyBytes = 1024 * 1024;

private:
    CookieJar m_cookies;
};
