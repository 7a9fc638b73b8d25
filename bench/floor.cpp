// The floor Noktavel is measured against: the least a Qt Widgets program with
// a window and a tray icon costs. With --counting it also runs one 1 s timer
// that rewrites a label and the tray tooltip, as a countdown must. With --edit
// it also holds one edit box, which lays its text out at creation and so loads
// the font database before the window is mapped (a bare label does it after).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool counting = app.arguments().contains(QStringLiteral("--counting"));
    const bool edit = app.arguments().contains(QStringLiteral("--edit"));

    QLabel window(QStringLiteral("Статус выполнения: откл"));
    window.setWindowTitle(QStringLiteral("Floor"));
    window.setFixedSize(373, 218);
    if (edit)
        (new QLineEdit(&window))->setGeometry(8, 8, 146, 21);

    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setBrush(Qt::darkBlue);
        painter.drawEllipse(4, 4, 40, 40);
    }
    QSystemTrayIcon tray { QIcon(pixmap) };
    tray.setToolTip(QStringLiteral("Floor"));
    tray.show();

    QTimer timer;
    int left = 3600;
    if (counting) {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &window, [&] {
            --left;
            const QString text = QStringLiteral("Выполнение через: %1 минут").arg(left / 60);
            window.setText(text);
            tray.setToolTip(text);
        });
        timer.start(1000);
    }

    window.show();
    return QApplication::exec();
}
