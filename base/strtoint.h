#pragma once

#include "base/apperror.h"

#include <QString>

#include <optional>

// Integer conversion with the rules of the platform's StrToInt: leading blanks,
// an optional sign, decimal digits or hexadecimal after "$", "0x" or "0X"; the
// whole text must be used and the value must fit a signed 32-bit integer.
std::optional<qint32> parseInt32(const QString &text);

// As parseInt32, but raises notAnInteger(text).
qint32 strToInt(const QString &text);

// The error of a text that does not convert: "'<text>' is not a valid integer value".
AppError notAnInteger(const QString &text);
