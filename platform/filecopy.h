#pragma once

#include <QString>

// Copies source over target, replacing it. The bytes go to a temporary file
// beside target, which is renamed over it only once complete, so a failed copy
// leaves target as it was, and copying a file onto itself keeps it whole.
// Returns false on any failure.
bool copyFileReplacing(const QString &source, const QString &target);
