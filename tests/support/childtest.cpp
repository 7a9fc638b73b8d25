/*
 * Starts a command line as a child process and turns the way it ends into a Run, and moves whole
 * files in and out of memory. startChild puts the child flag straight after the command, where
 * testOrChildMain looks for it, and finishChild tells a timeout, a crash and a normal exit apart.
 */
#include "childtest.h"

#include <QFile>
#include <QProcess>

namespace childtest {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QStringList asNobody(const QString &groups)
{
    return { QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), groups,
        QCoreApplication::applicationFilePath() };
}

std::unique_ptr<QProcess> startChild(
    const QStringList &command, const QStringList &args, const QProcessEnvironment &env)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(command.first());
    p->setArguments(command.mid(1) + QStringList { QLatin1String(childFlag) } + args);
    if (!env.isEmpty())
        p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    return p;
}

Run finishChild(QProcess &p, int ms)
{
    // A child that ran out of time or was never started gives exit code -1 with no output and
    // crashed false; only an abnormal end sets crashed.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return { -1, QString::fromUtf8(p.readAllStandardOutput()), true };
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()) };
}

Run runChild(const QStringList &command, const QStringList &args, const QProcessEnvironment &env)
{
    const auto p = startChild(command, args, env);
    return finishChild(*p);
}

} // namespace childtest
