// The settings save and the signal copy on a full disk: a tmpfs of its own,
// filled so that exactly the given room is left. A write that does not fit
// must keep the old file byte for byte and say so; one that fits is written.
//
// Each case runs in a child process of this test, in a user and mount
// namespace of its own (unshare), so no real root is needed and nothing is
// mounted outside it. The child reports what it saw through files in this
// test's temporary folder, which it shares.

#include "base/apperror.h"
#include "base/filecopy.h"
#include "base/timefmt.h"
#include "childtest.h"
#include "settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using childtest::readAll;
using childtest::writeFile;

constexpr qint64 page = 4096;
constexpr qint64 diskSize = 1024 * 1024;
// The child's exit code when the full disk cannot be made here.
constexpr int cannotSetUp = 77;

// The old fass.ini, padded with a comment to size bytes.
QByteArray oldIni(qsizetype size)
{
    QByteArray ini = "[size]\r\nleft=10\r\n[komp]\r\nedit=1\r\n;";
    ini += QByteArray(size - ini.size() - 2, 'x');
    ini += "\r\n";
    return ini;
}

// The save's write: one new key at the end.
const QByteArray newKeyLine = "cvet=7\r\n";

// Distinct bytes for the old signal and the new one.
QByteArray signalBytes(char fill, qsizetype size)
{
    QByteArray bytes(size, fill);
    for (qsizetype i = 0; i < size; i += 97)
        bytes[i] = char(i / 97);
    return bytes;
}

qint64 freeBytes(const QString &path)
{
    struct statvfs st
    {
    };
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_bsize);
}

int setUpFailed(const char *what)
{
    std::printf("%s: %s\n", what, std::strerror(errno));
    return cannotSetUp;
}

// Namespace root may write any folder; without capabilities it is held to the
// folder's mode like any user.
bool dropCapabilities()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The child: <kind> <readOnlyFolder> <oldSize> <newSize> <free> <mount point> <report folder>.
// The kind "probe" only mounts the disk.
int childMain(const QStringList &args)
{
    const QString kind = args.value(0);
    const bool readOnly = args.value(1) == QLatin1String("1");
    const qsizetype oldSize = args.value(2).toLongLong();
    const qint64 room = args.value(4).toLongLong();
    const QString mnt = args.value(5);
    const QString report = args.value(6);

    const QByteArray size = "size=" + QByteArray::number(diskSize);
    if (::mount("noktavel-test", QFile::encodeName(mnt).constData(), "tmpfs", 0, size.constData()) != 0)
        return setUpFailed("mount tmpfs");
    if (kind == QLatin1String("probe"))
        return 0;
    const QString folder = mnt + QStringLiteral("/program");
    const QString ini = folder + QStringLiteral("/fass.ini");
    const QString ba = folder + QStringLiteral("/ba.mp3");
    if (!QDir().mkpath(folder) || !writeFile(ini, kind == QLatin1String("ini") ? oldIni(oldSize) : oldIni(200))
        || !writeFile(ba, signalBytes('O', kind == QLatin1String("copy") ? oldSize : 3)))
        return setUpFailed("make the program folder");
    ::chmod(QFile::encodeName(ini).constData(), 0666);
    ::chmod(QFile::encodeName(ba).constData(), 0666);

    // Fill the disk, then give back exactly the room asked for.
    const QByteArray filler = QFile::encodeName(mnt + QStringLiteral("/filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return setUpFailed("create the filler");
    static const char block[page] = {};
    qint64 filled = 0;
    while (::write(fd, block, page) == page)
        filled += page;
    if (errno != ENOSPC || ::ftruncate(fd, filled - room) != 0)
        return setUpFailed("fill the disk");
    ::close(fd);
    const qint64 before = freeBytes(mnt);
    if (before != room) {
        std::printf(
            "the disk has %lld bytes free, not %lld\n", static_cast<long long>(before), static_cast<long long>(room));
        return cannotSetUp;
    }

    if (readOnly) {
        if (::chmod(QFile::encodeName(folder).constData(), 0555) != 0 || !dropCapabilities())
            return setUpFailed("make the folder read-only");
        const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/probe"));
        if (::mkdir(probe.constData(), 0700) == 0 || errno != EACCES) {
            std::printf("the read-only folder still takes new files\n");
            return cannotSetUp;
        }
    }

    bool ok = true;
    QString message;
    if (kind == QLatin1String("ini")) {
        try {
            const PatternTimeFormat format(QStringLiteral("H:mm:ss"));
            TIniFile settings(ini, format);
            settings.WriteInteger(QStringLiteral("komp"), QStringLiteral("cvet"), 7);
        } catch (const AppError &e) {
            ok = false;
            message = e.message();
        }
    } else {
        ok = copyFileReplacing(report + QStringLiteral("/new.mp3"), ba);
    }

    const QStringList entries
        = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    const bool reported
        = writeFile(report + QStringLiteral("/result"), readAll(kind == QLatin1String("ini") ? ini : ba))
        && writeFile(report + QStringLiteral("/message"), message.toUtf8())
        && writeFile(report + QStringLiteral("/entries"), entries.join(u'\n').toUtf8())
        && writeFile(report + QStringLiteral("/free"), QByteArray::number(freeBytes(mnt)));
    if (!reported)
        return setUpFailed("report");
    return ok ? 0 : 1;
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_case = 0;

    struct Run
    {
        bool started = false;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int exitCode = -1;
        QString output;
    };

    // This binary's child in a user and mount namespace of its own.
    static Run runInNamespace(const QStringList &args)
    {
        QProcess p;
        p.setProgram(QStringLiteral("unshare"));
        p.setArguments(
            QStringList { QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                QCoreApplication::applicationFilePath(), QLatin1String(childtest::childFlag) }
            + args);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start();
        if (!p.waitForStarted(30000))
            return {};
        if (!p.waitForFinished(60000))
            p.kill();
        p.waitForFinished(5000);
        return { true, p.exitStatus(), p.exitCode(), QString::fromLocal8Bit(p.readAll()).trimmed() };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (::sysconf(_SC_PAGESIZE) != page)
            QSKIP("The cases are measured in the 4 KB pages of tmpfs, and this system's pages are of another size");
        const QString mnt = m_dir.filePath(QStringLiteral("probe"));
        QVERIFY(QDir().mkpath(mnt));
        const Run probe = runInNamespace({ QStringLiteral("probe"), QStringLiteral("0"), QStringLiteral("0"),
            QStringLiteral("0"), QStringLiteral("0"), mnt, m_dir.path() });
        if (!probe.started || probe.status != QProcess::NormalExit || probe.exitCode != 0)
            QSKIP(qPrintable(QStringLiteral("No tmpfs of the test's own can be mounted here: it needs unshare and "
                                            "user and mount namespaces (")
                + (probe.started ? probe.output : QStringLiteral("unshare cannot be run")) + u')'));
    }

    void write_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind"); // "ini": the save of one new key; "copy": "Изменить сигнал"
        QTest::addColumn<bool>("readOnlyFolder"); // the files then are written in place
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<int>("newSize"); // of the chosen signal
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("written");

        const QString ini = QStringLiteral("ini");
        const QString copy = QStringLiteral("copy");
        QTest::newRow("settings, writable folder, full disk: kept, error") << ini << false << 4092 << 0 << 0 << false;
        QTest::newRow("settings, writable folder, two pages free: written") << ini << false << 4092 << 0 << 8192 << true;
        QTest::newRow("settings in place, full disk, the key needs a new page: kept, error") << ini << true << 4092 << 0 << 0 << false;
        QTest::newRow("settings in place, full disk, the key fits the last page: written") << ini << true << 100 << 0 << 0 << true;
        QTest::newRow("signal of 10 KB, writable folder, no room: kept") << copy << false << 3000 << 10240 << 0 << false;
        QTest::newRow("signal of 70 KB, writable folder, 68 KB free: kept") << copy << false << 3000 << 71680 << 69632 << false;
        QTest::newRow("signal of 70 KB, writable folder, 72 KB free: copied") << copy << false << 3000 << 71680 << 73728 << true;
        QTest::newRow("signal of 10 KB in place, no room: kept") << copy << true << 3000 << 10240 << 0 << false;
        QTest::newRow("signal of 70 KB in place, 64 KB free: kept") << copy << true << 3000 << 71680 << 65536 << false;
        // The old signal's own page takes the first bytes of the new one.
        QTest::newRow("signal of 70 KB in place, 68 KB free: copied") << copy << true << 3000 << 71680 << 69632 << true;
        // clang-format on
    }

    void write()
    {
        QFETCH(QString, kind);
        QFETCH(bool, readOnlyFolder);
        QFETCH(int, oldSize);
        QFETCH(int, newSize);
        QFETCH(int, room);
        QFETCH(bool, written);

        const QString report = m_dir.filePath(QString::number(++m_case));
        const QString mnt = report + QStringLiteral("/mnt");
        QVERIFY(QDir().mkpath(mnt));
        const QByteArray newSignal = signalBytes('N', newSize);
        QVERIFY(writeFile(report + QStringLiteral("/new.mp3"), newSignal));

        const Run run = runInNamespace({ kind, readOnlyFolder ? QStringLiteral("1") : QStringLiteral("0"),
            QString::number(oldSize), QString::number(newSize), QString::number(room), mnt, report });
        QVERIFY2(run.started && run.status == QProcess::NormalExit && QFile::exists(report + QStringLiteral("/result")),
            qPrintable(run.output));

        const QString target = mnt
            + (kind == QLatin1String("ini") ? QStringLiteral("/program/fass.ini") : QStringLiteral("/program/ba.mp3"));
        const QByteArray before = kind == QLatin1String("ini") ? oldIni(oldSize) : signalBytes('O', oldSize);
        const QByteArray after = kind == QLatin1String("ini") ? before + newKeyLine : newSignal;
        const QByteArray result = readAll(report + QStringLiteral("/result"));
        QCOMPARE(result.size(), (written ? after : before).size());
        QVERIFY2(result == (written ? after : before), written ? "not the new bytes" : "not the old bytes");
        QCOMPARE(run.exitCode, written ? 0 : 1);
        QCOMPARE(QString::fromUtf8(readAll(report + QStringLiteral("/message"))),
            written || kind != QLatin1String("ini") ? QString() : QStringLiteral("Unable to write to ") + target);
        // No temporary file left behind, and no room kept by a failed write.
        QCOMPARE(QString::fromUtf8(readAll(report + QStringLiteral("/entries"))), QStringLiteral("ba.mp3\nfass.ini"));
        if (!written)
            QCOMPARE(readAll(report + QStringLiteral("/free")).toLongLong(), qint64(room));
    }
};

int main(int argc, char **argv)
{
    return childtest::testOrChildMain<TestFullDisk>(argc, argv, childMain);
}

#include "tst_fulldisk.moc"
