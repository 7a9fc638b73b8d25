#pragma once

#include <QWidget>

#include <exception>

class QGroupBox;
class QLabel;
class QPushButton;
class SoundPlayer;
class Timer;

// The reminder window: two minutes before the power action it counts a
// minute, then lets the countdown go on by itself unless the user cancels.
// Created once, then only shown and hidden; never modal.
class TForm3 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void Button1Click(); // "Продолжить"
    void Button2Click(); // "Отменить"

    // Shows the window, running FormShow first; a failing FormShow is reported
    // before the window appears, and the window still appears. A sound file
    // that cannot be opened is reported after it appears, with the count
    // running. A window already shown is only brought to the front.
    void Show();

    // The whole-window opacity as a byte, 0 transparent … 255 opaque; only the
    // low 8 bits of the value count.
    void setAlphaBlendValue(int byte);
    int alphaBlendValue() const;

    // Components, named as the behaviour names them. MediaPlayer1 is
    // platform().soundPlayer.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    Timer *Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Shows the error of the showing's open once the countdown's tick is done.
    void reportAfterTheTick(std::exception_ptr error);

    SoundPlayer &MediaPlayer1() const;
    void setLabel2(const QString &text);
    void fitToTexts();
};
