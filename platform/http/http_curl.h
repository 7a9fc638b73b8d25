// Only for the HTTP module and its tests; the windows include platform/http/http.h.
#pragma once

#include "platform/http/http.h"
#include "platform/http/http_request.h"

#include <QString>

// HttpClient over libcurl's easy interface. Blocks until the reply is complete
// or fails; gives up after connectTimeoutMs to connect and totalTimeoutMs in
// all, and on a body larger than maxBodyBytes.
class CurlHttpClient final : public HttpClient
{
public:
    CurlHttpClient();
    ~CurlHttpClient() override;

    QString get(const QString &host, const QString &path) override;

    long connectTimeoutMs = httplimits::connectTimeoutMs;
    long totalTimeoutMs = httplimits::totalTimeoutMs;
    qint64 maxBodyBytes = httplimits::maxBodyBytes;

private:
    CookieJar m_cookies;
};
