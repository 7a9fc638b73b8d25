#include "base/filecopy.h"

#include "base/filecopy_p.h"

#include <QFileInfo>
#include <QSaveFile>

#include <functional>
#include <optional>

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
    return out.flush() && out.error() == QFileDevice::NoError && syncedToDisk(out);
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

// The one way a file is replaced. The new bytes go to a temporary file beside
// target, which takes the owner and attributes of ownerFrom (target when
// empty); writeBody writes them. Where target's folder refuses the temporary
// file, wholeBytes gives them all for a write in place, or nothing on failure.
bool replaceFile(const QString &target, const QString &ownerFrom, const std::function<bool(QIODevice &)> &writeBody,
    const std::function<std::optional<QByteArray>()> &wholeBytes)
{
    const OldFile old = oldFile(target);
    if (old.refused)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (!folderRefusesNewFiles(target))
            return false;
        const std::optional<QByteArray> bytes = wholeBytes();
        return bytes && writeInPlace(target, *bytes);
    }
    const QString from = ownerFrom.isEmpty() ? target : ownerFrom;
    keepOwner(out, ownerFrom.isEmpty() ? old : oldFile(ownerFrom));
    keepExtendedAttributes(out, from);
    if (!writeBody(out) || !flushedToDisk(out)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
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
    return replaceFile(
        linkedFile(given), ownerFrom,
        [&bytes](QIODevice &out) { return writeAll(out, bytes.constData(), bytes.size()); },
        [&bytes] { return std::optional(bytes); });
}

bool copyFileReplacing(const QString &source, const QString &given)
{
    QFile in;
    if (!openRegularFile(in, source, QIODevice::ReadOnly))
        return false;
    const auto copy = [&in](QIODevice &out) {
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n <= 0)
                return n == 0;
            if (!writeAll(out, buffer, n))
                return false;
        }
    };
    // The whole source is read before target is written, so a file copied
    // onto itself (or onto a link to itself) stays whole.
    const auto whole = [&in]() -> std::optional<QByteArray> {
        QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    };
    return replaceFile(linkedFile(given), QString(), copy, whole);
}

FileLock::FileLock(const QString &file, Kind kind, int waitMs)
{
    // In the body: m_timedOut is set after m_fd in the member order.
    m_fd = lockFolder(QFileInfo(linkedFile(file)).absolutePath(), kind == Kind::Write, waitMs, m_timedOut);
}

FileLock::~FileLock()
{
    unlockFolder(m_fd);
}
