#include "ui/style.h"

#include "base/apperror.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLabel>

void applyStyle(const QString &name)
{
    QDirIterator it(QStringLiteral(":/styles"), { QStringLiteral("*.qss") }, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).completeBaseName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
            return;
        }
    }
    throw AppError(QStringLiteral("Style '%1' not found").arg(name));
}

void installFonts()
{
    // Liberation Sans keeps Tahoma's widths closely enough for the fixed boxes;
    // DejaVu Sans is wider but always there.
    QFont::insertSubstitutions(
        QStringLiteral("Tahoma"), { QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    QFont::insertSubstitutions(
        QStringLiteral("Trebuchet MS"), { QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });

    // Every window is drawn in Tahoma 11 px. Set as the application font
    // too: widgets polished by the style sheet take the application font
    // rather than their parent's. The windows set it on themselves as well,
    // so that one made without this (a test's) is laid out the same.
    QApplication::setFont(tahoma(11));
}

QFont pixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

QFont tahoma(int pixels)
{
    return pixelFont(QStringLiteral("Tahoma"), pixels);
}

void makeGreen(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    label->setPalette(palette);
}

QIcon programIcon()
{
    // The 48-pixel picture only: the scalable one would load the SVG module at
    // every start just to draw the title bar's icon; the icon theme has it.
    return QIcon(QStringLiteral(":/images/noktavel.png"));
}
