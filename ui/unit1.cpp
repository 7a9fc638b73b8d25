#include "ui/unit1.h"

#include "app/globals.h"
#include "base/timefmt.h"
#include "base/timer.h"
#include "engine/sleepguard.h"
#include "platform/platform.h"
#include "settings/inifile.h"
#include "ui/accessibility.h"
#include "ui/clicks.h"
#include "ui/forms.h"
#include "ui/handler.h"
#include "ui/style.h"
#include "ui/trayicon.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"
#include "ui/weblinks.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>

namespace {

// Typing admits digits only; pasted text passes, as the countdown expects.
class DigitsOnlyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && typesANonDigit(*static_cast<QKeyEvent *>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    // ASCII digits only: the conversion knows no others.
    static bool typesANonDigit(const QKeyEvent &key)
    {
        const QString text = key.text();
        if (text.isEmpty() || !text.at(0).isPrint() || key.matches(QKeySequence::Paste))
            return false;
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c < u'0' || c > u'9'; });
    }
};

// A Wayland compositor places windows itself and never tells where they are.
bool windowsArePlaced()
{
    return !QGuiApplication::platformName().startsWith(u"wayland");
}

// Shows a modeless window, or brings it to the front when it is already shown.
void bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    installAccessibility();
    createWindow();
    // Children in creation order: a later one is drawn over an earlier one.
    createStatusAndPictures();
    createInputs();
    createTimersAndMenus();
    nameComponents();
    m_countdown = std::make_unique<Countdown>(*this, CountdownGlobals { tm, ss, ttime, napom }, *platform().clock,
        *platform().timeFormat, *platform().power, sleepGuard());
    connectHandlers();
    // Enabled at creation, unlike timer1; the load switches it off unless the
    // window is to hide itself after start-up.
    Timer2->setEnabled(true);
}

void TForm1::createWindow()
{
    setWindowTitle(QStringLiteral("Ноктавель"));
    setWindowIcon(programIcon());
    // System menu and minimise only: no maximise, and the frame cannot be resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(373, 218);
    setFont(tahoma(11));
}

void TForm1::createStatusAndPictures()
{
    Label1 = new QLabel(CountdownTexts::idleStatus(), this);
    Label1->setGeometry(8, 101, 145, 36);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = tahoma(11);
    bold.setBold(true);
    Label1->setFont(bold);
    makeGreen(Label1);

    Image1 = new TImage(QStringLiteral(":/images/image1.png"),
        QStringLiteral("Онлайн букмекер - хорошие кф. и бонус за дипозит до 100$"), this);
    Image1->setGeometry(8, 131, 145, 39);
    Image2 = new TImage(QStringLiteral(":/images/image2.png"),
        QStringLiteral("Хочешь зарабатать ? Есть работа для когото тогда тебе сюда .."), this);
    Image2->setGeometry(167, 8, 198, 61);
    Image3 = new TImage(QStringLiteral(":/images/image3.png"), QStringLiteral("это лучшие скидки и акции..."), this);
    Image3->setGeometry(167, 75, 198, 134);
    Image4 = new TImage(QStringLiteral(":/images/image4.png"),
        QStringLiteral("Хочешь увидеть свою рекламу в программах пиши сюда..."), this);
    Image4->setGeometry(8, 176, 145, 33);
}

void TForm1::createInputs()
{
    DateTimePicker1 = new QTimeEdit(this);
    // The inputs have no label of their own: a screen reader needs a name.
    DateTimePicker1->setAccessibleName(QStringLiteral("Время суток, когда выполнить действие"));
    DateTimePicker1->setGeometry(8, 8, 145, 21);
    DateTimePicker1->setDisplayFormat(platform().timeFormat->pattern());

    ComboBox1 = new QComboBox(this);
    ComboBox1->setAccessibleName(QStringLiteral("Действие"));
    ComboBox1->setGeometry(8, 35, 145, 21);
    ComboBox1->addItems(
        { QStringLiteral("Выключение"), QStringLiteral("Перезагрузка"), QStringLiteral("Спящий режим") });
    ComboBox1->setPlaceholderText(QStringLiteral("Действие"));
    // Nothing chosen until the load picks the stored action.
    ComboBox1->setCurrentIndex(-1);

    Edit1 = new QLineEdit(this);
    Edit1->setAccessibleName(QStringLiteral("Через сколько минут выполнить действие"));
    Edit1->setGeometry(8, 8, 146, 21);
    Edit1->setPlaceholderText(QStringLiteral("Через (время в минутах)"));
    Edit1->installEventFilter(new DigitsOnlyFilter(Edit1));

    Button4 = new QPushButton(QStringLiteral("Запуск таймер"), this);
    Button4->setGeometry(8, 62, 146, 33);

    setTabOrder(DateTimePicker1, ComboBox1);
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Button4);
}

void TForm1::createTimersAndMenus()
{
    timer1 = new Timer(this);
    Timer2 = new Timer(this);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("Открыть ноктавель"));
    N4 = PopupMenu1->addAction(QStringLiteral("Отмена действия"));
    N2 = PopupMenu1->addAction(QStringLiteral("Настройки"));
    N3 = PopupMenu1->addAction(QStringLiteral("Выход"));

    PopupMenu2 = new QMenu(this);
    N5 = PopupMenu2->addAction(QStringLiteral("Проверить обновления"));
    N9 = PopupMenu2->addAction(QStringLiteral("Отмена действия"));
    N7 = PopupMenu2->addAction(QStringLiteral("Обратная связь"));
    N10 = PopupMenu2->addAction(QStringLiteral("О программе"));
    N6 = PopupMenu2->addAction(QStringLiteral("Настройки"));
    N8 = PopupMenu2->addAction(QStringLiteral("Выход"));

    m_tray = new TrayIcon(PopupMenu1, this);
    TrayIcon1 = m_tray->icon();
    TrayIcon1->setToolTip(CountdownTexts::idleTrayHint());
}

void TForm1::nameComponents()
{
    // The designer names, by which tools and tests find the components.
    const std::pair<QObject *, QLatin1String> names[] = { { this, QLatin1String("Form1") },
        { DateTimePicker1, QLatin1String("DateTimePicker1") }, { timer1, QLatin1String("timer1") },
        { ComboBox1, QLatin1String("ComboBox1") }, { Edit1, QLatin1String("Edit1") },
        { TrayIcon1, QLatin1String("TrayIcon1") }, { PopupMenu1, QLatin1String("PopupMenu1") },
        { N1, QLatin1String("N1") }, { N2, QLatin1String("N2") }, { N3, QLatin1String("N3") },
        { N4, QLatin1String("N4") }, { Label1, QLatin1String("Label1") }, { Button4, QLatin1String("Button4") },
        { PopupMenu2, QLatin1String("PopupMenu2") }, { N5, QLatin1String("N5") }, { N6, QLatin1String("N6") },
        { N7, QLatin1String("N7") }, { N8, QLatin1String("N8") }, { N9, QLatin1String("N9") },
        { Image1, QLatin1String("Image1") }, { Image2, QLatin1String("Image2") }, { Image3, QLatin1String("Image3") },
        { N10, QLatin1String("N10") }, { Image4, QLatin1String("Image4") }, { Timer2, QLatin1String("Timer2") } };
    for (const auto &[component, name] : names)
        component->setObjectName(name);
}

void TForm1::connectHandlers()
{
    connect(Button4, &QPushButton::clicked, this, guarded([this] { Button4Click(); }));
    // The user's typing; the load sets the text through setEdit1Text instead.
    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] { Edit1Change(); }));
    connect(timer1, &Timer::timeout, this, guarded([this] { timer1Timer(); }));
    connect(Timer2, &Timer::timeout, this, guarded([this] { Timer2Timer(); }));
    const std::pair<TImage *, void (TForm1::*)()> pictures[] = { { Image1, &TForm1::Image1Click },
        { Image2, &TForm1::Image2Click }, { Image3, &TForm1::Image3Click }, { Image4, &TForm1::Image4Click } };
    for (const auto &[picture, handler] : pictures)
        connect(picture, &TImage::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    const std::pair<QAction *, void (TForm1::*)()> items[] = { { N1, &TForm1::N1Click }, { N2, &TForm1::N2Click },
        { N3, &TForm1::N3Click }, { N4, &TForm1::N4Click }, { N5, &TForm1::N5Click }, { N6, &TForm1::N6Click },
        { N7, &TForm1::N7Click }, { N8, &TForm1::N8Click }, { N9, &TForm1::N9Click }, { N10, &TForm1::N10Click } };
    for (const auto &[item, handler] : items)
        connect(item, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
    connect(m_tray, &TrayIcon::doubleClicked, this, guarded([this] { TrayIcon1DblClick(); }));
}

TForm1::~TForm1()
{
    delete ini;
    ini = nullptr;
}

void TForm1::FormCreate()
{
    delete ini;
    ini = new TIniFile(settingsFilePath(platform().programFolder()), *platform().timeFormat);
    loadMainWindow(*ini, *this);
}

void TForm1::FormClose()
{
    saveMainWindow(*ini, *this, *Form2);
}

bool TForm1::closeMainWindow()
{
    return close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A refused write keeps the window and the program; the error was shown.
    if (!runGuarded([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    endProgram();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A minimise is a change of window state, not of size.
    if (event->type() == QEvent::WindowStateChange)
        runGuarded([this] { FormResize(); });
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    runGuarded([this] { FormResize(); });
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu2->popup(event->globalPos());
}

void TForm1::FormResize()
{
    if (!isMinimized())
        return;
    // Without a tray host a hidden window could never come back: it then stays
    // minimised on the taskbar.
    if (!TrayIcon::available())
        return;
    m_tray->setInTray(true);
    hide();
}

void TForm1::restoreFromTray()
{
    m_tray->setInTray(false);
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TForm1::showBalloon(const QString &title, const QString &text)
{
    if (!TrayIcon::available() || !m_tray->showBalloon(title, text))
        showMessageWindow(title, text);
}

void TForm1::showMessageWindow(const QString &title, const QString &text)
{
    // Not exec(): a modal loop would hold the countdown and the windows up.
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    // The text may quote other programs' names and reasons: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void TForm1::TrayIcon1DblClick()
{
    restoreFromTray();
}

void TForm1::N1Click()
{
    restoreFromTray();
}

void TForm1::N2Click()
{
    bringToFront(Form2);
}
void TForm1::N6Click()
{
    bringToFront(Form2);
}
void TForm1::N10Click()
{
    bringToFront(Form4);
}

void TForm1::N3Click()
{
    closeMainWindow();
}
void TForm1::N8Click()
{
    closeMainWindow();
}

void TForm1::Timer2Timer()
{
    const bool form = readShowAtStart(*ini);
    // Hiding with no tray host would leave the user no way back.
    if (form || TrayIcon::available())
        setVisible(form);
    Timer2->setEnabled(false);
}

void TForm1::N5Click()
{
    checkForUpdates(m_memo3, memo4Text());
}
void TForm1::N7Click()
{
    openFeedbackPage();
}
void TForm1::Image1Click()
{
    openImage1Link();
}
void TForm1::Image2Click()
{
    openImage2Link();
}
void TForm1::Image3Click()
{
    openImage3Link();
}
void TForm1::Image4Click()
{
    openImage4Link();
}

void TForm1::Button4Click()
{
    m_countdown->Button4Click();
}
void TForm1::Edit1Change()
{
    m_countdown->Edit1Change();
}
void TForm1::timer1Timer()
{
    m_countdown->timer1Timer();
}
void TForm1::N4Click()
{
    m_countdown->N4Click();
}
void TForm1::N9Click()
{
    m_countdown->N9Click();
}
void TForm1::cancelCountdown(const std::function<void()> &beforeStartButton)
{
    m_countdown->cancel(beforeStartButton);
}

bool TForm1::edit1Enabled() const
{
    return Edit1->isEnabled();
}
QString TForm1::edit1Text() const
{
    return Edit1->text();
}
bool TForm1::dateTimePicker1Enabled() const
{
    return DateTimePicker1->isEnabled();
}
QTime TForm1::dateTimePicker1Time() const
{
    return DateTimePicker1->time();
}
int TForm1::comboBox1ItemIndex() const
{
    return ComboBox1->currentIndex();
}
void TForm1::setTimer1Enabled(bool enabled)
{
    timer1->setEnabled(enabled);
    // Every start and stop of the countdown comes through here: the
    // countdown's own, the load's start at start-up and the reminder's.
    sleepGuard().timer1Changed(enabled, ComboBox1->currentIndex());
}
void TForm1::setButton4Enabled(bool enabled)
{
    Button4->setEnabled(enabled);
}
void TForm1::setStatusText(const QString &text)
{
    Label1->setText(text);
}
void TForm1::setTrayHint(const QString &text)
{
    TrayIcon1->setToolTip(text);
}
void TForm1::setReminderHeadline(const QString &text)
{
    Form3->Label1->setText(text);
}
void TForm1::showReminder()
{
    Form3->Show();
}

// Where the window cannot be placed, the save keeps the place the load read
// rather than the meaningless one the window reports.
int TForm1::formLeft() const
{
    return windowsArePlaced() ? x() : m_loadedLeft;
}
int TForm1::formTop() const
{
    return windowsArePlaced() ? y() : m_loadedTop;
}
void TForm1::setFormLeft(int left)
{
    m_loadedLeft = left;
    move(left, y());
}
void TForm1::setFormTop(int top)
{
    m_loadedTop = top;
    move(x(), top);
}

void TForm1::setEdit1Text(const QString &text)
{
    if (text == Edit1->text())
        return;
    {
        // The change handler runs below, unguarded, so that its error stops the load.
        const QSignalBlocker blocker(Edit1);
        Edit1->setText(text);
    }
    Edit1Change();
}

void TForm1::setEdit1Enabled(bool enabled)
{
    Edit1->setEnabled(enabled);
}
void TForm1::setEdit1Visible(bool visible)
{
    Edit1->setVisible(visible);
}
void TForm1::setDateTimePicker1Time(QTime timeOfDay)
{
    DateTimePicker1->setTime(timeOfDay);
}
void TForm1::setDateTimePicker1Enabled(bool enabled)
{
    DateTimePicker1->setEnabled(enabled);
}
void TForm1::setDateTimePicker1Visible(bool visible)
{
    DateTimePicker1->setVisible(visible);
}

void TForm1::setComboBox1ItemIndex(int index)
{
    ComboBox1->setCurrentIndex(index >= 0 && index < ComboBox1->count() ? index : -1);
}

void TForm1::setTrayIcon1Visible(bool visible)
{
    m_tray->setInTray(visible);
}
void TForm1::setTimer2Enabled(bool enabled)
{
    Timer2->setEnabled(enabled);
}
void TForm1::setNapom(bool on)
{
    napom = on;
}
void TForm1::setZvuk(bool on)
{
    zvuk = on;
}
