#include "base/filecopy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Writes all of size bytes. The devices are unbuffered, so a failure (a full
// disk) shows here and not in a flush that QSaveFile::commit() would not
// check.
bool writeAll(QIODevice &out, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 n = out.write(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool writeAt(QFile &out, qint64 offset, const char *data, qint64 size)
{
    return out.seek(offset) && writeAll(out, data, size);
}

bool flushedToDisk(QFileDevice &out)
{
    if (!out.flush() || out.error() != QFileDevice::NoError)
        return false;
#ifdef Q_OS_UNIX
    // Some filesystems (NFS, and any with a quota on the server) report a
    // full disk only here. EINVAL: a file that cannot be synced at all.
    if (::fsync(out.handle()) != 0 && errno != EINVAL)
        return false;
#endif
    return true;
}

// Whether target's folder refuses the temporary file for want of rights,
// the one case where the file is written in place.
bool folderRefusesNewFiles(const QString &target)
{
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
#else
    // As with QSaveFile's own fallback, Windows never writes in place.
    Q_UNUSED(target);
    return false;
#endif
}

// Opens path only when it is a regular file. A FIFO would hold up the open
// or the read for good and a device could be read without end: the open
// never waits, and the descriptor itself is checked, so nothing put in the
// file's place after the first look gets through.
bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int access = mode & QIODevice::WriteOnly ? O_RDWR : O_RDONLY;
    const int fd = ::open(name.constData(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    return file.open(mode);
#endif
}

// The file a write replaces, as it was before the write.
struct OldFile
{
    // Something that exists and is not a regular file, left as it is.
    bool refused = false;
#ifdef Q_OS_UNIX
    bool exists = false;
    struct stat st
    {
    };
#endif
};

OldFile oldFile(const QString &path)
{
    OldFile old;
#ifdef Q_OS_UNIX
    // Through a symbolic link, as QSaveFile replaces the file it points to.
    // Any failure but a missing file is QSaveFile's to report.
    old.exists = ::stat(QFile::encodeName(path).constData(), &old.st) == 0;
    old.refused = old.exists && !S_ISREG(old.st.st_mode);
#else
    Q_UNUSED(path);
#endif
    return old;
}

// The new file gets the old one's owner and group, and with them its
// permission bits, where the process may set them (root; a user for a file of its own
// and one of its groups): a save by root must not leave the user a file the
// user can no longer write, or even read. Anyone else keeps at least the old
// group when it is one of theirs, and the mode as QSaveFile copied it, which
// gives the new owner, the writer, the rights it had on the old file.
void keepOwner(QFileDevice &out, const OldFile &old)
{
#ifdef Q_OS_UNIX
    struct stat now
    {
    };
    const int fd = out.handle();
    if (!old.exists || fd < 0 || ::fstat(fd, &now) != 0)
        return;
    const uid_t uid = old.st.st_uid;
    const gid_t gid = old.st.st_gid;
    const bool ownerKept = (now.st_uid == uid && now.st_gid == gid) || ::fchown(fd, uid, gid) == 0;
    if (!ownerKept) {
        // Refused (EPERM), or a filesystem without owners: the group, when
        // it is one of this user's, and otherwise the file is this user's as
        // it always was.
        if (now.st_gid != gid) {
            [[maybe_unused]] const int groupKept = ::fchown(fd, uid_t(-1), gid);
        }
        return;
    }
    // Only after the owner, whose change clears the set-id bits; those stay
    // cleared, as a write by anyone but the owner clears them. Should it
    // fail, the mode QSaveFile copied stays.
    const mode_t mode = old.st.st_mode & 0777;
    if ((now.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
#else
    Q_UNUSED(out);
    Q_UNUSED(old);
#endif
}

// Claims the room for the file's new length before any old byte changes, so
// that a full disk fails here.
bool reserve(QFile &out, qint64 oldSize, qint64 newSize)
{
#ifdef Q_OS_LINUX
    const int rc = ::posix_fallocate(out.handle(), oldSize, newSize - oldSize);
    // A filesystem that cannot preallocate: the new tail is still written
    // before the old bytes (see writeInPlace), which finds a full disk just
    // as well, except on a filesystem that copies on write.
    return rc == 0 || rc == EOPNOTSUPP || rc == EINVAL || rc == ENOSYS;
#else
    // Elsewhere the new tail written first finds a full disk.
    Q_UNUSED(out);
    Q_UNUSED(oldSize);
    Q_UNUSED(newSize);
    return true;
#endif
}

// Writes bytes into target itself. Nothing old is overwritten before the new
// length fits, and after any failure the old bytes and length go back.
bool writeInPlace(const QString &target, const QByteArray &bytes)
{
    QFile out;
    // ReadWrite cuts nothing; the old bytes are kept to be written back.
    if (!openRegularFile(out, target, QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray old = out.readAll();
    if (out.error() != QFileDevice::NoError)
        return false;
    if (old == bytes)
        return true;
    const qint64 oldSize = old.size();
    const qint64 newSize = bytes.size();

    if (newSize > oldSize) {
        // The tail goes beyond the old end: writing it first touches no old byte.
        if (!reserve(out, oldSize, newSize) || !writeAt(out, oldSize, bytes.constData() + oldSize, newSize - oldSize)) {
            out.resize(oldSize);
            return false;
        }
    }
    // The old part from its first changed byte; only a crash here (or in the
    // tail's write above) can still leave the file cut or mixed.
    const qint64 common = qMin(oldSize, newSize);
    qint64 from = 0;
    while (from < common && old.at(from) == bytes.at(from))
        ++from;
    if (writeAt(out, from, bytes.constData() + from, common - from) && (newSize >= oldSize || out.resize(newSize))
        && flushedToDisk(out))
        return true;

    writeAt(out, from, old.constData() + from, oldSize - from);
    out.resize(oldSize);
    flushedToDisk(out);
    return false;
}

} // namespace

bool writeFileReplacing(const QString &target, const QByteArray &bytes, const QString &ownerFrom)
{
    const OldFile old = oldFile(target);
    if (old.refused)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return folderRefusesNewFiles(target) && writeInPlace(target, bytes);
    keepOwner(out, ownerFrom.isEmpty() ? old : oldFile(ownerFrom));
    if (!writeAll(out, bytes.constData(), bytes.size()) || !flushedToDisk(out)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool copyFileReplacing(const QString &source, const QString &target)
{
    QFile in;
    if (!openRegularFile(in, source, QIODevice::ReadOnly))
        return false;
    const OldFile old = oldFile(target);
    if (old.refused)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (!folderRefusesNewFiles(target))
            return false;
        // The whole source is read before target is written, so a file
        // copied onto itself (or onto a link to itself) stays whole.
        const QByteArray bytes = in.readAll();
        return in.error() == QFileDevice::NoError && writeInPlace(target, bytes);
    }
    keepOwner(out, old);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (!writeAll(out, buffer, n)) {
            out.cancelWriting();
            return false;
        }
    }
    if (!flushedToDisk(out)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
