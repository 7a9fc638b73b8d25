// Only for platform/system_*.cpp; the windows include platform/messages/messages.h.
#pragma once

#include "platform/messages/messages.h"

class QMessageBox;

class QtMessageBoxes final : public MessageBoxes
{
public:
    explicit QtMessageBoxes(QString title);
    void showError(const QString &message) override;
    void showMessage(const QString &text) override;

private:
    QString m_title;
};

// Shows the box modally and returns its answer. Windows keeps the box in front
// of a window that shows while it waits (messages_win32.cpp); elsewhere the
// window manager does (messages_linux.cpp).
int execMessageBox(QMessageBox &box);
