#include "ui/handler.h"

#include "app/globals.h"
#include "base/apperror.h"
#include "platform/messages/messages.h"
#include "platform/platform.h"

void reportError(const std::exception &error)
{
    const auto *appError = dynamic_cast<const AppError *>(&error);
    const QString text = appError ? appError->message() : QString::fromLocal8Bit(error.what());
    platform().messages->showError(text);
}
