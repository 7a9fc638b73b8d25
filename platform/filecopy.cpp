#include "platform/filecopy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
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
    QFile out(target);
    // ReadWrite cuts nothing; the old bytes are kept to be written back.
    if (!out.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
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

bool writeFileReplacing(const QString &target, const QByteArray &bytes)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return folderRefusesNewFiles(target) && writeInPlace(target, bytes);
    if (!writeAll(out, bytes.constData(), bytes.size()) || !flushedToDisk(out)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool copyFileReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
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
