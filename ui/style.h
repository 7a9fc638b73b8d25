#pragma once

#include <QString>

// Applies a style compiled into the program, looked up by name without regard
// to case. Raises "Style '<name>' not found" when there is none of that name.
void applyStyle(const QString &name);
