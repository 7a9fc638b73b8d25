#include "ui/unit2.h"

#include "app/globals.h"
#include "base/filecopy.h"
#include "platform/autostart/autostart.h"
#include "platform/platform.h"
#include "platform/shell/shell.h"
#include "platform/sound/signalfilter.h"
#include "settings/inifile.h"
#include "ui/handler.h"
#include "ui/style.h"
#include "ui/unit1.h"
#include "ui/unit3.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>

#include <algorithm>

namespace {

// The autostart box names the system that starts the program at logon.
#ifdef Q_OS_WIN
const QString autostartCaption = QStringLiteral("Автозапуск с Windows");
#else
const QString autostartCaption = QStringLiteral("Автозапуск с системой");
#endif

QCheckBox *makeCheckBox(const QString &caption, QWidget *parent, int x, int y, int w, int h)
{
    auto *box = new QCheckBox(caption, parent);
    box->setGeometry(x, y, w, h);
    return box;
}

QGroupBox *makeGroupBox(const QString &caption, QWidget *parent, int x, int y, int w, int h)
{
    auto *group = new QGroupBox(caption, parent);
    group->setGeometry(x, y, w, h);
    return group;
}

// The written width is a floor: a caption that needs more widens its control.
// A push button's caption also keeps 3 pixels clear inside the style's padding,
// so that it never fills the button edge to edge.
void growToCaption(QWidget *control)
{
    const int needed = control->sizeHint().width() + (qobject_cast<QPushButton *>(control) ? 6 : 0);
    if (needed > control->width())
        control->resize(needed, control->height());
}

// Where the group's contents end: a check box or label as far as its
// caption reaches (several are written wider than their group), any other
// control with its whole box.
int rightOfChildren(const QWidget *parent)
{
    int right = 0;
    for (const QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const bool caption = qobject_cast<const QCheckBox *>(child) || qobject_cast<const QLabel *>(child);
        right = std::max(
            right, child->x() + (caption ? std::min(child->width(), child->sizeHint().width()) : child->width()));
    }
    return right;
}

} // namespace

TForm2::TForm2(QWidget *parent)
    // A dialog, so that X11 marks it transient for its owner (the main window,
    // given as parent): the owner keeps the taskbar button for both.
    : QWidget(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Настройки"));
    setFont(tahoma(11));
    setFixedSize(225, 449);

    // Created in tab order, which Qt takes as the focus chain.
    createTimerGroups();
    createStartGroup();
    createGeneralGroupAndButtons();

    OpenDialog1 = [this] { return executeOpenDialog1(); };

    if (parent)
        parent->installEventFilter(this); // see eventFilter

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    connectHandlers();
}

void TForm2::createTimerGroups()
{
    GroupBox1 = makeGroupBox(QStringLiteral("Таймер "), this, 8, 8, 209, 97);
    CheckBox1 = makeCheckBox(QStringLiteral("Действие через"), GroupBox1, 16, 17, 201, 25);
    CheckBox2 = makeCheckBox(QStringLiteral("Запоминать заданное время"), GroupBox1, 16, 40, 201, 25);
    CheckBox7 = makeCheckBox(QStringLiteral("Запомнить заданное  действие"), GroupBox1, 16, 64, 177, 17);

    GroupBox2 = makeGroupBox(QStringLiteral("Напоминание "), this, 8, 111, 209, 74);
    CheckBox5 = makeCheckBox(QStringLiteral("Напоминание"), GroupBox2, 16, 11, 209, 33);
    CheckBox6 = makeCheckBox(QStringLiteral("Звуковой сигнал"), GroupBox2, 16, 40, 145, 25);
}

void TForm2::createStartGroup()
{
    GroupBox3 = makeGroupBox(QStringLiteral("Запуск "), this, 8, 191, 209, 98);
    CheckBox3 = makeCheckBox(QStringLiteral("Автозапуск задачи"), GroupBox3, 16, 40, 201, 33);
    CheckBox4 = makeCheckBox(autostartCaption, GroupBox3, 16, 17, 201, 33);
    Button1 = new QPushButton(QStringLiteral("П"), GroupBox3);
    Button1->setGeometry(149, 27, 16, 16);
    Button1->setFont(tahoma(8));
    // The style's padding would leave no room for the letter in 16 × 16.
    Button1->setStyleSheet(QStringLiteral("padding: 0px;"));
    Button1->setToolTip(QStringLiteral("Для добавление в автозапуск требуется подтверждение"));
    CheckBox8 = makeCheckBox(QStringLiteral("Запуск в трей"), GroupBox3, 16, 72, 169, 17);
    // The small button sits on CheckBox4's row; keep it clickable above the box.
    Button1->raise();
}

void TForm2::createGeneralGroupAndButtons()
{
    Button2 = new QPushButton(QStringLiteral("Принять \\ Перезапуск"), this);
    Button2->setGeometry(8, 407, 121, 33);

    GroupBox4 = makeGroupBox(QStringLiteral("Общее "), this, 8, 296, 209, 105);
    Label1 = new QLabel(QStringLiteral("Прозрачность окна напоминания:"), GroupBox4);
    Label1->setGeometry(16, 18, 171, 13);
    Button3 = new QPushButton(QStringLiteral("Изменить сигнал"), GroupBox4);
    Button3->setGeometry(16, 75, 177, 17);
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox4);
    TrackBar1->setGeometry(8, 35, 188, 31);
    TrackBar1->setRange(0, 255);
    TrackBar1->setValue(0);
    Label1->setBuddy(TrackBar1); // names the slider for screen readers
    setTabOrder(Button3, TrackBar1);

    Button4 = new QPushButton(QStringLiteral("Отмена"), this);
    Button4->setGeometry(136, 407, 81, 33);
}

void TForm2::connectHandlers()
{
    // toggled and valueChanged fire on every change, the program's as well as
    // the user's, and never for a value that stays the same.
    connect(CheckBox4, &QCheckBox::toggled, this, guarded([this] { CheckBox4Click(); }));
    connect(TrackBar1, &QSlider::valueChanged, this, guarded([this] { TrackBar1Change(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, guarded([this] { Button4Click(); }));
}

void TForm2::FormCreate()
{
    loadSettingsWindow(*ini, *this);
}

void TForm2::FormClose()
{
    loadSettingsWindow(*ini, *this);
}

void TForm2::FormHide()
{
    // An autostart change not confirmed with "П" does not count.
    if (!dos)
        setCheckBox(4, readAutostartChoice(*ini));
}

void TForm2::CheckBox4Click()
{
    dos = false;
}

void TForm2::Button1Click()
{
    dos = true;
    const bool on = CheckBox4->isChecked();
    writeAutostartChoice(*ini, on);
    df = platform().executablePath;
    if (on)
        platform().autostart->add(df);
    else
        platform().autostart->remove();
}

void TForm2::Button2Click()
{
    hide();
    // The main window's close is the save; a refused write keeps the program
    // running, and then nothing may start a second copy.
    if (!Form1->closeMainWindow())
        return;
    platform().launcher->startDetached(platform().executablePath);
}

void TForm2::Button3Click()
{
    const QString chosen = OpenDialog1();
    if (chosen.isEmpty())
        return;
    // A failed copy keeps the old signal and is not reported.
    copyFileReplacing(chosen, QDir(platform().programFolder()).filePath(QStringLiteral("ba.mp3")));
}

void TForm2::Button4Click()
{
    close();
}

void TForm2::TrackBar1Change()
{
    // The reminder window is created after this one; until then there is nothing to change.
    if (!Form3)
        return;
    Form3->setAlphaBlendValue(TrackBar1->value());
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // Closing discards the unconfirmed changes, then the window is hidden.
    if (runGuarded([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void TForm2::showEvent(QShowEvent *event)
{
    if (!m_fitted) {
        m_fitted = true;
        fitToTexts();
    }
    QWidget::showEvent(event);
}

void TForm2::fitToTexts()
{
    // Measured at the first showing, not at start-up, where no font beyond
    // the main window's needs loading. The boxes are sized for Tahoma; a
    // wider face widens the controls, their groups and the window, keeping
    // every control where it was written as the least.
    for (QCheckBox *b : { CheckBox1, CheckBox2, CheckBox7, CheckBox5, CheckBox6, CheckBox3, CheckBox4, CheckBox8 })
        growToCaption(b);
    for (QWidget *w : std::initializer_list<QWidget *> { Label1, Button3, Button2, Button4 })
        growToCaption(w);
    // "П" stands clear of the caption it confirms.
    const int captionEnd = CheckBox4->x() + CheckBox4->sizeHint().width() + 2;
    if (Button1->x() < captionEnd)
        Button1->move(captionEnd, Button1->y());

    // The four groups stay one column of one width, with the written margin
    // of 8 between their contents and the right frame; the two buttons share
    // the row below, "Отмена" ending with the groups.
    int right = GroupBox1->x() + GroupBox1->width();
    for (QGroupBox *g : { GroupBox1, GroupBox2, GroupBox3, GroupBox4 })
        right = std::max({ right, g->x() + rightOfChildren(g) + 8, g->x() + g->minimumSizeHint().width() });
    right = std::max(right, Button2->x() + Button2->width() + 7 + Button4->width());
    for (QGroupBox *g : { GroupBox1, GroupBox2, GroupBox3, GroupBox4 })
        g->resize(right - g->x(), g->height());
    Button4->move(right - Button4->width(), Button4->y());

    const QSize before = size();
    const QSize fitted(std::max(width(), right + 8), height());
    if (fitted == before)
        return;
    setFixedSize(fitted);
    // Still centred where it was placed.
    move(x() - (fitted.width() - before.width()) / 2, y());
}

void TForm2::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising arrives as a spontaneous hide: the window is still open then.
    if (!event->spontaneous())
        runGuarded([this] { FormHide(); });
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager minimises this window together with its owner, and
    // would give it back only with a restore of the owner from the taskbar;
    // the main window comes back from the tray by a new showing instead, so
    // bring this window back with it, as its owner's return does on Windows.
    if (watched == parentWidget() && event->type() == QEvent::Show && isVisible() && isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    return QWidget::eventFilter(watched, event);
}

QCheckBox *TForm2::box(int n) const
{
    QCheckBox *const boxes[]
        = { CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8 };
    return (n >= 1 && n <= 8) ? boxes[n - 1] : nullptr;
}

bool TForm2::checkBox(int n) const
{
    const QCheckBox *b = box(n);
    return b && b->isChecked();
}

void TForm2::setCheckBox(int n, bool on)
{
    if (QCheckBox *b = box(n))
        b->setChecked(on); // a change of CheckBox4 runs CheckBox4Click through toggled
}

int TForm2::trackBar1Position() const
{
    return TrackBar1->value();
}

void TForm2::setTrackBar1Position(int position)
{
    TrackBar1->setValue(std::clamp(position, 0, 255)); // a change runs TrackBar1Change
}

void TForm2::configureOpenDialog1(QFileDialog &dialog)
{
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The combo box shows just "Mp3".
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(signalNameFilter.toString());
}

QString TForm2::executeOpenDialog1()
{
    QFileDialog dialog(this);
    configureOpenDialog1(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}
