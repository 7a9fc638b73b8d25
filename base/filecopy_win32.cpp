#include "base/filecopy_p.h"

// Windows replaces a file through QSaveFile alone, as Qt does: owners,
// ACLs, in-place writes and a lock between instances are not its business.

OldFile oldFile(const QString &)
{
    return {};
}

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    file.setFileName(path);
    return file.open(mode);
}

bool folderRefusesNewFiles(const QString &)
{
    // As with QSaveFile's own fallback, Windows never writes in place.
    return false;
}

bool syncedToDisk(QFileDevice &)
{
    return true;
}

void keepOwner(QFileDevice &, const OldFile &)
{ }

void keepExtendedAttributes(QFileDevice &, const QString &)
{ }

bool reserve(QFile &, qint64, qint64)
{
    // The new tail written first finds a full disk.
    return true;
}

int lockFolder(const QString &, bool, int, bool &)
{
    return -1;
}

void unlockFolder(int)
{ }
