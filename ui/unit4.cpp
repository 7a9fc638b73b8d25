#include "ui/unit4.h"

TForm4::TForm4(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
}
