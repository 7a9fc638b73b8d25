#pragma once

#include "engine/countdown.h"

#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimeEdit;
class Timer;

// The main window: inputs, start button, status line and the tray icon.
class TForm1 : public QWidget, public CountdownView
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate();

    void Button4Click();
    void Edit1Change();
    void timer1Timer();
    void N4Click();
    void N9Click();

    // CountdownView
    bool edit1Enabled() const override;
    QString edit1Text() const override;
    bool dateTimePicker1Enabled() const override;
    QTime dateTimePicker1Time() const override;
    int comboBox1ItemIndex() const override;
    void setTimer1Enabled(bool enabled) override;
    void setButton4Enabled(bool enabled) override;
    void setStatusText(const QString &text) override;
    void setTrayHint(const QString &text) override;
    void setReminderHeadline(const QString &text) override;
    void showReminder() override;

    // Components, named as the behaviour names them.
    QTimeEdit *DateTimePicker1 = nullptr;
    Timer *timer1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button4 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Countdown> m_countdown;
};
