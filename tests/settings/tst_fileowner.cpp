// A save or a signal copy over another user's file, as by a user who once ran
// the program with sudo: the file stays that user's, with its group and mode,
// so that the user can go on writing (and reading) it. A writer that may not
// give files away keeps at least the old group when it is one of its own.
//
// Making files of another user needs root, as in CI. The writes run in a
// child process of this test: as root, or as nobody (dropped with setpriv)
// with the group users besides its own.

#include "base/apperror.h"
#include "base/filecopy.h"
#include "childtest.h"
#include "settings/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using childtest::readAll;
using childtest::writeFile;

// The child: "ini <path>" saves one new key; "copy <source> <target>" is
// «Изменить сигнал». It prints what it would show the user and exits 1 on a
// failure.
int childMain(const QStringList &args)
{
    if (args.value(0) == QLatin1String("copy"))
        return copyFileReplacing(args.value(1), args.value(2)) ? 0 : 1;
    try {
        profile::writeString(args.value(1), QStringLiteral("komp"), QStringLiteral("cvet"), QStringLiteral("7"));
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

uid_t userId(const QString &name)
{
    const passwd *pw = ::getpwnam(name.toLocal8Bit().constData());
    return pw ? pw->pw_uid : uid_t(-1);
}

gid_t groupId(const QString &name)
{
    const group *gr = ::getgrnam(name.toLocal8Bit().constData());
    return gr ? gr->gr_gid : gid_t(-1);
}

const QByteArray iniBefore = "[size]\r\nleft=10\r\n[komp]\r\nedit=1\r\n";
const QByteArray iniAfter = "[size]\r\nleft=10\r\n[komp]\r\nedit=1\r\ncvet=7\r\n";

} // namespace

class TestFileOwner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    bool m_nobodyRuns = false; // whether setpriv can run this binary as nobody

    QString folder() const { return m_dir.filePath(QStringLiteral("program")); }

    using Run = childtest::Run;

    static Run runChild(bool asNobody, const QStringList &args)
    {
        return childtest::runChild(asNobody ? childtest::asNobody(QStringLiteral("--groups=users"))
                                            : QStringList { QCoreApplication::applicationFilePath() },
            args);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The child, run as nobody, must reach the folder.
        QVERIFY(::chmod(local(m_dir.path()).constData(), 0755) == 0);
        const QString probe = m_dir.filePath(QStringLiteral("probe"));
        QVERIFY(writeFile(probe, "x"));
        if (::geteuid() != 0 || userId(QStringLiteral("nobody")) == uid_t(-1)
            || groupId(QStringLiteral("nogroup")) == gid_t(-1) || groupId(QStringLiteral("users")) == gid_t(-1)
            || ::chown(local(probe).constData(), userId(QStringLiteral("nobody")), groupId(QStringLiteral("nogroup")))
                != 0)
            QSKIP("Files of another user can only be made by root, with the user nobody and the groups nogroup "
                  "and users");
        const Run who = runChild(true, { QStringLiteral("ini"), probe });
        m_nobodyRuns = who.exitCode == 0 && readAll(probe).contains("cvet=7");
    }

    void cleanup() { QDir(folder()).removeRecursively(); }

    void replacedFileKeepsItsOwner_data()
    {
        QTest::addColumn<QString>("kind"); // "ini": a save; "large": a save of a too large fass.ini; "copy": the signal
        QTest::addColumn<bool>("asNobody"); // the writer; otherwise root
        QTest::addColumn<bool>("throughLink"); // the target a symbolic link to the file in another folder
        QTest::addColumn<QString>("user"); // the old file's
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("newUser");
        QTest::addColumn<QString>("newGroup");
        QTest::addColumn<int>("newMode");

        const QString ini = QStringLiteral("ini");
        const QString copy = QStringLiteral("copy");
        const QString nobody = QStringLiteral("nobody");
        const QString nogroup = QStringLiteral("nogroup");
        const QString root = QStringLiteral("root");
        const QString users = QStringLiteral("users");
        QTest::newRow("settings saved by root over nobody's 0640 file: still nobody's, 0640")
            << ini << false << false << nobody << nogroup << 0640 << nobody << nogroup << 0640;
        QTest::newRow("signal copied by root over nobody's 0640 file: still nobody's, 0640")
            << copy << false << false << nobody << nogroup << 0640 << nobody << nogroup << 0640;
        QTest::newRow("settings saved by root over a file its owner may only read: still read-only")
            << ini << false << false << nobody << nogroup << 0444 << nobody << nogroup << 0444;
        // A write by anyone but the owner clears them: root's copy must not bring them back.
        QTest::newRow("signal copied by root over nobody's set-id file: nobody's, without the set-id bits")
            << copy << false << false << nobody << nogroup << 06755 << nobody << nogroup << 0755;
        QTest::newRow("settings through a link, by root: the file linked to stays nobody's")
            << ini << false << true << nobody << nogroup << 0640 << nobody << nogroup << 0640;
        QTest::newRow("too large settings set aside by root: the new file is nobody's")
            << QStringLiteral("large") << false << false << nobody << nogroup << 0640 << nobody << nogroup << 0640;
        // nobody may not give a file to root, but may keep the group users.
        QTest::newRow("settings saved by nobody over root's file of the group users: the group kept")
            << ini << true << false << root << users << 0664 << nobody << users << 0664;
        // The owner's bits, read-only for root, would lock nobody out of its own file.
        QTest::newRow("signal copied by nobody over root's read-only file of the group users: writable for nobody")
            << copy << true << false << root << users << 0464 << nobody << users << 0664;
    }

    void replacedFileKeepsItsOwner()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asNobody);
        QFETCH(bool, throughLink);
        QFETCH(QString, user);
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QString, newUser);
        QFETCH(QString, newGroup);
        QFETCH(int, newMode);
        if (asNobody && !m_nobodyRuns)
            QSKIP("setpriv cannot run this test binary as nobody with the group users here");

        // The folder is nobody's to write, so that the file is replaced, never
        // written in place.
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(::chmod(local(folder()).constData(), 0777) == 0);
        const bool isCopy = kind == QLatin1String("copy");
        const QString target = folder() + (isCopy ? QStringLiteral("/ba.mp3") : QStringLiteral("/fass.ini"));
        QString file = target; // the file replaced
        if (throughLink) {
            QVERIFY(QDir().mkpath(folder() + QStringLiteral("/elsewhere")));
            QVERIFY(::chmod(local(folder() + QStringLiteral("/elsewhere")).constData(), 0777) == 0);
            file = folder() + QStringLiteral("/elsewhere/fass.ini");
            QVERIFY(QFile::link(QStringLiteral("elsewhere/fass.ini"), target));
        }
        const QByteArray before = kind == QLatin1String("large") ? QByteArray(profile::maxFileSize + 1, ';')
            : isCopy                                             ? QByteArray("OLD SIGNAL")
                                                                 : iniBefore;
        QVERIFY(writeFile(file, before));
        QVERIFY(::chown(local(file).constData(), userId(user), groupId(group)) == 0);
        QVERIFY(::chmod(local(file).constData(), mode_t(mode)) == 0);
        const QString source = m_dir.filePath(QStringLiteral("new.mp3"));
        QVERIFY(writeFile(source, "NEW SIGNAL"));
        QVERIFY(::chmod(local(source).constData(), 0644) == 0);

        const Run run = runChild(
            asNobody, isCopy ? QStringList { kind, source, target } : QStringList { QStringLiteral("ini"), target });
        QCOMPARE(run.output, QString());
        QCOMPARE(run.exitCode, 0);

        struct stat st
        {
        };
        QVERIFY(::stat(local(file).constData(), &st) == 0);
        QCOMPARE(int(st.st_uid), int(userId(newUser)));
        QCOMPARE(int(st.st_gid), int(groupId(newGroup)));
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(newMode, 8));
        const QByteArray after = kind == QLatin1String("large") ? QByteArray("[komp]\r\ncvet=7\r\n")
            : isCopy                                            ? QByteArray("NEW SIGNAL")
                                                                : iniAfter;
        QCOMPARE(readAll(file), after);
        if (throughLink)
            QVERIFY(QFileInfo(target).isSymLink());
    }
};

int main(int argc, char **argv)
{
    return childtest::testOrChildMain<TestFileOwner>(argc, argv, childMain);
}

#include "tst_fileowner.moc"
