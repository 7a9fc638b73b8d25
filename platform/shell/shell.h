#pragma once

#include <QUrl>

// Hands an address to the user's default browser; the result is not examined.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual void open(const QUrl &url) = 0;
};
