#include "base/filecopy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <cstring>
#include <sys/xattr.h>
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

#ifdef Q_OS_LINUX
// The rights of the owning group in a POSIX ACL as the kernel stores it (a
// version, then tag, permission and id per entry), or -1 when unknown.
int aclGroupRights(const QByteArray &acl)
{
    constexpr qsizetype header = 4;
    constexpr qsizetype entry = 8;
    constexpr quint16 groupObj = 0x04;
    for (qsizetype at = header; at + entry <= acl.size(); at += entry) {
        quint16 tag = 0;
        quint16 perm = 0;
        std::memcpy(&tag, acl.constData() + at, sizeof tag);
        std::memcpy(&perm, acl.constData() + at + 2, sizeof perm);
        if (tag == groupObj)
            return perm & 07;
    }
    return -1;
}

QByteArray attribute(const char *path, const char *name)
{
    for (;;) {
        const ssize_t size = ::getxattr(path, name, nullptr, 0);
        if (size < 0)
            return {};
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t n = ::getxattr(path, name, value.data(), value.size());
        if (n >= 0) {
            value.truncate(n);
            return value;
        }
        if (errno != ERANGE) // ERANGE: it grew in between; ask again
            return {};
    }
}
#endif

// The new file gets the old one's extended attributes where the process may
// set them, above all its POSIX ACL (system.posix_acl_access), as an editor
// keeps them: without it named users lose their rights, and the group bits,
// which are the ACL's mask, would hand the owning group the mask's rights.
// Where the ACL cannot be set, the group bits are cut to the group's own
// rights, never widened. File capabilities, a privilege like the set-id bits,
// are not carried over; a write clears them too. After keepOwner, whose
// change of owner would clear them, and whose chmod would reset the mask.
void keepExtendedAttributes(QFileDevice &out, const QString &from)
{
#ifdef Q_OS_LINUX
    const int fd = out.handle();
    const QByteArray path = QFile::encodeName(from);
    if (fd < 0)
        return;
    QByteArray names(1024, Qt::Uninitialized);
    ssize_t n;
    while ((n = ::listxattr(path.constData(), names.data(), names.size())) < 0 && errno == ERANGE) {
        const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
        if (size < 0)
            return;
        names.resize(qMax<qsizetype>(size, names.size() * 2));
    }
    if (n < 0)
        return; // a filesystem without them, or a missing old file
    constexpr char acl[] = "system.posix_acl_access";
    bool hasAcl = false;
    for (const char *name = names.constData(); name < names.constData() + n; name += std::strlen(name) + 1) {
        const bool isAcl = std::strcmp(name, acl) == 0;
        hasAcl = hasAcl || isAcl;
        if (std::strcmp(name, "security.capability") == 0)
            continue;
        const QByteArray value = attribute(path.constData(), name);
        const bool kept = !value.isNull() && ::fsetxattr(fd, name, value.constData(), value.size(), 0) == 0;
        if (!isAcl || kept)
            continue; // any other attribute only where the process may
        // The group bits may at most be what the group itself was given.
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0)
            continue;
        const int rights = aclGroupRights(value);
        const mode_t group = rights < 0 ? 0 : mode_t(rights) << 3;
        ::fchmod(fd, (st.st_mode & 07707) | (st.st_mode & group));
    }
    // An ACL the folder's default gave the temporary file, which the old file
    // did not have: the mode set from the old one stands alone again.
    if (!hasAcl)
        ::fremovexattr(fd, acl);
#else
    Q_UNUSED(out);
    Q_UNUSED(from);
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

QString linkedFile(const QString &path)
{
    // As QSaveFile follows them, so that both look at the same folder; a loop
    // of links is left to fail as it will.
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

bool writeFileReplacing(const QString &given, const QByteArray &bytes, const QString &ownerFrom)
{
    // A link's folder says nothing of whether the file linked to may be
    // replaced, or must be written in place.
    const QString target = linkedFile(given);
    const OldFile old = oldFile(target);
    if (old.refused)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return folderRefusesNewFiles(target) && writeInPlace(target, bytes);
    const QString from = ownerFrom.isEmpty() ? target : ownerFrom;
    keepOwner(out, ownerFrom.isEmpty() ? old : oldFile(ownerFrom));
    keepExtendedAttributes(out, from);
    if (!writeAll(out, bytes.constData(), bytes.size()) || !flushedToDisk(out)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool copyFileReplacing(const QString &source, const QString &given)
{
    const QString target = linkedFile(given);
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
    keepExtendedAttributes(out, target);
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

namespace {

#ifdef Q_OS_UNIX
// The descriptor of the locked folder; -1 with timedOut false where no lock
// can be had there at all.
int lockFolder(const QString &folder, bool exclusive, int waitMs, bool &timedOut)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    const int op = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    QElapsedTimer waited;
    waited.start();
    // flock() has no timeout of its own: poll, often enough that a lock let
    // go between two saves of the other instance is seen.
    for (;;) {
        if (::flock(fd, op) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // a filesystem without flock (ENOLCK, EBADF on NFS)
        if (waited.hasExpired(waitMs)) {
            timedOut = true;
            break;
        }
        QThread::usleep(500);
    }
    ::close(fd);
    return -1;
}
#endif

} // namespace

FileLock::FileLock(const QString &file, Kind kind, int waitMs)
{
#ifdef Q_OS_UNIX
    const QString folder = QFileInfo(linkedFile(file)).absolutePath();
    m_fd = lockFolder(folder, kind == Kind::Write, waitMs, m_timedOut);
#else
    Q_UNUSED(file);
    Q_UNUSED(kind);
    Q_UNUSED(waitMs);
#endif
}

FileLock::~FileLock()
{
#ifdef Q_OS_UNIX
    // Closing lets the lock go.
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}
