#pragma once

#include <QString>

// A blocking HTTP GET of http://<host><path>. host may carry ":port". Returns
// the body of a successful (2xx) reply decoded to text; raises on every other
// outcome (no connection, a status that is not a success, a redirect, a
// timeout, a body too large to be the small text asked for).
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual QString get(const QString &host, const QString &path) = 0;
};
