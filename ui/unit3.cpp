#include "ui/unit3.h"

#include "app/globals.h"
#include "base/timer.h"
#include "engine/sleepguard.h"
#include "platform/platform.h"
#include "platform/sound/sound.h"
#include "ui/handler.h"
#include "ui/style.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <exception>

namespace {

void fitCaption(QPushButton *button)
{
    // 16: the style's side padding and border, with a pixel to spare.
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 16;
    const int grow = needed - button->width();
    if (grow <= 0)
        return;
    const QRect box = button->geometry();
    button->setGeometry(box.x() - (grow + 1) / 2, box.y(), needed, box.height());
}

} // namespace

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
{
    // A fixed dialog frame with a title and nothing else: no close box, no
    // system menu. The buttons and the auto-continue are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Напоминание"));
    setFixedSize(216, 154);
    setFont(tahoma(11));

    // The designer's caption, trailing blank and all; the countdown writes its
    // own headline over it before every showing.
    Label1 = new QLabel(QStringLiteral("Выполнение задачи через: 2 минуты "), this);
    Label1->move(8, 8);
    QFont underlined = Label1->font();
    underlined.setUnderline(true);
    Label1->setFont(underlined);
    makeGreen(Label1);

    Label2 = new QLabel(QStringLiteral("State"), this);
    Label2->move(7, 33);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    makeGreen(Label2);

    GroupBox1 = new QGroupBox(QStringLiteral("Выполнение: "), this);
    GroupBox1->setGeometry(4, 64, 200, 81);
    GroupBox1->setFont(font());

    // Neither button is the default: a stray Enter must not cancel or continue.
    Button1 = new QPushButton(QStringLiteral("Продолжить"), GroupBox1);
    Button1->setGeometry(8, 32, 73, 25);
    Button1->setFont(font()); // the platform's own button font would win otherwise
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Отменить"), GroupBox1);
    Button2->setGeometry(118, 32, 73, 25);
    Button2->setFont(font());
    Button2->setAutoDefault(false);

    Timer1 = new Timer(this);

    setAlphaBlendValue(200);

    connect(Timer1, &Timer::timeout, this, guarded([this] { Timer1Timer(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

TForm3::~TForm3() = default;

SoundPlayer &TForm3::MediaPlayer1() const
{
    SoundPlayer *player = platform().soundPlayer.get();
    if (!player)
        raiseNoDeviceOpen();
    return *player;
}

void TForm3::setLabel2(const QString &text)
{
    Label2->setText(text);
    Label2->adjustSize();
}

void TForm3::setAlphaBlendValue(int byte)
{
    setWindowOpacity(static_cast<quint8>(byte) / 255.0);
}

int TForm3::alphaBlendValue() const
{
    // The settings window may set the opacity directly; the window's own
    // value is the one truth.
    return qRound(windowOpacity() * 255);
}

void TForm3::FormCreate()
{
    // Nothing is opened here, and the file may not exist until the first showing.
    MediaPlayer1().setFileName(platform().programFolder() + QStringLiteral("/ba.mp3"));
}

void TForm3::Show()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // A failing FormShow is reported before the window appears, and the
    // window still appears. A sound that cannot be opened is not such a
    // failure: FormShow reports it itself, after the window is up.
    runGuarded([this] { FormShow(); });
    fitToTexts();
    show();
    raise();
    activateWindow();
}

void TForm3::fitToTexts()
{
    // Measured here rather than at creation, so start-up loads no fonts for a
    // window that may never be shown. The headline was set from outside.
    Label1->adjustSize();
    Label2->adjustSize();
    // The boxes are sized for Tahoma; a wider substitute face would cut
    // "Продолжить" short, so a button too narrow for its caption grows
    // evenly about its centre.
    for (QPushButton *button : { Button1, Button2 })
        fitCaption(button);
    // The written width is the least; a wider headline widens the window,
    // with the written margin of 8 beside it.
    const int needed = std::max(Label1->x() + Label1->width(), Label2->x() + Label2->width()) + 8;
    setFixedSize(std::max(216, needed), 154);
}

void TForm3::FormShow()
{
    // Opened by name at every showing, so a replaced file is the one played.
    // A file that cannot be opened must not hold up the countdown: the count
    // runs without sound, and the error is reported when the showing is done.
    std::exception_ptr openError;
    try {
        MediaPlayer1().open();
    } catch (const std::exception &) {
        openError = std::current_exception();
    }
    til = 60;
    Timer1->setEnabled(true);
    if (zvuk && MediaPlayer1().isOpen())
        MediaPlayer1().play();
    if (Form2)
        setAlphaBlendValue(Form2->trackBar1Position());
    if (openError)
        reportAfterTheTick(openError);
}

void TForm3::reportAfterTheTick(std::exception_ptr error)
{
    // Later, not here: the showing comes from inside the countdown's tick,
    // and the error box's own event loop would run further ticks inside
    // that one before it has finished. Queued, the box comes after the
    // tick, over the shown window, and the count runs on behind it.
    QMetaObject::invokeMethod(
        this, [error] { runGuarded([&error] { std::rethrow_exception(error); }); }, Qt::QueuedConnection);
}

void TForm3::Timer1Timer()
{
    if (til != 0) {
        --til;
        setLabel2(QStringLiteral("Автопродолжение через: %1 сек").arg(til));
        return;
    }
    // The 61st tick: nobody answered, so the countdown goes on.
    Form1->setTimer1Enabled(true);
    Timer1->setEnabled(false);
    // A showing whose open failed has no device to stop or close.
    if (MediaPlayer1().isOpen()) {
        MediaPlayer1().stop();
        MediaPlayer1().close();
    }
    close();
}

void TForm3::Button1Click()
{
    Form1->setTimer1Enabled(true);
    Timer1->setEnabled(false);
    // Left open on purpose: the next showing's open closes it first.
    if (MediaPlayer1().isOpen())
        MediaPlayer1().stop();
    close();
}

void TForm3::Button2Click()
{
    Timer1->setEnabled(false);
    // The menus' cancel, whatever happened meanwhile (a menu's cancel and
    // restart among others): final also for a power request that waits for
    // the release, and the same idle state. This window closes after the
    // status text and before the start button, as its own order has it.
    Form1->cancelCountdown([this] { close(); });
    if (MediaPlayer1().isOpen()) {
        MediaPlayer1().stop();
        MediaPlayer1().close();
    }
}

void TForm3::closeEvent(QCloseEvent *event)
{
    // Closing only hides: a close that does not come through the buttons
    // leaves the count and the sound running, and the auto-continue still comes.
    event->accept();
    // The countdown's pause holds the sleep off as long as the auto-continue
    // is still to come; the buttons stop Timer1 before they close.
    sleepGuard().reminderChanged(Timer1->enabled());
}
