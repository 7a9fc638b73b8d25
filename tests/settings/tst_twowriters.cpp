// Two instances saving fass.ini at once: neither may garble the file, and
// neither may lose the other's change, whether the file is replaced through a
// temporary file or written in place (a program folder the user may not
// write). Another instance that holds the file is waited for, briefly.
//
// The writers are child processes of this test, run side by side. Run as root
// (as in CI) they drop to nobody with setpriv, since root writes any folder.

#include "base/apperror.h"
#include "childtest.h"
#include "settings/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using childtest::readAll;

const QString sSection = QStringLiteral("s");

// What writer name stores in round i: a value whose length changes from round
// to round, so that in place every write moves the bytes after it.
QString key(const QString &name, int i)
{
    return name + QString::number(i);
}

QString value(const QString &name, int i)
{
    return QString(8 + (i * 7) % 40, name.at(0).toUpper());
}

// A section after the one written, so that each new key moves it.
const QByteArray iniBefore = "[s]\r\n[t]\r\nmark=kept\r\n";

bool waitForFile(const QString &path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path)) {
        if (t.hasExpired(ms))
            return false;
        QThread::msleep(1);
    }
    return true;
}

// The child:
// "writer <path> <name> <rounds> <go>": once the file go exists, saves key
//   name<i> in each round i, as one save of the program each;
// "read <path>": prints the value of t/mark;
// "write <path>": saves t/mark=new;
// "hold <path> <ms> <held>": holds the settings file for ms as another instance
//   saving it would (the folder of the file locked), and says so by making held.
// It prints what it would show the user and exits 1 on a failure.
int childMain(const QStringList &args)
{
    const QString kind = args.value(0);
    const QString path = args.value(1);
    if (kind == QLatin1String("whoami")) {
        std::printf("%d\n", int(::geteuid()));
        return 0;
    }
    if (kind == QLatin1String("hold")) {
        const int fd
            = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || !childtest::writeFile(args.value(3), "held"))
            return 2;
        QThread::msleep(args.value(2).toULong());
        return 0;
    }
    try {
        if (kind == QLatin1String("read")) {
            std::printf("%s",
                profile::readString(path, QStringLiteral("t"), QStringLiteral("mark"), QString()).toUtf8().constData());
        } else if (kind == QLatin1String("write")) {
            profile::writeString(path, QStringLiteral("t"), QStringLiteral("mark"), QStringLiteral("new"));
        } else if (kind == QLatin1String("writer")) {
            const QString name = args.value(2);
            const int rounds = args.value(3).toInt();
            if (!waitForFile(args.value(4), 30000))
                return 2;
            for (int i = 0; i < rounds; ++i)
                profile::writeString(path, sSection, key(name, i), value(name, i));
        }
    } catch (const AppError &e) {
        std::printf("%s", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

struct Outcome
{
    int lost = 0; // keys missing, or with another value
    int garbled = 0; // lines that no writer wrote, or written twice
};

// What the file holds against what writers a and b wrote in rounds rounds.
Outcome check(const QByteArray &file, int rounds)
{
    QSet<QByteArray> expected;
    for (const QString &name : { QStringLiteral("a"), QStringLiteral("b") }) {
        for (int i = 0; i < rounds; ++i)
            expected.insert((key(name, i) + u'=' + value(name, i)).toUtf8());
    }
    Outcome o;
    QSet<QByteArray> seen;
    QList<QByteArray> lines = file.split('\n');
    if (lines.isEmpty() || !lines.takeLast().isEmpty())
        ++o.garbled; // no final line end
    for (QByteArray line : lines) {
        if (!line.endsWith('\r')) {
            ++o.garbled;
            continue;
        }
        line.chop(1);
        if (line == "[s]" || line == "[t]" || line == "mark=kept")
            continue;
        if (!expected.contains(line) || seen.contains(line))
            ++o.garbled;
        seen.insert(line);
    }
    for (const QByteArray &line : expected)
        o.lost += seen.contains(line) ? 0 : 1;
    if (!file.startsWith("[s]\r\n") || !file.endsWith("[t]\r\nmark=kept\r\n") || file.contains('\0'))
        ++o.garbled;
    return o;
}

} // namespace

class TestTwoWriters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_asUser; // this binary as a user held to the folder's mode

    QString folder() const { return m_dir.filePath(QStringLiteral("program")); }
    QString ini() const { return folder() + QStringLiteral("/fass.ini"); }

    void makeFolder(int folderMode)
    {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0755) == 0);
        QVERIFY(childtest::writeFile(ini(), iniBefore));
        QVERIFY(::chmod(QFile::encodeName(ini()).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), mode_t(folderMode)) == 0);
    }

    std::unique_ptr<QProcess> start(const QStringList &args) const { return childtest::startChild(m_asUser, args); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777) == 0);
        if (::geteuid() != 0) {
            m_asUser = QStringList { QCoreApplication::applicationFilePath() };
            return;
        }
        m_asUser = childtest::asNobody(QStringLiteral("--clear-groups"));
        const auto who = childtest::finishChild(*start({ QStringLiteral("whoami") }));
        if (who.exitCode != 0 || who.output.trimmed() == QLatin1String("0"))
            QSKIP("Running as root, and setpriv cannot drop to the user nobody here: root writes any folder, so "
                  "the in-place write cannot be shown");
    }

    void cleanup()
    {
        ::chmod(QFile::encodeName(folder()).constData(), 0755);
        QDir(folder()).removeRecursively();
        QFile::remove(m_dir.filePath(QStringLiteral("go")));
        QFile::remove(m_dir.filePath(QStringLiteral("held")));
    }

    void twoWritersLoseNothing_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::newRow("writable folder: each save replaces the file") << 0777;
        QTest::newRow("read-only folder: each save writes the file in place") << 0555;
    }

    void twoWritersLoseNothing()
    {
        QFETCH(int, folderMode);
        constexpr int rounds = 300;
        makeFolder(folderMode);
        const QString go = m_dir.filePath(QStringLiteral("go"));
        const QString n = QString::number(rounds);
        const auto a = start({ QStringLiteral("writer"), ini(), QStringLiteral("a"), n, go });
        const auto b = start({ QStringLiteral("writer"), ini(), QStringLiteral("b"), n, go });
        QVERIFY(a->waitForStarted() && b->waitForStarted());
        QVERIFY(childtest::writeFile(go, "go"));
        const auto ra = childtest::finishChild(*a, 120000);
        const auto rb = childtest::finishChild(*b, 120000);

        const QByteArray file = readAll(ini());
        const Outcome o = check(file, rounds);
        qInfo("%d rounds of two writers: %d of %d keys lost, %d lines garbled", rounds, o.lost, 2 * rounds, o.garbled);
        QCOMPARE(ra.output, QString());
        QCOMPARE(rb.output, QString());
        QCOMPARE(ra.exitCode, 0);
        QCOMPARE(rb.exitCode, 0);
        QCOMPARE(o.garbled, 0);
        QCOMPARE(o.lost, 0);
    }

    // Another instance in the middle of a save: a read and a write wait for
    // it, and a write it holds up beyond the wait fails as any refused write,
    // with the file left as it was, while a read goes on.
    void anotherInstanceIsWaitedFor_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("after");
        const int longer = profile::lockWaitMs + 2000;
        const QByteArray written = "[s]\r\n[t]\r\nmark=new\r\n";
        QTest::newRow("a read waits for the other's save") << QStringLiteral("read") << 700 << QStringLiteral("kept") << iniBefore;
        QTest::newRow("a write waits for the other's save") << QStringLiteral("write") << 700 << QString() << written;
        QTest::newRow("a write held up beyond the wait fails and keeps the file")
            << QStringLiteral("write") << longer << QStringLiteral("Unable to write to ") << iniBefore;
        QTest::newRow("a read held up beyond the wait reads the file") << QStringLiteral("read") << longer << QStringLiteral("kept") << iniBefore;
        // clang-format on
    }

    void anotherInstanceIsWaitedFor()
    {
        QFETCH(QString, kind);
        QFETCH(int, heldMs);
        QFETCH(QString, output);
        QFETCH(QByteArray, after);
        makeFolder(0555);
        const QString held = m_dir.filePath(QStringLiteral("held"));
        const auto holder = start({ QStringLiteral("hold"), ini(), QString::number(heldMs), held });
        QVERIFY(waitForFile(held, 10000));
        QElapsedTimer t;
        t.start();
        const auto run = childtest::finishChild(*start({ kind, ini() }));
        const qint64 took = t.elapsed();
        holder->kill();
        holder->waitForFinished();

        QCOMPARE(run.output, output.endsWith(u' ') ? output + ini() : output);
        QCOMPARE(run.exitCode, output.startsWith(QLatin1String("Unable")) ? 1 : 0);
        QCOMPARE(readAll(ini()), after);
        // Waited, but never for good.
        QVERIFY2(took >= qMin(heldMs, profile::lockWaitMs) - 200, qPrintable(QString::number(took)));
        QVERIFY2(took < profile::lockWaitMs + 1500, qPrintable(QString::number(took)));
    }
};

int main(int argc, char **argv)
{
    return childtest::testOrChildMain<TestTwoWriters>(argc, argv, childMain);
}

#include "tst_twowriters.moc"
