#include "base/filecopy_p.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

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
} // namespace

OldFile oldFile(const QString &path)
{
    OldFile old;
    struct stat st
    {
    };
    old.exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    old.refused = old.exists && !S_ISREG(st.st_mode);
    old.owner = st.st_uid;
    old.group = st.st_gid;
    old.mode = st.st_mode & 07777;
    return old;
}

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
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
}

bool folderRefusesNewFiles(const QString &target)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool syncedToDisk(QFileDevice &out)
{
    // Some filesystems (NFS, and any with a quota on the server) report a
    // full disk only here. EINVAL: a file that cannot be synced at all.
    return ::fsync(out.handle()) == 0 || errno == EINVAL;
}

// Where the process may set them (root; a user for a file of its own and one
// of its groups): a save by root must not leave the user a file the user can
// no longer write, or even read. Anyone else keeps at least the old group
// when it is one of theirs, and the mode as QSaveFile copied it, which gives
// the new owner, the writer, the rights it had on the old file.
void keepOwner(QFileDevice &out, const OldFile &old)
{
    struct stat now
    {
    };
    const int fd = out.handle();
    if (!old.exists || fd < 0 || ::fstat(fd, &now) != 0)
        return;
    const uid_t uid = old.owner;
    const gid_t gid = old.group;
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
    const mode_t mode = old.mode & 0777;
    if ((now.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
}

// As an editor keeps them: without the ACL (system.posix_acl_access) named
// users lose their rights, and the group bits, which are the ACL's mask,
// would hand the owning group the mask's rights. Where the ACL cannot be set,
// the group bits are cut to the group's own rights, never widened. File
// capabilities, a privilege like the set-id bits, are not carried over; a
// write clears them too.
void keepExtendedAttributes(QFileDevice &out, const QString &from)
{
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
}

bool reserve(QFile &out, qint64 oldSize, qint64 newSize)
{
    const int rc = ::posix_fallocate(out.handle(), oldSize, newSize - oldSize);
    // A filesystem that cannot preallocate: the new tail is still written
    // before the old bytes (see writeInPlace), which finds a full disk just
    // as well, except on a filesystem that copies on write.
    return rc == 0 || rc == EOPNOTSUPP || rc == EINVAL || rc == ENOSYS;
}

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

void unlockFolder(int lock)
{
    // Closing lets the lock go.
    if (lock >= 0)
        ::close(lock);
}
