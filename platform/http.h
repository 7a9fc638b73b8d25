#pragma once

#include <QByteArray>
#include <QString>

// A blocking HTTP GET. Returns the reply's body decoded to text; raises on
// every failure (no connection, a status that is not a success, a timeout).
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual QString get(const QString &host, const QString &path) = 0;
};
