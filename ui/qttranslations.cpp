#include "ui/qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator *installQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    // A build that carries them inside the executable (the static Windows
    // one) reads its own; the others read the system's Qt's.
    const QString carried = QStringLiteral(":/translations");
    const QString folder = QDir(carried).exists() ? carried : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The program speaks Russian only, so Qt's texts follow it, not the locale.
    if (translator->load(
            QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(translator);
        return translator;
    }
    delete translator;
    return nullptr;
}
