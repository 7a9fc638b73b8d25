// Only for platform/system_win32.cpp and its tests; the windows include platform/http/http.h.
#pragma once

#include "platform/http/http.h"
#include "platform/http/http_request.h"

// HttpClient over Winsock: a plain HTTP/1.1 GET with no proxy, whatever the
// system's settings say, sending exactly the bytes of httpRequestHead(). It
// blocks until the reply is complete or fails; gives up after
// connectTimeoutMs to connect and totalTimeoutMs in all, and on a body larger
// than maxBodyBytes. Redirects are not followed.
class WinsockHttpClient final : public HttpClient
{
public:
    WinsockHttpClient();
    ~WinsockHttpClient() override;

    QString get(const QString &host, const QString &path) override;

    int connectTimeoutMs = httplimits::connectTimeoutMs;
    int totalTimeoutMs = httplimits::totalTimeoutMs;
    qint64 maxBodyBytes = httplimits::maxBodyBytes;
    // A server may send this much head (status line and headers) at most.
    qint64 maxHeadBytes = 300 * 1024;

private:
    CookieJar m_cookies;
};
