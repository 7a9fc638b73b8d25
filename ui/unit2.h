#pragma once

#include "settings/persistence.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

// The settings window. Its check boxes and slider are stored by the main
// window's save; only "П", the slider, the sound file and the restart act at once.
class TForm2 : public QWidget, public SettingsWindowSettings
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    void FormCreate();

    // SettingsWindowSettings
    bool checkBox(int n) const override;
    void setCheckBox(int n, bool on) override;
    int trackBar1Position() const override;
    void setTrackBar1Position(int position) override;

    void CheckBox4Click();
    void TrackBar1Change();

    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QCheckBox *CheckBox7 = nullptr;
    QCheckBox *CheckBox8 = nullptr;
    QSlider *TrackBar1 = nullptr;

private:
    QCheckBox *box(int n) const;
};
