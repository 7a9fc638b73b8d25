#include "ui/unit2.h"

#include "app/globals.h"

#include <QCheckBox>
#include <QSlider>

#include <algorithm>

TForm2::TForm2(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Настройки"));
    CheckBox1 = new QCheckBox(this);
    CheckBox2 = new QCheckBox(this);
    CheckBox3 = new QCheckBox(this);
    CheckBox4 = new QCheckBox(this);
    CheckBox5 = new QCheckBox(this);
    CheckBox6 = new QCheckBox(this);
    CheckBox7 = new QCheckBox(this);
    CheckBox8 = new QCheckBox(this);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setRange(0, 255);
}

void TForm2::FormCreate()
{
}

QCheckBox *TForm2::box(int n) const
{
    QCheckBox *const boxes[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4,
                                CheckBox5, CheckBox6, CheckBox7, CheckBox8};
    return (n >= 1 && n <= 8) ? boxes[n - 1] : nullptr;
}

bool TForm2::checkBox(int n) const
{
    const QCheckBox *b = box(n);
    return b && b->isChecked();
}

void TForm2::setCheckBox(int n, bool on)
{
    QCheckBox *b = box(n);
    if (!b || b->isChecked() == on)
        return;
    b->setChecked(on);
    if (b == CheckBox4)
        CheckBox4Click();
}

int TForm2::trackBar1Position() const
{
    return TrackBar1->value();
}

void TForm2::setTrackBar1Position(int position)
{
    position = std::clamp(position, 0, 255);
    if (TrackBar1->value() == position)
        return;
    TrackBar1->setValue(position);
    TrackBar1Change();
}

void TForm2::CheckBox4Click()
{
    dos = false;
}

void TForm2::TrackBar1Change()
{
}
