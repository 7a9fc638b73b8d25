// Only for base/filecopy*.cpp: what the replace asks of the system, one file per OS.
#pragma once

#include <QFile>
#include <QString>

// The file a write replaces, as it was before the write.
struct OldFile
{
    // Something that exists and is not a regular file, left as it is.
    bool refused = false;
    bool exists = false;
    uint owner = 0;
    uint group = 0;
    uint mode = 0; // the permission bits
};

// The file through its symbolic links, as QSaveFile replaces the file a link
// points to. Any failure but a missing file is QSaveFile's to report.
OldFile oldFile(const QString &path);

// Opens path only when it is a regular file. A FIFO would hold up the open
// or the read for good and a device could be read without end: the open
// never waits, and the descriptor itself is checked, so nothing put in the
// file's place after the first look gets through.
bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode);

// Whether target's folder refuses the temporary file for want of rights,
// the one case where the file is written in place.
bool folderRefusesNewFiles(const QString &target);

// After the flush: what the system still holds goes to the disk, and a
// failure to get it there (a full disk some filesystems report only then)
// is a failed write.
bool syncedToDisk(QFileDevice &out);

// The new file gets the old one's owner and group, and with them its
// permission bits, where the process may set them.
void keepOwner(QFileDevice &out, const OldFile &old);

// The new file gets the old one's extended attributes, its ACL above all.
// After keepOwner, whose change of owner would clear them, and whose chmod
// would reset the ACL's mask.
void keepExtendedAttributes(QFileDevice &out, const QString &from);

// Claims the room for the file's new length before any old byte changes, so
// that a full disk fails here.
bool reserve(QFile &out, qint64 oldSize, qint64 newSize);

// Locks folder (exclusive for a write, shared for a read) for up to waitMs;
// returns what unlockFolder() lets go, or -1: timedOut set when another
// instance held it all along, not set where nothing can be locked there.
int lockFolder(const QString &folder, bool exclusive, int waitMs, bool &timedOut);
void unlockFolder(int lock);
