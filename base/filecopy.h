#pragma once

#include <QByteArray>
#include <QString>

// Replacing a file without ever losing it.
//
// The bytes go to a temporary file beside target, which is renamed over it
// only once every write and the flush to disk have succeeded, so a failed
// write (a full disk among others) leaves target as it was.
//
// On Unix, when target's folder takes no temporary file for want of rights
// but target itself may be read and written (an administrator's read-only
// program folder), target is written in place: the room for a longer file is
// claimed before any old byte is overwritten, every write is checked, and
// after a failure the old bytes and length are written back. Only a crash in
// the middle of that can leave target cut or mixed.
//
// On Unix the new file keeps the old one's owner, group and permission bits
// (not its set-id bits) where the process may set them (root), so that a
// save as root leaves the user's file the user's; otherwise it is the
// writer's, as any new file, in the old group when that is one of the
// writer's. Through a symbolic link, the file linked
// to is replaced (and its owner kept) and the link stays; whether it is
// written in place depends on the folder of that file, not of the link.
//
// On Linux the new file also keeps the old one's extended attributes where
// the process may set them, its POSIX ACL above all; where the ACL cannot be
// set, the group bits are cut to the owning group's own rights.
//
// Only regular files are read or replaced: a target or a source that is a
// FIFO, a device, a socket or a folder is refused without being waited on.
//
// Both return false on any failure.

// Replaces target's bytes with bytes. ownerFrom: the file whose owner, group
// and permission bits a new target takes (the old target moved aside); by
// default the target itself.
bool writeFileReplacing(const QString &target, const QByteArray &bytes, const QString &ownerFrom = QString());
// Copies source over target. Copying a file onto itself keeps it whole.
bool copyFileReplacing(const QString &source, const QString &target);
// The file that path names once its symbolic links are followed (as far as
// they lead, even to a file not there yet); path itself for a loop.
QString linkedFile(const QString &path);

// An advisory lock that instances of the program take on a file they read
// and write (the settings file), so that a save (a read, a change, a write)
// never interleaves with another instance's, and a read never sees a write in
// place half done.
//
// The lock is flock() on the folder that holds the file (the file a link
// leads to): a save that replaces the file gives it a new inode, so a lock on
// the file itself would not exclude a writer that opened the new one, and a
// lock file beside it cannot be made in a program folder the user may not
// write. The folder is there before the file and stays through every rename.
// Writes lock it exclusively, reads shared. Not for nesting: a second lock on
// the same folder in one process waits for the first.
//
// The wait is bounded: another instance that holds the lock longer (stopped,
// or hung on a network filesystem) leaves timedOut() true, and then a write
// fails as any refused write, keeping the file, while a read goes on. Where
// the folder cannot be locked at all (no flock there, or no right to open the
// folder) nothing is held and nothing is waited for. Windows: no lock.
class FileLock
{
public:
    enum class Kind { Read, Write };

    FileLock(const QString &file, Kind kind, int waitMs);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Whether another instance held the lock for the whole wait.
    bool timedOut() const { return m_timedOut; }

private:
    int m_fd = -1;
    bool m_timedOut = false;
};
