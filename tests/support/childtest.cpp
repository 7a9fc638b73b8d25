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

Run runChild(const QStringList &command, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProgram(command.first());
    p.setArguments(command.mid(1) + QStringList { QLatin1String(childFlag) } + args);
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    if (!p.waitForFinished(30000))
        return {};
    if (p.exitStatus() != QProcess::NormalExit)
        return { -1, QString::fromUtf8(p.readAllStandardOutput()), true };
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()) };
}

} // namespace childtest
