#pragma once

#include "settings/persistence.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

// The settings window. Its check boxes and slider reach the program only
// through the main window's save; "П", the slider, "Изменить сигнал" and the
// restart act at once. Closing it only hides it.
class TForm2 : public QWidget, public SettingsWindowSettings
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    void FormCreate();
    void FormClose();
    void FormHide();
    void CheckBox4Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void TrackBar1Change();

    // SettingsWindowSettings
    bool checkBox(int n) const override;
    void setCheckBox(int n, bool on) override;
    int trackBar1Position() const override;
    void setTrackBar1Position(int position) override;

    // The file filter "Mp3|*.Mp3", matched without regard to case, as on Windows.
    static void configureOpenDialog1(QFileDialog &dialog);

    // Components, in the order the window declares them.
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QCheckBox *CheckBox7 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QCheckBox *CheckBox8 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QPushButton *Button3 = nullptr;
    QSlider *TrackBar1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button4 = nullptr;
    // OpenDialog1: runs the modal file dialog and gives the chosen file, or an
    // empty text when the user cancels. Tests put their own choice here.
    std::function<QString()> OpenDialog1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The constructor's parts, in its order.
    void createTimerGroups();
    void createStartGroup();
    void createGeneralGroupAndButtons();
    void connectHandlers();

    QCheckBox *box(int n) const;
    QString executeOpenDialog1();
    void fitToTexts();

    bool m_fitted = false;
};
