/*
 * Turns an AppError thrown by a step into its message; other exceptions pass through.
 */
#include "testsupport.h"

#include "base/apperror.h"

QString raisedMessage(const std::function<void()> &step)
{
    try {
        step();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}
