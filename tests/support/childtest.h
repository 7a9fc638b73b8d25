#pragma once

// What the tests share that write files in a child process of their own
// binary (as another user, or in a namespace of its own): the binary's two
// mains, starting the child, and reading and writing whole files.
// Linux only: the children drop to POSIX users or enter Linux namespaces.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

namespace childtest {

// The first argument that makes this binary the child instead of the tests.
inline constexpr char childFlag[] = "--child";

// The file's bytes; empty when it cannot be read.
QByteArray readAll(const QString &path);
// Whether the file now holds exactly these bytes.
bool writeFile(const QString &path, const QByteArray &bytes);

// This binary run as nobody of nogroup by setpriv; groups is setpriv's option
// for the other groups, such as "--groups=users" or "--clear-groups".
QStringList asNobody(const QString &groups);

struct Run
{
    int exitCode = -1;
    QString output; // the child's standard output; its errors go to the test's
    bool crashed = false;
};

// Runs command (this binary, perhaps behind setpriv or a tracer) with the
// child's flag and args. A child that has not finished after 30 s counts as
// a failure with nothing said; env, when given, replaces the environment.
Run runChild(const QStringList &command, const QStringList &args, const QProcessEnvironment &env = {});
// The same in two halves, for children that run side by side: the child
// started, and then waited for (up to ms) and its run told.
std::unique_ptr<QProcess> startChild(
    const QStringList &command, const QStringList &args, const QProcessEnvironment &env = {});
Run finishChild(QProcess &child, int ms = 30000);

// The binary's main: the child's part when the child's flag comes first
// (before any QCoreApplication, as the program would write), else the tests.
template<typename Test> int testOrChildMain(int argc, char **argv, int (*childMain)(const QStringList &))
{
    if (argc >= 2 && qstrcmp(argv[1], childFlag) == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return childMain(args);
    }
    QCoreApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace childtest
