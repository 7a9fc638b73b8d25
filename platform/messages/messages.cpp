/*
 * String helpers that give message boxes their closing full stop and their title.
 */
#include "platform/messages/messages.h"

#include <QFileInfo>

QString errorBoxText(const QString &message)
{
    if (message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

QString applicationTitle(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    // Without a dot indexOf gives -1, and left(-1) keeps the whole name.
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}
