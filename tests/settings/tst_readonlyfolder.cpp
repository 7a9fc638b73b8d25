// A program folder the user may not write, holding fass.ini and ba.mp3 that
// the user may write, as an administrator may install it: the settings and
// the signal are written in place there, and atomically everywhere else.
//
// The writes run in a child process of this test as a user without rights to
// the folder. Run as root (as in CI), the child drops to nobody with setpriv,
// since root writes any folder.

#include "base/apperror.h"
#include "base/filecopy.h"
#include "base/timefmt.h"
#include "childtest.h"
#include "settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using childtest::readAll;

// The child: "ini <path>" makes the save's kinds of write (a changed key, a
// new key, a deleted key); "copy <source> <target>" the signal's copy. It
// prints what it would show the user and exits 1 on a failure.
// "limited refused|killed ..." does the same with no file allowed to grow
// beyond the target's present length: a write beyond it fails as on a full
// disk, or the process is killed at that write (SIGXFSZ).
int childMain(const QStringList &given)
{
    QStringList args = given;
    if (args.value(0) == QLatin1String("whoami")) {
        std::printf("%d\n", int(::geteuid()));
        return 0;
    }
    if (args.value(0) == QLatin1String("limited")) {
        const bool killed = args.value(1) == QLatin1String("killed");
        args = args.mid(2);
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(args.last()).constData(), &st) != 0)
            return 2;
        const rlimit noCore { 0, 0 };
        const rlimit length { rlim_t(st.st_size), rlim_t(st.st_size) };
        if (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &length) != 0)
            return 2;
        std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    }
    if (args.value(0) == QLatin1String("copy"))
        return copyFileReplacing(args.value(1), args.value(2)) ? 0 : 1;
    try {
        const PatternTimeFormat format(QStringLiteral("H:mm:ss"));
        TIniFile ini(args.value(1), format);
        ini.WriteInteger(QStringLiteral("size"), QStringLiteral("left"), 300);
        ini.WriteInteger(QStringLiteral("komp"), QStringLiteral("cvet"), 7);
        ini.DeleteKey(QStringLiteral("time"), QStringLiteral("v"));
    } catch (const AppError &e) {
        std::printf("%s", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

ino_t inodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

const QByteArray iniBefore = "[size]\r\nleft=10\r\n[time]\r\nv=9:05:07\r\n[komp]\r\nedit=1\r\n";
const QByteArray iniAfter = "[size]\r\nleft=300\r\n[time]\r\n[komp]\r\nedit=1\r\ncvet=7\r\n";

} // namespace

class TestReadOnlyFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_asUser; // the command that runs this binary as a user without the rights

    QString folder() const { return m_dir.filePath(QStringLiteral("program")); }

    using Run = childtest::Run;

    // wrapper: a command the child runs under, such as strace.
    Run runChild(const QStringList &args, const QStringList &wrapper = {}) const
    {
        QProcessEnvironment env;
        if (!wrapper.isEmpty()) {
            // LeakSanitizer cannot run under ptrace: a sanitizer build's child
            // would fail at its exit.
            env = QProcessEnvironment::systemEnvironment();
            const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
        }
        return childtest::runChild(wrapper + m_asUser, args, env);
    }

    // The program folder with fass.ini and ba.mp3 as given; modes are octal.
    void makeFolder(int folderMode, int fileMode, const QByteArray &ini, const QByteArray &mp3)
    {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0755) == 0);
        for (const auto &[name, bytes] : { std::pair { "fass.ini", ini }, std::pair { "ba.mp3", mp3 } }) {
            const QString path = folder() + u'/' + QLatin1String(name);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(bytes), bytes.size());
            f.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), mode_t(folderMode)) == 0);
    }

    // A link to file in a folder the child may write; "" when it cannot be made.
    QString linkTo(const QString &file) const
    {
        const QString links = m_dir.filePath(QStringLiteral("links"));
        const QString link = links + u'/' + QFileInfo(file).fileName();
        if (!QDir().mkpath(links) || ::chmod(QFile::encodeName(links).constData(), 0777) != 0
            || !QFile::link(file, link))
            return {};
        return link;
    }

    QStringList entries() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // The signal a copy row chooses, readable by the child's user; "" when it
    // cannot be written.
    QString writeNewSignal(const QString &name = QStringLiteral("new.mp3"))
    {
        const QString from = m_dir.filePath(name);
        QFile f(from);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write("NEW SIGNAL") != 10)
            return {};
        f.close();
        return f.setPermissions(f.permissions() | QFile::ReadOther) ? from : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The child, run as another user, must reach the folder.
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        if (::geteuid() != 0) {
            m_asUser = QStringList { QCoreApplication::applicationFilePath() };
            return;
        }
        m_asUser = childtest::asNobody(QStringLiteral("--clear-groups"));
        const Run who = runChild({ QStringLiteral("whoami") });
        if (who.exitCode != 0 || who.output.trimmed() == QLatin1String("0"))
            QSKIP("Running as root, and setpriv cannot drop to the user nobody here (or nobody cannot run this "
                  "test binary): root writes any folder, so the cases cannot be shown");
    }

    void cleanup()
    {
        // Let the next case (and the removal at the end) into the folder again.
        ::chmod(QFile::encodeName(folder()).constData(), 0755);
        QDir(folder()).removeRecursively();
        QDir(m_dir.filePath(QStringLiteral("links"))).removeRecursively();
    }

    void settingsWrite_data()
    {
        // clang-format off
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("throughLink"); // fass.ini reached through a link in a writable folder
        QTest::newRow("writable file in a read-only folder: written in place") << 0555 << 0666 << true << true << false;
        QTest::newRow("writable folder: replaced through a temporary file") << 0777 << 0666 << true << false << false;
        QTest::newRow("read-only file in a read-only folder: refused") << 0555 << 0444 << false << true << false;
        QTest::newRow("read-only file in a writable folder: refused") << 0777 << 0444 << false << true << false;
        // What counts is the folder of the file linked to, not the link's.
        QTest::newRow("linked writable file in a read-only folder: written in place") << 0555 << 0666 << true << true << true;
        QTest::newRow("linked read-only file in a read-only folder: refused") << 0555 << 0444 << false << true << true;
        // clang-format on
    }

    void settingsWrite()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(bool, written);
        QFETCH(bool, inPlace);
        QFETCH(bool, throughLink);
        makeFolder(folderMode, fileMode, iniBefore, "OLD");
        const QString path = folder() + QStringLiteral("/fass.ini");
        const QString given = throughLink ? linkTo(path) : path;
        QVERIFY(!given.isEmpty());
        const ino_t inode = inodeOf(path);
        // Held open, the old file keeps its inode, which a later temporary
        // file could otherwise be given again once the old one is gone.
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));

        const Run run = runChild({ QStringLiteral("ini"), given });
        if (written) {
            QCOMPARE(run.output, QString());
            QCOMPARE(run.exitCode, 0);
        } else {
            QCOMPARE(run.output, QStringLiteral("Unable to write to ") + given);
            QCOMPARE(run.exitCode, 1);
        }
        if (throughLink)
            QVERIFY(QFileInfo(given).isSymLink());
        QCOMPARE(readAll(path), written ? iniAfter : iniBefore);
        QCOMPARE(inodeOf(path) == inode, inPlace);
        QCOMPARE(entries(), (QStringList { QStringLiteral("ba.mp3"), QStringLiteral("fass.ini") }));
    }

    void settingsFileMissingInAReadOnlyFolderIsRefused()
    {
        makeFolder(0555, 0666, iniBefore, "OLD");
        const QString path = folder() + QStringLiteral("/new.ini");
        const Run run = runChild({ QStringLiteral("ini"), path });
        QCOMPARE(run.output, QStringLiteral("Unable to write to ") + path);
        QVERIFY(!QFile::exists(path));
    }

    void signalCopy_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("source"); // "ba.mp3" for the signal itself
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("throughLink"); // ba.mp3 reached through a link in a writable folder
        QTest::newRow("writable signal in a read-only folder: copied in place")
            << 0555 << 0666 << QStringLiteral("new.mp3") << true << QByteArray("NEW SIGNAL") << true << false;
        QTest::newRow("writable folder: replaced through a temporary file")
            << 0777 << 0666 << QStringLiteral("new.mp3") << true << QByteArray("NEW SIGNAL") << false << false;
        QTest::newRow("read-only signal in a read-only folder: kept")
            << 0555 << 0444 << QStringLiteral("new.mp3") << false << QByteArray("OLD") << true << false;
        QTest::newRow("the signal chosen onto itself in a read-only folder stays whole")
            << 0555 << 0666 << QStringLiteral("ba.mp3") << true << QByteArray("OLD") << true << false;
        QTest::newRow("linked writable signal in a read-only folder: copied in place")
            << 0555 << 0666 << QStringLiteral("new.mp3") << true << QByteArray("NEW SIGNAL") << true << true;
    }

    void signalCopy()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, source);
        QFETCH(bool, copied);
        QFETCH(QByteArray, expected);
        QFETCH(bool, inPlace);
        QFETCH(bool, throughLink);
        makeFolder(folderMode, fileMode, iniBefore, "OLD");
        const QString target = folder() + QStringLiteral("/ba.mp3");
        const QString given = throughLink ? linkTo(target) : target;
        QVERIFY(!given.isEmpty());
        QString from = folder() + u'/' + source;
        if (source != QLatin1String("ba.mp3")) {
            from = writeNewSignal(source);
            QVERIFY(!from.isEmpty());
        }
        const ino_t inode = inodeOf(target);

        const Run run = runChild({ QStringLiteral("copy"), from, given });
        QCOMPARE(run.exitCode, copied ? 0 : 1);
        QCOMPARE(readAll(target), expected);
        QCOMPARE(inodeOf(target) == inode, inPlace);
        QCOMPARE(entries(), (QStringList { QStringLiteral("ba.mp3"), QStringLiteral("fass.ini") }));
    }

    // A FIFO as the signal, or chosen as the new one, would hold the copy up
    // for good (runChild gives up on the child after a while): it is refused
    // at once, and left as it is.
    void signalCopyRefusesAFifo_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("fifoIsTheSignal"); // otherwise the chosen file is the FIFO
        QTest::newRow("ba.mp3 a FIFO in a read-only folder: refused, not waited on") << 0555 << true;
        QTest::newRow("ba.mp3 a FIFO in a writable folder: refused, still a FIFO") << 0777 << true;
        QTest::newRow("a FIFO chosen, read-only folder: refused, not waited on") << 0555 << false;
        QTest::newRow("a FIFO chosen, writable folder: refused, not waited on") << 0777 << false;
    }

    void signalCopyRefusesAFifo()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, fifoIsTheSignal);
        makeFolder(0755, 0666, iniBefore, "OLD");
        const QString target = folder() + QStringLiteral("/ba.mp3");
        QString from = writeNewSignal();
        QVERIFY(!from.isEmpty());
        const QString fifo = fifoIsTheSignal ? target : m_dir.filePath(QStringLiteral("fifo.mp3"));
        QFile::remove(fifo);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(fifo).constData(), 0666) == 0);
        if (!fifoIsTheSignal)
            from = fifo;
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), mode_t(folderMode)) == 0);

        const Run run = runChild({ QStringLiteral("copy"), from, target });
        QVERIFY2(run.exitCode != -1 || run.crashed, "the copy was held up");
        QCOMPARE(run.exitCode, 1);
        struct stat st
        {
        };
        QVERIFY(::lstat(QFile::encodeName(target).constData(), &st) == 0);
        if (fifoIsTheSignal)
            QVERIFY(S_ISFIFO(st.st_mode));
        else
            QCOMPARE(readAll(target), QByteArray("OLD"));
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
            (QStringList { QStringLiteral("ba.mp3"), QStringLiteral("fass.ini") }));
    }

    // A write that cannot make the file longer, refused as on a full disk or
    // killed there, finds the old file whole: nothing was cut before the new
    // length was known to fit.
    void writeThatCannotGrow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("killed");
        const QString ini = QStringLiteral("ini");
        const QString copy = QStringLiteral("copy");
        QTest::newRow("settings in place, the growth refused: kept, error") << ini << 0555 << false;
        QTest::newRow("settings in place, killed at the growth: whole") << ini << 0555 << true;
        QTest::newRow("settings replaced, the growth refused: kept, error") << ini << 0777 << false;
        QTest::newRow("signal in place, the growth refused: kept") << copy << 0555 << false;
        QTest::newRow("signal in place, killed at the growth: whole") << copy << 0555 << true;
        QTest::newRow("signal replaced, the growth refused: kept") << copy << 0777 << false;
    }

    void writeThatCannotGrow()
    {
        QFETCH(QString, kind);
        QFETCH(int, folderMode);
        QFETCH(bool, killed);
        makeFolder(folderMode, 0666, iniBefore, "OLD");
        const bool isIni = kind == QLatin1String("ini");
        const QString target = folder() + (isIni ? QStringLiteral("/fass.ini") : QStringLiteral("/ba.mp3"));
        QStringList args { QStringLiteral("limited"), killed ? QStringLiteral("killed") : QStringLiteral("refused"),
            kind };
        if (!isIni) {
            const QString from = writeNewSignal();
            QVERIFY(!from.isEmpty());
            args << from;
        }
        args << target;

        const Run run = runChild(args);
        QCOMPARE(readAll(target), isIni ? iniBefore : QByteArray("OLD"));
        if (killed) {
            QVERIFY(run.crashed);
            return;
        }
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.output, isIni ? QStringLiteral("Unable to write to ") + target : QString());
        QCOMPARE(entries(), (QStringList { QStringLiteral("ba.mp3"), QStringLiteral("fass.ini") }));
    }

    // A write that fails late, with strace failing one call of the child:
    // in place the old bytes and length go back; a temporary file is dropped.
    void writeFailingMidwayKeepsTheOldBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("failure"); // what strace injects
        const QString ini = QStringLiteral("ini");
        const QString copy = QStringLiteral("copy");
        const QString overwrite = QStringLiteral("inject=write:error=EIO:when=2"); // the first write is the tail
        const QString sync = QStringLiteral("inject=fsync:error=EIO:when=1"); // after every new byte went in
        QTest::newRow("settings in place, the overwrite of the old bytes fails") << ini << 0555 << overwrite;
        QTest::newRow("settings in place, the flush to disk fails") << ini << 0555 << sync;
        QTest::newRow("settings replaced, the flush to disk fails") << ini << 0777 << sync;
        QTest::newRow("signal in place, the overwrite of the old bytes fails") << copy << 0555 << overwrite;
        QTest::newRow("signal in place, the flush to disk fails") << copy << 0555 << sync;
        QTest::newRow("signal replaced, the flush to disk fails") << copy << 0777 << sync;
    }

    void writeFailingMidwayKeepsTheOldBytes()
    {
        QFETCH(QString, kind);
        QFETCH(int, folderMode);
        QFETCH(QString, failure);
        const QStringList strace { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
            QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"), failure };
        const Run probe = runChild({ QStringLiteral("whoami") }, strace.mid(0, 5));
        if (probe.exitCode != 0 || probe.output.isEmpty())
            QSKIP("strace is not installed or may not trace here, so no write can be made to fail midway");

        makeFolder(folderMode, 0666, iniBefore, "OLD");
        const bool isIni = kind == QLatin1String("ini");
        const QString target = folder() + (isIni ? QStringLiteral("/fass.ini") : QStringLiteral("/ba.mp3"));
        QStringList args { kind };
        if (!isIni) {
            const QString from = writeNewSignal();
            QVERIFY(!from.isEmpty());
            args << from;
        }
        args << target;

        // In place, only the calls on the file itself count (a sanitizer's
        // runtime makes writes of its own); a temporary file has another name.
        const QStringList onTarget = folderMode == 0555 ? QStringList { QStringLiteral("-P"), target } : QStringList();
        const Run run = runChild(args, strace + onTarget);
        QCOMPARE(readAll(target), isIni ? iniBefore : QByteArray("OLD"));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.output, isIni ? QStringLiteral("Unable to write to ") + target : QString());
        QCOMPARE(entries(), (QStringList { QStringLiteral("ba.mp3"), QStringLiteral("fass.ini") }));
    }
};

int main(int argc, char **argv)
{
    return childtest::testOrChildMain<TestReadOnlyFolder>(argc, argv, childMain);
}

#include "tst_readonlyfolder.moc"
