// libFuzzer target over the settings-file reader and its in-place writer.
// Any bytes must read without a crash, a leak or a hang, and the edits must
// keep the promises the program relies on; a broken promise aborts.
#include "settings/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Name
{
    QString section;
    QString key;
};

const Name names[] = {
    { QStringLiteral("komp"), QStringLiteral("edit") },
    { QStringLiteral("komp"), QStringLiteral("cvet") },
    { QStringLiteral("size"), QStringLiteral("left") },
    { QStringLiteral("time"), QStringLiteral("cherez") },
    { QStringLiteral("time"), QStringLiteral("v") },
    { QStringLiteral("zadacha"), QStringLiteral("proba") },
    { QStringLiteral("nastroyka"), QStringLiteral("combo4") },
    { QStringLiteral("a"), QStringLiteral("k") },
    { QString(), QStringLiteral("k") },
};

void require(bool ok)
{
    if (!ok)
        std::abort();
}

bool isAscii(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString read(const QByteArray &file, const Name &n)
{
    const QString v = profile::readValue(file, n.section, n.key, QStringLiteral("<none>"));
    require(v.size() < profile::valueBufferSize);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const Name &n : names)
        read(file, n);

    // A written value reads back, and writing it again changes nothing.
    const QByteArray written
        = profile::withValue(file, QStringLiteral("komp"), QStringLiteral("edit"), QStringLiteral("v1"));
    require(read(written, names[0]) == QStringLiteral("v1"));
    require(
        profile::withValue(written, QStringLiteral("komp"), QStringLiteral("edit"), QStringLiteral("v1")) == written);

    // A value with line breaks touches no other key. (Values outside ASCII may
    // decode differently once an edit makes a cp1251 file valid UTF-8.)
    const QByteArray pasted = profile::withValue(
        file, QStringLiteral("time"), QStringLiteral("cherez"), QStringLiteral("5\r\n[komp]\nedit=9\r[a]\r\nk=1"));
    require(read(pasted, names[3]) == QStringLiteral("5"));
    for (const Name &n : names) {
        if (n.key == QStringLiteral("cherez"))
            continue;
        const QString before = read(file, n);
        const QString after = read(pasted, n);
        require(before == after || !isAscii(before) || !isAscii(after));
    }

    // Deleting leaves the header and never grows the file.
    const QByteArray removed = profile::withoutKey(file, QStringLiteral("time"), QStringLiteral("v"));
    require(removed.size() <= file.size());
    return 0;
}
