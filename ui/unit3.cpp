#include "ui/unit3.h"

#include <QLabel>

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Напоминание"));
    Label1 = new QLabel(QStringLiteral("Выполнение задачи через: 2 минуты "), this);
    Label1->move(8, 8);
}

void TForm3::FormCreate()
{
}

void TForm3::Show()
{
    show();
    raise();
    activateWindow();
}
