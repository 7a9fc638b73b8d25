#pragma once

#include <QString>

// Copies source over target, replacing it. The bytes go to a temporary file
// beside target, which is renamed over it only once complete, so a failed copy
// leaves target as it was, and copying a file onto itself keeps it whole.
// When target's folder takes no temporary file but target itself may be
// written, the source is read whole first and then written into target in
// place. Returns false on any failure.
bool copyFileReplacing(const QString &source, const QString &target);
