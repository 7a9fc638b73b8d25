#pragma once

#include <QString>

// Modal message boxes. showError is the default error handler's box (stop icon,
// OK); showMessage is the plain information box with one OK button.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual void showError(const QString &message) = 0;
    virtual void showMessage(const QString &text) = 0;
};

// The error box adds a full stop when the message does not end in one.
QString errorBoxText(const QString &message);

// The title the boxes carry: the executable's file name up to its first dot,
// every letter after the first in lower case, the first as it stands.
QString applicationTitle(const QString &executablePath);
