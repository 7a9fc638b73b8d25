#include "ui/unit2.h"

TForm2::TForm2(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Настройки"));
}

void TForm2::FormCreate()
{
}
