#pragma once

#include "platform/http.h"
#include "platform/http_request.h"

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
