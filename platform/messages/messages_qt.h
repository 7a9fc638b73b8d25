// Only for platform/system_*.cpp; the windows include platform/messages/messages.h.
#pragma once

#include "platform/messages/messages.h"

class QtMessageBoxes final : public MessageBoxes
{
public:
    explicit QtMessageBoxes(QString title);
    void showError(const QString &message) override;
    void showMessage(const QString &text) override;

private:
    QString m_title;
};
