#pragma once

#include "platform/links.h"

class DesktopLinkOpener final : public LinkOpener
{
public:
    void open(const QUrl &url) override;
};
