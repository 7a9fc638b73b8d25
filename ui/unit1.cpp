#include "ui/unit1.h"

#include "app/globals.h"
#include "platform/platform.h"
#include "platform/timefmt.h"
#include "platform/timer.h"
#include "ui/handler.h"
#include "ui/unit3.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimeEdit>

namespace {

// Typing admits digits only; pasted text passes, as the countdown expects.
class DigitsOnlyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            const bool printable = !text.isEmpty() && text.at(0).isPrint();
            if (printable && !key->matches(QKeySequence::Paste)) {
                for (const QChar c : text) {
                    if (!c.isDigit())
                        return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Ноктавель"));
    setFixedSize(373, 218);

    DateTimePicker1 = new QTimeEdit(this);
    DateTimePicker1->setGeometry(8, 8, 145, 21);
    DateTimePicker1->setDisplayFormat(platform().timeFormat->pattern());

    timer1 = new Timer(this);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(8, 35, 145, 21);
    ComboBox1->addItems({QStringLiteral("Выключение"), QStringLiteral("Перезагрузка"),
                         QStringLiteral("Спящий режим")});
    ComboBox1->setPlaceholderText(QStringLiteral("Действие"));

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(8, 8, 146, 21);
    Edit1->setPlaceholderText(QStringLiteral("Через (время в минутах)"));
    Edit1->installEventFilter(new DigitsOnlyFilter(Edit1));

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setToolTip(CountdownTexts::idleTrayHint());

    Label1 = new QLabel(CountdownTexts::idleStatus(), this);
    Label1->setGeometry(8, 101, 145, 36);
    Label1->setWordWrap(true);

    Button4 = new QPushButton(QStringLiteral("Запуск таймер"), this);
    Button4->setGeometry(8, 62, 146, 33);

    m_countdown = std::make_unique<Countdown>(*this, CountdownGlobals{tm, ss, ttime, napom},
                                              *platform().clock, *platform().timeFormat,
                                              *platform().power);

    connect(Button4, &QPushButton::clicked, this, guarded([this] { Button4Click(); }));
    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] { Edit1Change(); }));
    connect(timer1, &Timer::timeout, this, guarded([this] { timer1Timer(); }));
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    // Minutes mode with "Выключение" until the settings file restores the mode.
    DateTimePicker1->setEnabled(false);
    DateTimePicker1->setVisible(false);
    Edit1->setEnabled(true);
    ComboBox1->setCurrentIndex(0);
}

void TForm1::Button4Click() { m_countdown->Button4Click(); }
void TForm1::Edit1Change() { m_countdown->Edit1Change(); }
void TForm1::timer1Timer() { m_countdown->timer1Timer(); }
void TForm1::N4Click() { m_countdown->N4Click(); }
void TForm1::N9Click() { m_countdown->N9Click(); }

bool TForm1::edit1Enabled() const { return Edit1->isEnabled(); }
QString TForm1::edit1Text() const { return Edit1->text(); }
bool TForm1::dateTimePicker1Enabled() const { return DateTimePicker1->isEnabled(); }
QTime TForm1::dateTimePicker1Time() const { return DateTimePicker1->time(); }
int TForm1::comboBox1ItemIndex() const { return ComboBox1->currentIndex(); }
void TForm1::setTimer1Enabled(bool enabled) { timer1->setEnabled(enabled); }
void TForm1::setButton4Enabled(bool enabled) { Button4->setEnabled(enabled); }
void TForm1::setStatusText(const QString &text) { Label1->setText(text); }
void TForm1::setTrayHint(const QString &text) { TrayIcon1->setToolTip(text); }
void TForm1::setReminderHeadline(const QString &text) { Form3->Label1->setText(text); }
void TForm1::showReminder() { Form3->Show(); }

void TForm1::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::quit();
}
