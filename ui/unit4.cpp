#include "ui/unit4.h"

#include "app/globals.h"
#include "ui/clicks.h"
#include "ui/handler.h"
#include "ui/style.h"
#include "ui/unit1.h"
#include "ui/weblinks.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <siteconfig.h>

namespace { } // namespace

TForm4::TForm4(QWidget *parent)
    : QWidget(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("О программе"));
    // Sizes are in device-independent pixels: Qt scales them on HiDPI screens.
    setFixedSize(259, 185);
    setFont(tahoma(11));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    const QString address = QString::fromUtf8(siteconfig::siteAddress);

    Label1 = new QLabel(QString::fromUtf8(siteconfig::makerName) + QStringLiteral(" 2013"), this);
    QFont title = pixelFont(QStringLiteral("Trebuchet MS"), 24);
    title.setBold(true);
    title.setItalic(true);
    Label1->setFont(title);
    Label1->move(4, 8);
    Label1->setEnabled(false);

    // Three blanks after the version and one after the colon, as designed.
    Label2 = new BlankWrappedLabel(
        QStringLiteral("Программа: Ноктавель Версия: 3.2   Официальный сайт: ") + address + QLatin1Char('/'), this);
    Label2->setFont(tahoma(19));
    Label2->setGeometry(8, 56, 241, 97);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setEnabled(false);

    Label3 = new QLabel(address, this);
    QFont link = tahoma(12);
    link.setUnderline(true);
    Label3->setFont(link);
    Label3->setGeometry(108, 165, 137, 14);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    makeGreen(Label3);
    // The window's button-face background would otherwise make the label draw
    // in ButtonText, not in the green set here.
    Label3->setForegroundRole(QPalette::WindowText);
    Label3->setCursor(Qt::PointingHandCursor);

    setObjectName(QStringLiteral("Form4"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    connect(new ClickTracker(Label3), &ClickTracker::clicked, this, guarded([this] { Label3Click(); }));
}

void TForm4::Label3Click()
{
    openSiteRoot();
}

void TForm4::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        // Sized to its text at the first showing, not at start-up: measuring
        // it would load two more fonts before the main window appears.
        fitToTexts();
        centreOverOwner();
    }
    QWidget::showEvent(event);
}

void TForm4::fitToTexts()
{
    // The written sizes are the least: a wider face widens the labels, moves
    // the link down below a taller text, and grows the window to hold them.
    Label1->adjustSize();
    auto *text = static_cast<BlankWrappedLabel *>(Label2);
    const int textWidth = std::max(text->width(), text->widestWord());
    text->resize(textWidth, std::max(text->height(), text->heightForWidth(textWidth)));
    const int below = text->y() + text->height() + 12; // the written gap above the link
    Label3->setGeometry(Label3->x(), std::max(Label3->y(), below),
        std::max(Label3->width(), Label3->sizeHint().width()), std::max(Label3->height(), Label3->sizeHint().height()));
    // The written margins on the right (10 beside the text, 14 beside the link) and 6 below.
    const QSize fitted(std::max({ width(), Label1->x() + Label1->width() + 4, text->x() + text->width() + 10,
                           Label3->x() + Label3->width() + 14 }),
        std::max(height(), Label3->y() + Label3->height() + 6));
    if (fitted != size())
        setFixedSize(fitted);
}

void TForm4::centreOverOwner()
{
    QWidget *owner = Form1;
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect();
    // A hidden owner (in the tray) gives no place to centre over: use its screen.
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
    if (over.isEmpty())
        return;
    const QSize size = frameGeometry().size();
    QPoint topLeft(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
    // Never half off the screen.
    if (!area.isEmpty()) {
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - size.width())));
        topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    }
    move(topLeft);
}

QStringList BlankWrappedLabel::linesFor(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    QStringList lines;
    QString line;
    const QStringList words = text().split(u' ');
    for (const QString &word : words) {
        if (line.isEmpty()) {
            line = word;
            continue;
        }
        const QString longer = line + u' ' + word;
        if (metrics.horizontalAdvance(longer) <= width || word.isEmpty()) {
            line = longer; // blanks run on at the end of a line, as drawn
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

int BlankWrappedLabel::widestWord() const
{
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    const QMargins m = contentsMargins();
    return widest + m.left() + m.right() + 2 * margin();
}

int BlankWrappedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right() - 2 * margin();
    const qsizetype count = linesFor(inner).size();
    return int(count - 1) * fontMetrics().lineSpacing() + fontMetrics().height() + m.top() + m.bottom() + 2 * margin();
}

void BlankWrappedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics metrics = fontMetrics();
    int y = area.top();
    for (const QString &line : linesFor(area.width())) {
        style()->drawItemText(&painter, QRect(area.left(), y, area.width(), metrics.height()),
            Qt::AlignLeft | Qt::AlignTop, palette(), isEnabled(), line, foregroundRole());
        y += metrics.lineSpacing();
    }
}
