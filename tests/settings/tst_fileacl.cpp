// A save or a signal copy that replaces the file keeps its POSIX access
// control list and its other extended attributes, as an editor does: in the
// README's layout (a program folder only root may write, fass.ini writable for
// the user through an ACL) a save as root must leave the user able to save,
// and must not give the owning group the write right through the ACL's mask.
//
// Making files of another user needs root, as in CI; the ACLs need setfacl
// and getfacl (Debian package acl) and a filesystem with ACLs. The writes run
// in a child process of this test: as root, or as nobody (setpriv).

#include "base/apperror.h"
#include "base/filecopy.h"
#include "childtest.h"
#include "settings/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using childtest::readAll;
using childtest::writeFile;

// The child: "ini <path>" saves one new key; "copy <source> <target>" is
// «Изменить сигнал». It prints what it would show the user and exits 1 on a
// failure.
int childMain(const QStringList &args)
{
    if (args.value(0) == QLatin1String("whoami")) {
        std::printf("%d\n", int(::geteuid()));
        return 0;
    }
    if (args.value(0) == QLatin1String("copy"))
        return copyFileReplacing(args.value(1), args.value(2)) ? 0 : 1;
    try {
        profile::writeString(args.value(1), QStringLiteral("komp"), args.value(2), QStringLiteral("7"));
    } catch (const AppError &e) {
        std::printf("%s", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

// The ACL's entries as getfacl shows them, numeric ids, one a line.
QString acl(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("getfacl"),
        { QStringLiteral("--omit-header"), QStringLiteral("--numeric"), QStringLiteral("--absolute-names"), path });
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QStringLiteral("(getfacl failed)");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool setAcl(const QString &entries, const QString &path)
{
    return QProcess::execute(QStringLiteral("setfacl"), { QStringLiteral("-m"), entries, path }) == 0;
}

QByteArray userAttribute(const QString &path)
{
    char buffer[256];
    const ssize_t n = ::getxattr(local(path).constData(), "user.noktavel.note", buffer, sizeof buffer);
    return n < 0 ? QByteArray("(none)") : QByteArray(buffer, n);
}

const QByteArray iniBefore = "[komp]\r\nedit=1\r\n";

} // namespace

class TestFileAcl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    bool m_userAttributes = false; // whether the filesystem takes user.* attributes

    QString folder() const { return m_dir.filePath(QStringLiteral("program")); }

    static childtest::Run run(bool asNobody, const QStringList &args, const QStringList &wrapper = {})
    {
        QProcessEnvironment env;
        if (!wrapper.isEmpty()) {
            // LeakSanitizer cannot run under ptrace.
            env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        }
        return childtest::runChild(wrapper
                + (asNobody ? childtest::asNobody(QStringLiteral("--clear-groups"))
                            : QStringList { QCoreApplication::applicationFilePath() }),
            args, env);
    }

    // fass.ini (or ba.mp3) of root's, 0644, in a folder only root may write,
    // with an ACL that lets nobody write it: as the README sets it up.
    QString makeFile(const QString &name, const QByteArray &bytes, bool throughLink)
    {
        QString file = folder() + u'/' + name;
        if (throughLink) {
            // The file lives in a folder of its own, fass.ini links to it.
            if (!QDir().mkpath(folder() + QStringLiteral("/elsewhere")))
                return {};
            file = folder() + QStringLiteral("/elsewhere/") + name;
            if (!QFile::link(QStringLiteral("elsewhere/") + name, folder() + u'/' + name))
                return {};
        }
        if (!writeFile(file, bytes) || ::chmod(local(file).constData(), 0644) != 0
            || !setAcl(QStringLiteral("u:nobody:rw"), file))
            return {};
        if (m_userAttributes)
            ::setxattr(local(file).constData(), "user.noktavel.note", "kept", 4, 0);
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(::chmod(local(m_dir.path()).constData(), 0755) == 0);
        if (::geteuid() != 0)
            QSKIP("A file of root's that nobody may write through an ACL can only be made by root");
        const QString probe = m_dir.filePath(QStringLiteral("probe"));
        QVERIFY(writeFile(probe, "x"));
        if (QProcess::execute(QStringLiteral("getfacl"), { QStringLiteral("--version") }) != 0
            || !setAcl(QStringLiteral("u:nobody:rw"), probe))
            QSKIP("setfacl and getfacl (Debian package acl) are missing, or the temporary folder's filesystem "
                  "takes no ACLs");
        m_userAttributes = ::setxattr(local(probe).constData(), "user.noktavel.note", "kept", 4, 0) == 0;
        const auto who = run(true, { QStringLiteral("whoami") });
        if (who.exitCode != 0 || who.output.trimmed() == QLatin1String("0"))
            QSKIP("setpriv cannot drop to the user nobody here");
    }

    void init()
    {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(::chmod(local(folder()).constData(), 0755) == 0);
    }

    void cleanup() { QDir(folder()).removeRecursively(); }

    void replacedByRootKeepsTheAcl_data()
    {
        QTest::addColumn<QString>("kind"); // "ini": a save; "large": a save of a too large fass.ini; "copy": the signal
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("settings saved by root") << QStringLiteral("ini") << false;
        QTest::newRow("settings saved by root through a link") << QStringLiteral("ini") << true;
        QTest::newRow("too large settings set aside by root") << QStringLiteral("large") << false;
        QTest::newRow("signal copied by root") << QStringLiteral("copy") << false;
    }

    void replacedByRootKeepsTheAcl()
    {
        QFETCH(QString, kind);
        QFETCH(bool, throughLink);
        const bool isCopy = kind == QLatin1String("copy");
        const bool large = kind == QLatin1String("large");
        const QString name = isCopy ? QStringLiteral("ba.mp3") : QStringLiteral("fass.ini");
        const QString target = folder() + u'/' + name;
        const QString file = makeFile(name,
            large        ? QByteArray(profile::maxFileSize + 1, ';')
                : isCopy ? QByteArray("OLD SIGNAL")
                         : iniBefore,
            throughLink);
        QVERIFY(!file.isEmpty());
        const QString aclBefore = acl(file);
        QVERIFY2(aclBefore.contains(QLatin1String("user:65534:rw-")), qPrintable(aclBefore));
        const QString source = m_dir.filePath(QStringLiteral("new.mp3"));
        QVERIFY(writeFile(source, "NEW SIGNAL"));

        const auto asRoot = run(false,
            isCopy ? QStringList { kind, source, target }
                   : QStringList { QStringLiteral("ini"), target, QStringLiteral("cvet") });
        QCOMPARE(asRoot.output, QString());
        QCOMPARE(asRoot.exitCode, 0);
        // The group keeps its r--, named users their rights.
        QCOMPARE(acl(file), aclBefore);
        if (m_userAttributes)
            QCOMPARE(userAttribute(file), QByteArray("kept"));
        if (throughLink)
            QVERIFY(QFileInfo(target).isSymLink());

        // And nobody, who may not write the folder, still writes the file.
        const auto asNobody = run(true,
            isCopy ? QStringList { kind, source, target }
                   : QStringList { QStringLiteral("ini"), target, QStringLiteral("top") });
        QCOMPARE(asNobody.output, QString());
        QCOMPARE(asNobody.exitCode, 0);
        const QByteArray expected = isCopy ? QByteArray("NEW SIGNAL")
            : large                        ? QByteArray("[komp]\r\ncvet=7\r\ntop=7\r\n")
                                           : iniBefore + "cvet=7\r\ntop=7\r\n";
        QCOMPARE(readAll(file), expected);
    }

    // A folder's default ACL, given to every file made in it, must not reach
    // a file that had no ACL of its own through the save's temporary file.
    void replacedFileTakesNoAclFromTheFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("settings") << QStringLiteral("ini");
        QTest::newRow("signal") << QStringLiteral("copy");
    }

    void replacedFileTakesNoAclFromTheFolder()
    {
        QFETCH(QString, kind);
        const bool isCopy = kind == QLatin1String("copy");
        const QString file = folder() + (isCopy ? QStringLiteral("/ba.mp3") : QStringLiteral("/fass.ini"));
        QVERIFY(writeFile(file, isCopy ? QByteArray("OLD SIGNAL") : iniBefore));
        QVERIFY(::chmod(local(file).constData(), 0644) == 0);
        QVERIFY(setAcl(QStringLiteral("d:u:nobody:rw"), folder()));
        const QString aclBefore = acl(file);
        QVERIFY2(!aclBefore.contains(QLatin1String("65534")), qPrintable(aclBefore));
        const QString source = m_dir.filePath(QStringLiteral("new.mp3"));
        QVERIFY(writeFile(source, "NEW SIGNAL"));

        const auto r = run(false,
            isCopy ? QStringList { kind, source, file }
                   : QStringList { QStringLiteral("ini"), file, QStringLiteral("cvet") });
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readAll(file), isCopy ? QByteArray("NEW SIGNAL") : iniBefore + "cvet=7\r\n");
        QCOMPARE(acl(file), aclBefore);
    }

    // Where the ACL cannot be set on the new file (strace refuses the call),
    // its group bits are not those of the old mask, which would give the
    // group the write right that the ACL gave only nobody.
    void aclRefusedNeverWidensTheGroup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("settings") << QStringLiteral("ini");
        QTest::newRow("signal") << QStringLiteral("copy");
    }

    void aclRefusedNeverWidensTheGroup()
    {
        QFETCH(QString, kind);
        const QStringList strace { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
            QStringLiteral("-o"), QStringLiteral("/dev/null") };
        const auto probe = run(false, { QStringLiteral("whoami") }, strace);
        if (probe.exitCode != 0 || probe.output.isEmpty())
            QSKIP("strace is not installed or may not trace here, so no ACL can be refused");
        const bool isCopy = kind == QLatin1String("copy");
        const QString name = isCopy ? QStringLiteral("ba.mp3") : QStringLiteral("fass.ini");
        const QString file = makeFile(name, isCopy ? QByteArray("OLD SIGNAL") : iniBefore, false);
        QVERIFY(!file.isEmpty());
        const QString source = m_dir.filePath(QStringLiteral("new.mp3"));
        QVERIFY(writeFile(source, "NEW SIGNAL"));

        const auto r = run(false,
            isCopy ? QStringList { kind, source, file }
                   : QStringList { QStringLiteral("ini"), file, QStringLiteral("cvet") },
            strace + QStringList { QStringLiteral("-e"), QStringLiteral("inject=fsetxattr:error=EOPNOTSUPP") });
        QCOMPARE(r.output, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readAll(file), isCopy ? QByteArray("NEW SIGNAL") : iniBefore + "cvet=7\r\n");
        struct stat st
        {
        };
        QVERIFY(::stat(local(file).constData(), &st) == 0);
        QCOMPARE(QString::number(st.st_mode & 0777, 8), QStringLiteral("644"));
    }
};

int main(int argc, char **argv)
{
    return childtest::testOrChildMain<TestFileAcl>(argc, argv, childMain);
}

#include "tst_fileacl.moc"
