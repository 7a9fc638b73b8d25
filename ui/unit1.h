#pragma once

#include "engine/countdown.h"
#include "settings/persistence.h"
#include "ui/timage.h"

#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimeEdit;
class QTimer;
class Timer;
class TrayIcon;

// The main window: inputs, start button, status line, banners, the context
// menu, and the tray icon with its menu.
class TForm1 : public QWidget, public CountdownView, public MainWindowSettings
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override; // FormDestroy: frees the settings file

    // The settings file: load at creation, save at close.
    void FormCreate();
    void FormClose();

    // Closes the main window, which runs the save and then ends the program.
    // False when the save failed (it was reported) and the window stays.
    bool closeMainWindow();

    // Countdown.
    void Button4Click();
    void Edit1Change();
    void timer1Timer();
    void N4Click();
    void N9Click();
    // The menus' cancel, for the reminder's own; see Countdown::cancel.
    void cancelCountdown(const std::function<void()> &beforeStartButton);

    // Window and tray.
    void FormResize();
    void TrayIcon1DblClick();
    void N1Click();
    void N2Click();
    void N3Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N10Click();
    void Timer2Timer();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Image4Click();

    // Tells a refusal the desktop's notification service did not: in the tray
    // icon's balloon, the icon shown for it while the window is on screen and
    // hidden again once the balloon is gone; where no tray can show a balloon,
    // in a message window that leaves the program running.
    void showBalloon(const QString &title, const QString &text);

    // The hidden text fields of the update check. Memo4 reads as its one line
    // "1" with the line break a multi-line control reports: 3 characters.
    const QString &memo3Text() const { return m_memo3; }
    static QString memo4Text() { return QStringLiteral("1\r\n"); }

    // CountdownView and MainWindowSettings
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

    // MainWindowSettings
    int formLeft() const override;
    int formTop() const override;
    void setFormLeft(int left) override;
    void setFormTop(int top) override;
    void setEdit1Text(const QString &text) override;
    void setEdit1Enabled(bool enabled) override;
    void setEdit1Visible(bool visible) override;
    void setDateTimePicker1Time(QTime timeOfDay) override;
    void setDateTimePicker1Enabled(bool enabled) override;
    void setDateTimePicker1Visible(bool visible) override;
    void setComboBox1ItemIndex(int index) override;
    void setTrayIcon1Visible(bool visible) override;
    void setTimer2Enabled(bool enabled) override;
    void setNapom(bool on) override;
    void setZvuk(bool on) override;

    // Components, named and declared in the order the behaviour gives them.
    // The update check's HTTP client is platform().http; Memo3 and Memo4 are
    // the plain texts above, since nobody ever sees them.
    QTimeEdit *DateTimePicker1 = nullptr;
    Timer *timer1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;
    QAction *N4 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button4 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *N5 = nullptr;
    QAction *N6 = nullptr;
    QAction *N7 = nullptr;
    QAction *N8 = nullptr;
    QAction *N9 = nullptr;
    TImage *Image1 = nullptr;
    TImage *Image2 = nullptr;
    TImage *Image3 = nullptr;
    QAction *N10 = nullptr;
    TImage *Image4 = nullptr;
    Timer *Timer2 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The constructor's parts, in its order.
    void createWindow();
    void createStatusAndPictures();
    void createInputs();
    void createTimersAndMenus();
    void nameComponents();
    void connectHandlers();

    void restoreFromTray();
    void showMessageWindow(const QString &title, const QString &text);

    std::unique_ptr<Countdown> m_countdown;
    QString m_memo3;
    int m_loadedLeft = 0; // the place the load read from the settings file
    int m_loadedTop = 0;
    TrayIcon *m_tray = nullptr; // owns TrayIcon1
};
