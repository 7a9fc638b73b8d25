// The main window and the tray: layout, banners, both menus, minimise and
// restore, the start-up visibility, and the settings file's load and save.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTranslator>

#include <map>
#include <memory>
#include <optional>

// After the standard headers: the global tm hides struct tm.
#include "app/globals.h"
#include "base/timer.h"
#include "settings/persistence.h"
#include "ui/qttranslations.h"
#include "ui/trayicon.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit4.h"
#include "ui/weblinks.h"
#include "ui_fakes.h"

using namespace Qt::StringLiterals;

namespace {

// The order is the one on screen. A separator has no text and comes out as an empty string.
QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << a->text();
    return out;
}

QAction *item(const QString &name)
{
    // Built anew at each call, because Form1 and its actions are replaced by every start. A name
    // outside the list makes at() throw instead of returning null.
    const std::map<QString, QAction *> items = { { u"N1"_s, Form1->N1 }, { u"N2"_s, Form1->N2 }, { u"N3"_s, Form1->N3 },
        { u"N4"_s, Form1->N4 }, { u"N5"_s, Form1->N5 }, { u"N6"_s, Form1->N6 }, { u"N7"_s, Form1->N7 },
        { u"N8"_s, Form1->N8 }, { u"N9"_s, Form1->N9 }, { u"N10"_s, Form1->N10 } };
    return items.at(name);
}

// Stands for the window in which Qt shows the icon in an XEmbed tray: a
// top-level window of the program under the name Qt gives it.
struct XEmbedIconWindow : QWidget
{
    // With no parent it is a top-level window, so it turns up in a search of the program's windows
    // by object name. It is not shown, so its existence alone has to be enough.
    XEmbedIconWindow() { setObjectName(u"QSystemTrayIconSys"_s); }
};

// The address as the About window shows it: the site's root without its "/".
QString Form4Address()
{
    return siteRootUrl().toString().chopped(1);
}

TImage *banner(int n)
{
    // Counts from 1 as the banners' names do. at() throws for a number outside 1 to 4.
    return std::array { Form1->Image1, Form1->Image2, Form1->Image3, Form1->Image4 }.at(n - 1);
}

} // namespace

class TestUnit1 : public QObject
{
    Q_OBJECT

private:
    // One run of the program: a temporary program folder, fakes, the four
    // windows created from the file (if any), and Form1 shown as start-up does.
    void start(const std::optional<QString> &ini = std::nullopt, bool trayHost = true)
    {
        stop();
        TrayIcon::setAvailableProbe([trayHost] { return trayHost; });
        if (ini)
            QVERIFY(writeTextFile(iniPath(), *ini));
        m_fakes = std::make_unique<FakePlatform>(m_dir->path());
        m_windows = std::make_unique<ProgramWindows>(m_fakes->platform);
        Form1->show();
    }
    void stop()
    {
        m_windows.reset();
        m_fakes.reset();
    }
    QString iniPath() const { return m_dir->path() + u"/fass.ini"_s; }

    // Destruction runs from the last member to the first: windows, then fakes, then the folder.
    // Reordering these lines would break that.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePlatform> m_fakes;
    std::unique_ptr<ProgramWindows> m_windows;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        napom = zvuk = false;
        tm = 0;
    }
    void cleanup()
    {
        stop();
        TrayIcon::setAvailableProbe({});
        m_dir.reset();
    }

    void layoutMatchesTheDesign_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("box");
        // Label1 reaches down to 101 + 36 = 137 while Image1 starts at 131, so the two share six
        // rows of pixels. The stacking check in the next test looks at a point there.
        QTest::newRow("Label1") << u"Label1"_s << QRect(8, 101, 145, 36);
        QTest::newRow("Image1") << u"Image1"_s << QRect(8, 131, 145, 39);
        QTest::newRow("Image2") << u"Image2"_s << QRect(167, 8, 198, 61);
        QTest::newRow("Image3") << u"Image3"_s << QRect(167, 75, 198, 134);
        QTest::newRow("Image4") << u"Image4"_s << QRect(8, 176, 145, 33);
        QTest::newRow("DateTimePicker1") << u"DateTimePicker1"_s << QRect(8, 8, 145, 21);
        QTest::newRow("ComboBox1") << u"ComboBox1"_s << QRect(8, 35, 145, 21);
        // Edit1 sits at the place of DateTimePicker1, one pixel wider. They can share it because
        // the mode shows just one of them.
        QTest::newRow("Edit1") << u"Edit1"_s << QRect(8, 8, 146, 21);
        QTest::newRow("Button4") << u"Button4"_s << QRect(8, 62, 146, 33);
    }
    void layoutMatchesTheDesign()
    {
        QFETCH(QString, control);
        QFETCH(QRect, box);
        start(u"[komp]\r\nedit=1\r\n"_s);
        const std::map<QString, QWidget *> widgets = { { u"Label1"_s, Form1->Label1 }, { u"Image1"_s, Form1->Image1 },
            { u"Image2"_s, Form1->Image2 }, { u"Image3"_s, Form1->Image3 }, { u"Image4"_s, Form1->Image4 },
            { u"DateTimePicker1"_s, Form1->DateTimePicker1 }, { u"ComboBox1"_s, Form1->ComboBox1 },
            { u"Edit1"_s, Form1->Edit1 }, { u"Button4"_s, Form1->Button4 } };
        QCOMPARE(widgets.at(control)->geometry(), box);
    }

    void windowIsFixedWithoutMaximiseAndTabsInOrder()
    {
        start(u"[komp]\r\nedit=1\r\ndatatime=1\r\n"_s);
        QCOMPARE(Form1->windowTitle(), u"Ноктавель"_s);
        // Equal minimum and maximum sizes are what fixes the window; the missing maximise button
        // alone would still let it be dragged larger.
        QCOMPARE(Form1->minimumSize(), QSize(373, 218));
        QCOMPARE(Form1->maximumSize(), QSize(373, 218));
        QVERIFY(!(Form1->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(Form1->windowFlags() & Qt::WindowMinimizeButtonHint);
        // QFont::family gives the family that was asked for, so this passes on a machine without
        // Tahoma as well.
        QCOMPARE(Form1->font().family(), u"Tahoma"_s);
        QCOMPARE(Form1->font().pixelSize(), 11);
        QVERIFY(Form1->Label1->font().bold());
        QCOMPARE(Form1->Label1->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        // Image1 lies over the bottom of Label1 and must be the one drawn on top.
        QCOMPARE(Form1->childAt(20, 133), Form1->Image1);
        QCOMPARE(Form1->ComboBox1->placeholderText(), u"Действие"_s);
        QCOMPARE(Form1->Edit1->placeholderText(), u"Через (время в минутах)"_s);
        QVERIFY(!Form1->ComboBox1->isEditable());
        // Tab order, counting a control's inner parts (the picker's edit) as the control.
        const QList<QWidget *> inputs { Form1->DateTimePicker1, Form1->ComboBox1, Form1->Edit1, Form1->Button4 };
        QList<QWidget *> order;
        QWidget *w = Form1->DateTimePicker1;
        // The focus chain is a ring, so the walk ends when it is back at the picker. An input is
        // noted at its first hit and further inner widgets of it are ignored, which leaves four
        // entries in tab order.
        do {
            for (QWidget *input : inputs) {
                if ((w == input || input->isAncestorOf(w)) && !order.contains(input))
                    order << input;
            }
            w = w->nextInFocusChain();
        } while (w != Form1->DateTimePicker1);
        QCOMPARE(order, inputs);
        // Three characters is the length that the update check measures a reply against.
        QCOMPARE(TForm1::memo4Text().size(), 3);
        QCOMPARE(Form1->memo3Text(), QString());
    }

    void edit1TypingTakesDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("seconds");
        QTest::newRow("digits") << u"15"_s << u"15"_s << 900;
        // Each character is its own key press: a, -, b, the space and the dot leave no trace, so
        // "12" remains and 12 * 60 = 720 seconds.
        QTest::newRow("letters and signs dropped") << u"a1-b2 ."_s << u"12"_s << 720;
        QTest::newRow("nothing but letters") << u"abc"_s << QString() << 0;
        // U+0663 is an Arabic three and U+FF12 a full-width two. Unicode counts both as digits, so
        // a filter built on QChar::isDigit would let them in; just 0 to 9 may pass.
        QTest::newRow("digits of other scripts dropped") << u"1\u0663\uFF12"_s << u"1"_s << 60;
    }
    void edit1TypingTakesDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(qint32, seconds);
        start(u"[komp]\r\nedit=1\r\n"_s);
        // Key events carrying each character, as a keyboard of any layout sends them.
        for (const QChar c : typed) {
            // The key code says nothing, so the filter has to decide by the text the event
            // carries.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Form1->Edit1, &press);
        }
        QCOMPARE(Form1->Edit1->text(), text);
        // The seconds follow the box while it is typed in: after "1" they are 60 and after "15"
        // they are 900. No button has been pressed.
        QCOMPARE(tm, seconds);
        QVERIFY(m_fakes->messages->errors.isEmpty());
    }

    void pastedTextIsTakenAndABadNumberIsReported()
    {
        start(u"[komp]\r\nedit=1\r\n"_s);
        // A paste brings its text in one piece and does not pass the filter for typed keys, so the
        // letter reaches the box and the conversion has to cope with it.
        QApplication::clipboard()->setText(u"7x"_s);
        Form1->Edit1->setFocus();
        QTest::keySequence(Form1->Edit1, QKeySequence::Paste);
        if (Form1->Edit1->text().isEmpty())
            QSKIP("no clipboard on this platform");
        QCOMPARE(Form1->Edit1->text(), u"7x"_s);
        // The user's change goes through the guarded handler: shown, not fatal.
        QCOMPARE(m_fakes->messages->errors.size(), 1);
        QVERIFY(m_fakes->messages->errors.first().contains(u"7x"_s));
        // The conversion failed before anything was stored, so the seconds still have the value
        // that init gave them.
        QCOMPARE(tm, 0);
    }

    void bannersHaveTheirPicturesTooltipsAndLinks_data()
    {
        // clang-format off
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("Image1") << 1 << u":/images/image1.png"_s << QByteArray("png") << QSize(168, 60)
                                << u"Онлайн букмекер - хорошие кф. и бонус за дипозит до 100$"_s << image1Url();
        QTest::newRow("Image2") << 2 << u":/images/image2.png"_s << QByteArray("png") << QSize(1038, 222)
                                << u"Хочешь зарабатать ? Есть работа для когото тогда тебе сюда .."_s << image2Url();
        QTest::newRow("Image3") << 3 << u":/images/image3.png"_s << QByteArray("png") << QSize(302, 189) << u"это лучшие скидки и акции..."_s << image3Url();
        QTest::newRow("Image4") << 4 << u":/images/image4.png"_s << QByteArray("png") << QSize(496, 168)
                                << u"Хочешь увидеть свою рекламу в программах пиши сюда..."_s << feedbackPageUrl();
        // clang-format on
    }
    void bannersHaveTheirPicturesTooltipsAndLinks()
    {
        QFETCH(int, n);
        QFETCH(QString, file);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QString, tooltip);
        QFETCH(QUrl, url);
        QImageReader reader(file);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), size);

        start();
        TImage *image = banner(n);
        QCOMPARE(image->picture().size(), size);
        QCOMPARE(image->toolTip(), tooltip);
        QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(image->width() - 2, image->height() - 2));
        QCOMPARE(m_fakes->links->opened, QList<QUrl> { url });
        // A press that ends outside the banner is no click.
        QTest::mousePress(image, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(image->width() + 5, 3));
        QCOMPARE(m_fakes->links->opened.size(), 1);
    }

    void aDoubleClickOpensThePageOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("Image1") << u"Image1"_s << image1Url();
        QTest::newRow("Image2") << u"Image2"_s << image2Url();
        QTest::newRow("Image3") << u"Image3"_s << image3Url();
        QTest::newRow("Image4") << u"Image4"_s << feedbackPageUrl();
        QTest::newRow("the About window's address") << u"Label3"_s << siteRootUrl();
    }
    void aDoubleClickOpensThePageOnce()
    {
        QFETCH(QString, control);
        QFETCH(QUrl, url);
        start();
        // The last character of the name picks the banner: "Image3" gives 3. The cast gives both
        // branches one type, since the label and the banners are of different classes.
        QWidget *widget
            = control == u"Label3"_s ? static_cast<QWidget *>(Form4->Label3) : banner(control.back().digitValue());
        // What a widget receives from a double click: press, release, then the
        // second press as a double-click event, and its release.
        const QPoint at(4, 4);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
        QCOMPARE(m_fakes->links->opened, QList<QUrl> { url });
        // A third click is a click again.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QCOMPARE(m_fakes->links->opened, (QList<QUrl> { url, url }));
    }

    void qtsOwnTextsReadInRussian_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("texts");
        // The entries are compared in menu order. An empty string stands for a separator, and "&"
        // marks the letter used as a shortcut in the open menu.
        QTest::newRow("the edit menu of Edit1")
            << u"Edit1"_s
            << QStringList { u"&Отменить действие"_s, u"&Повторить действие"_s, QString(), u"&Вырезать"_s,
                   u"&Копировать"_s, u"В&ставить"_s, u"Удалить"_s, QString(), u"Выделить всё"_s };
        QTest::newRow("the time picker's menu")
            << u"DateTimePicker1"_s
            << QStringList { u"&Отменить действие"_s, u"&Повторить действие"_s, QString(), u"&Вырезать"_s,
                   u"&Копировать"_s, u"В&ставить"_s, u"Удалить"_s, QString(), u"&Выделить всё"_s, QString(),
                   u"Шаг вв&ерх"_s, u"Шаг вн&из"_s, QString() };
        QTest::newRow("standard buttons") << u"buttons"_s << QStringList { u"Отмена"_s, u"&Да"_s, u"&Нет"_s };
    }
    void qtsOwnTextsReadInRussian()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, texts);
        // Installed before start, because Qt looks up many of its texts when a widget or menu is
        // built. The other tests do without this translator.
        std::unique_ptr<QTranslator> translator(installQtTranslations());
        QVERIFY2(translator, "Qt's Russian translations (qt6-translations-l10n) are not installed");
        start(u"[komp]\r\nedit=1\r\ndatatime=1\r\n"_s);

        QStringList shown;
        const auto read = [&shown](const QMenu *menu) {
            for (const QAction *a : menu->actions())
                shown << a->text().section(u'\t', 0, 0); // without the shortcut
        };
        if (where == u"Edit1"_s) {
            // createStandardContextMenu hands the menu over to the caller, hence the owning
            // pointer.
            std::unique_ptr<QMenu> menu(Form1->Edit1->createStandardContextMenu());
            read(menu.get());
        } else if (where == u"DateTimePicker1"_s) {
            // The picker builds its menu on a right click and runs it modally.
            QTimer::singleShot(0, [&read] {
                // This runs inside the menu's own event loop, while the sendEvent below is still
                // waiting. If no menu came up, the cast gives null and the list stays empty, so
                // the comparison fails.
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    read(menu);
                    // Closing the menu ends its loop and lets the sendEvent below return. Without
                    // it the test would hang here.
                    menu->close();
                }
            });
            const QPoint at(2, 2);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, Form1->DateTimePicker1->mapToGlobal(at));
            QApplication::sendEvent(Form1->DateTimePicker1, &event);
        } else {
            QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
            // The buttons are asked for by role and not by position, because their order in the
            // box depends on the desktop's style.
            for (const auto which : { QDialogButtonBox::Cancel, QDialogButtonBox::Yes, QDialogButtonBox::No })
                shown << box.button(which)->text();
        }
        QCoreApplication::removeTranslator(translator.get());
        QCOMPARE(shown, texts);
    }

    void linksAreNamedAndPressable_data()
    {
        // clang-format off
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("Image1") << u"Image1"_s << u"Онлайн букмекер - хорошие кф. и бонус за дипозит до 100$"_s << image1Url();
        QTest::newRow("Image4") << u"Image4"_s << u"Хочешь увидеть свою рекламу в программах пиши сюда..."_s << feedbackPageUrl();
        QTest::newRow("the About window's address") << u"Label3"_s << Form4Address() << siteRootUrl();
        // clang-format on
    }
    void linksAreNamedAndPressable()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QUrl, url);
        start();
        QWidget *widget
            = control == u"Label3"_s ? static_cast<QWidget *>(Form4->Label3) : banner(control.back().digitValue());
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(link);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), name);
        QVERIFY(link->actionInterface());
        QVERIFY(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_fakes->links->opened, QList<QUrl> { url });
    }

    void programIconHasBothSizes()
    {
        QCOMPARE(QImageReader(u":/images/noktavel.png"_s).size(), QSize(48, 48));
        // Reading an SVG takes a Qt plugin that may not be installed, so it is enough that the
        // file is in the resources.
        QVERIFY(QImageReader(u":/images/noktavel.svg"_s).canRead() || QFile::exists(u":/images/noktavel.svg"_s));
        start();
        QVERIFY(!Form1->TrayIcon1->icon().isNull());
        QCOMPARE(Form1->TrayIcon1->contextMenu(), Form1->PopupMenu1);
        QCOMPARE(Form1->TrayIcon1->toolTip(), u"Ноктавель"_s);
    }

    void menusHoldTheirItemsInOrder()
    {
        start();
        QCOMPARE(captions(Form1->PopupMenu1),
            (QStringList { u"Открыть ноктавель"_s, u"Отмена действия"_s, u"Настройки"_s, u"Выход"_s }));
        // Captions alone cannot tell the actions apart: "Выход" is N3 in this menu and N8 in the
        // other. The pointers prove that each menu holds its own.
        QCOMPARE(Form1->PopupMenu1->actions(), (QList<QAction *> { Form1->N1, Form1->N4, Form1->N2, Form1->N3 }));
        QCOMPARE(captions(Form1->PopupMenu2),
            (QStringList { u"Проверить обновления"_s, u"Отмена действия"_s, u"Обратная связь"_s, u"О программе"_s,
                u"Настройки"_s, u"Выход"_s }));
        QCOMPARE(Form1->PopupMenu2->actions(),
            (QList<QAction *> { Form1->N5, Form1->N9, Form1->N7, Form1->N10, Form1->N6, Form1->N8 }));
    }

    void rightClickInTheWindowPopsUpTheContextMenu()
    {
        start();
        QVERIFY(!Form1->PopupMenu2->isVisible());
        // The lowest banner ends at 75 + 134 = 209 and the window is 218 high. At y = 215 the
        // click therefore meets the bare window and no control with a menu of its own.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(160, 215), Form1->mapToGlobal(QPoint(160, 215)));
        QApplication::sendEvent(Form1, &event);
        QVERIFY(Form1->PopupMenu2->isVisible());
        // The menu was popped up without a loop of its own and would stay open, so the test takes
        // it down itself.
        Form1->PopupMenu2->hide();
    }

    void cancelItemsStopTheCountdown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("tray menu N4") << u"N4"_s;
        QTest::newRow("context menu N9") << u"N9"_s;
    }
    void cancelItemsStopTheCountdown()
    {
        QFETCH(QString, name);
        start(u"[komp]\r\nedit=1\r\n"_s);
        QTest::keyClicks(Form1->Edit1, u"5"_s);
        QTest::mouseClick(Form1->Button4, Qt::LeftButton);
        // The tick's handler is called directly, so no real time has to pass. One tick after a
        // start with 5 minutes the label reads 4.
        Form1->timer1Timer();
        QVERIFY(Form1->timer1->enabled());
        QCOMPARE(Form1->Label1->text(), u"Выполнение через: 4 минут"_s);

        item(name)->trigger();
        // A cancel has to undo everything the start changed: the timer, the button, the label and
        // the tray hint. Any of these left over would show a countdown that no longer runs.
        QVERIFY(!Form1->timer1->enabled());
        QVERIFY(Form1->Button4->isEnabled());
        QCOMPARE(Form1->Label1->text(), u"Статус выполнения: откл"_s);
        QCOMPARE(Form1->TrayIcon1->toolTip(), u"Ноктавель"_s);
    }

    void settingsAndAboutAreShownModelessOnce_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("about");
        QTest::newRow("Настройки twice from the context menu") << u"N6"_s << u"N6"_s << false;
        QTest::newRow("Настройки from the tray, then the context menu") << u"N2"_s << u"N6"_s << false;
        QTest::newRow("О программе twice") << u"N10"_s << u"N10"_s << true;
    }
    void settingsAndAboutAreShownModelessOnce()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, about);
        start();
        QWidget *window = about ? static_cast<QWidget *>(Form4) : static_cast<QWidget *>(Form2);
        // Counts the visible settings and About windows together, whoever created them. A second
        // copy made by the second menu choice would give 2.
        const auto countOpen = [] {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                n += w->isVisible() && (qobject_cast<TForm2 *>(w) || qobject_cast<TForm4 *>(w));
            return n;
        };
        item(first)->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QVERIFY(Form1->isEnabled());
        // The window is minimised in between, so merely showing it again is not enough: the second
        // choice has to bring it back to its normal state.
        window->setWindowState(Qt::WindowMinimized);
        item(second)->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        QCOMPARE(countOpen(), 1);
        QVERIFY(m_fakes->messages->errors.isEmpty());
    }

    void updateCheckComparesWithMemo4_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("newsOpened");
        // Line breaks become "\r\n" in the memo, so "1\n" counts 1 + 2 = 3 characters and equals
        // the length of memo4Text. "12\n" counts 4, which differs and means an update.
        QTest::newRow("1 and a line break is 3 characters: no update") << u"1\n"_s << false;
        QTest::newRow("12 and a line break is 4 characters: update") << u"12\n"_s << true;
    }
    void updateCheckComparesWithMemo4()
    {
        QFETCH(QString, reply);
        QFETCH(bool, newsOpened);
        start();
        m_fakes->http->body = reply;
        Form1->N5->trigger();
        QCOMPARE(Form1->memo3Text(), withCrLfBreaks(reply));
        // One of two things happens: the news page opens, or the message says there is no update.
        // Both lists are checked, so doing both at once would fail.
        QCOMPARE(m_fakes->links->opened, newsOpened ? QList<QUrl> { newsPageUrl() } : QList<QUrl> {});
        QCOMPARE(m_fakes->messages->messages, newsOpened ? QStringList {} : QStringList { u"Обновлений нет!"_s });
    }

    void feedbackItemOpensTheFeedbackPage()
    {
        start();
        Form1->N7->trigger();
        QCOMPARE(m_fakes->links->opened, QList<QUrl> { feedbackPageUrl() });
    }

    void minimiseGoesToTheTrayAndComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Открыть ноктавель") << u"N1"_s;
        QTest::newRow("double click on the icon") << u"double click"_s;
    }
    void minimiseGoesToTheTrayAndComesBack()
    {
        QFETCH(QString, how);
        start();
        QVERIFY(!Form1->TrayIcon1->isVisible());
        // The form reacts to the change of its window state: it shows the icon and hides itself.
        Form1->setWindowState(Qt::WindowMinimized);
        QVERIFY(Form1->TrayIcon1->isVisible());
        QVERIFY(Form1->isHidden());
        // The window is hidden and still minimised, so the way back has to lift both. Showing it
        // alone would leave it minimised.
        QVERIFY(Form1->isMinimized());

        // A single click on the icon in an XEmbed tray restores nothing.
        const XEmbedIconWindow xembed;
        // The signal is raised by hand, because a test machine may have no tray that could send
        // it. The XEmbed window above makes the form treat a single click as the first half of a
        // double click.
        Q_EMIT Form1->TrayIcon1->activated(QSystemTrayIcon::Trigger);
        QVERIFY(Form1->isHidden());

        if (how == u"N1"_s)
            Form1->N1->trigger();
        else
            Q_EMIT Form1->TrayIcon1->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form1->isMinimized());
        QVERIFY(!Form1->TrayIcon1->isVisible());
    }

    void trayIconActivations_data()
    {
        // clang-format off
        QTest::addColumn<bool>("xembed");
        QTest::addColumn<QStringList>("activations");
        QTest::addColumn<bool>("restored");
        const QStringList none;
        QTest::newRow("XEmbed: a click restores nothing") << true << QStringList { u"Trigger"_s } << false;
        QTest::newRow("XEmbed: a double click restores") << true << QStringList { u"Trigger"_s, u"DoubleClick"_s } << true;
        QTest::newRow("XEmbed: a middle click restores nothing") << true << QStringList { u"MiddleClick"_s } << false;
        QTest::newRow("XEmbed: a middle double click restores") << true << QStringList { u"MiddleClick"_s, u"middle double click"_s } << true;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        QTest::newRow("StatusNotifierItem: an activation restores") << false << QStringList { u"Trigger"_s } << true;
        QTest::newRow("StatusNotifierItem: the secondary activation restores nothing") << false << QStringList { u"MiddleClick"_s } << false;
        QTest::newRow("StatusNotifierItem: the context menu restores nothing") << false << QStringList { u"Context"_s } << false;
#else
        // Windows' own tray: a click restores nothing, a double click restores.
        QTest::newRow("Windows: a click restores nothing") << false << QStringList { u"Trigger"_s } << false;
        QTest::newRow("Windows: a double click restores") << false << QStringList { u"Trigger"_s, u"DoubleClick"_s } << true;
#endif
        // clang-format on
    }
    void trayIconActivations()
    {
        QFETCH(bool, xembed);
        QFETCH(QStringList, activations);
        QFETCH(bool, restored);
        start();
        std::optional<XEmbedIconWindow> iconWindow;
        if (xembed)
            iconWindow.emplace();
        Form1->setWindowState(Qt::WindowMinimized);
        QVERIFY(Form1->isHidden());

        const std::map<QString, QSystemTrayIcon::ActivationReason> reasons
            = { { u"Trigger"_s, QSystemTrayIcon::Trigger }, { u"DoubleClick"_s, QSystemTrayIcon::DoubleClick },
                  { u"MiddleClick"_s, QSystemTrayIcon::MiddleClick }, { u"Context"_s, QSystemTrayIcon::Context } };
        for (const QString &activation : activations) {
            if (activation == u"middle double click"_s)
                QTest::mouseDClick(&*iconWindow, Qt::MiddleButton);
            else
                Q_EMIT Form1->TrayIcon1->activated(reasons.at(activation));
        }
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Form1->isVisible(), restored);
        QCOMPARE(Form1->TrayIcon1->isVisible(), !restored);
        if (restored)
            QVERIFY(!Form1->isMinimized());
    }

    void minimiseWithTheIconAlreadyShownKeepsIt()
    {
        start(u"[komp]\r\ntray=1\r\n"_s);
        // With tray=1 the icon is there while the window is still on screen. Minimising has to
        // leave it there and not switch it over.
        QVERIFY(Form1->TrayIcon1->isVisible());
        Form1->setWindowState(Qt::WindowMinimized);
        QVERIFY(Form1->isHidden());
        QVERIFY(Form1->TrayIcon1->isVisible());
    }

    void openWhileShownHidesTheIcon()
    {
        start(u"[komp]\r\ntray=1\r\n"_s);
        // Opening a window that is already open still counts as leaving the tray, so the icon goes
        // although the settings put it there.
        Form1->N1->trigger();
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form1->TrayIcon1->isVisible());
        QCOMPARE(Form1->windowState() & Qt::WindowMinimized, Qt::WindowNoState);
    }

    void withoutATrayHostMinimiseKeepsTheWindow()
    {
        start(std::nullopt, /*trayHost=*/false);
        Form1->setWindowState(Qt::WindowMinimized);
        // Without a tray no icon could bring a hidden window back, so it stays a normal minimised
        // window that the taskbar can restore.
        QVERIFY(!Form1->isHidden());
        QVERIFY(Form1->isMinimized());
        QVERIFY(!Form1->TrayIcon1->isVisible());
    }

    void trayHostIsAskedAtEachMinimise()
    {
        // A panel that comes up after start-up must still be used.
        bool host = false;
        start();
        TrayIcon::setAvailableProbe([&host] { return host; });
        Form1->setWindowState(Qt::WindowMinimized);
        QVERIFY(!Form1->isHidden());
        Form1->setWindowState(Qt::WindowNoState);
        host = true;
        Form1->setWindowState(Qt::WindowMinimized);
        QVERIFY(Form1->isHidden());
    }

    void aRefusalIsShownWhereTheUserSeesIt_data()
    {
        // clang-format off
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("tray"); // "xembed", "status notifier" or "none"
        QTest::addColumn<bool>("minimiseMeanwhile");
        QTest::addColumn<bool>("balloon"); // else a message window
        QTest::addColumn<bool>("iconAfter");
        const QString noFile;
        QTest::newRow("window on screen: the icon comes for the balloon and goes with it") << noFile << u"xembed"_s << false << true << false;
        QTest::newRow("icon shown by the settings: it stays") << u"[komp]\r\ntray=1\r\n"_s << u"xembed"_s << false << true << true;
        QTest::newRow("window gone to the tray meanwhile: the icon stays") << noFile << u"xembed"_s << true << true << true;
        QTest::newRow("no tray host: a message window") << noFile << u"none"_s << false << false << false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        // Qt would send that balloon to the notification service that failed.
        QTest::newRow("StatusNotifierItem tray: a message window") << noFile << u"status notifier"_s << false << false << false;
#else
        QTest::newRow("Windows' own tray: the balloon") << noFile << u"status notifier"_s << false << true << false;
#endif
        // clang-format on
    }
    void aRefusalIsShownWhereTheUserSeesIt()
    {
        QFETCH(QString, ini);
        QFETCH(QString, tray);
        QFETCH(bool, minimiseMeanwhile);
        QFETCH(bool, balloon);
        QFETCH(bool, iconAfter);
        start(ini.isEmpty() ? std::nullopt : std::optional<QString>(ini), tray != u"none"_s);
        std::optional<XEmbedIconWindow> iconWindow;
        if (tray == u"xembed"_s)
            iconWindow.emplace();
        const bool iconBefore = Form1->TrayIcon1->isVisible();

        // Other programs' names may come in the text: never read as markup.
        const QString text = u"Не удалось выключить компьютер: <b>Backup</b>"_s;
        Form1->showBalloon(u"Ноктавель"_s, text);
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                boxes << box;
        }
        if (balloon) {
            QVERIFY(boxes.isEmpty());
            QVERIFY(Form1->TrayIcon1->isVisible());
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0]->text(), text);
            QCOMPARE(boxes[0]->textFormat(), Qt::PlainText);
            QCOMPARE(boxes[0]->windowModality(), Qt::NonModal);
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
            QCOMPARE(Form1->TrayIcon1->isVisible(), iconBefore);
        }
        if (minimiseMeanwhile) {
            Form1->setWindowState(Qt::WindowMinimized);
            QVERIFY(Form1->isHidden());
        }
        Q_EMIT Form1->TrayIcon1->messageClicked();
        QCOMPARE(Form1->TrayIcon1->isVisible(), iconAfter);
        QCOMPARE(Form1->isVisible(), !minimiseMeanwhile);
    }

    void startUpVisibility_data()
    {
        // clang-format off
        QTest::addColumn<QString>("ini"); // empty: no file
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<bool>("timer2");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("shownAfterTick");
        QTest::newRow("no file: shown, no icon, Timer2 off") << QString() << true << false << false << true;
        QTest::newRow("t2 true, form missing: stays shown") << u"[komp]\r\nt2=1\r\n"_s << true << true << false << true;
        QTest::newRow("t2 false, form false: Timer2 never fires") << u"[komp]\r\nt2=0\r\nform=0\r\n"_s << true << false << false << true;
        QTest::newRow("t2 true, form false, tray false: hidden with no icon") << u"[komp]\r\nt2=1\r\nform=0\r\ntray=0\r\n"_s << true << true << false << false;
        QTest::newRow("start in the tray as the program writes it") << u"[komp]\r\ntray=1\r\nform=0\r\nt2=1\r\n"_s << true << true << true << false;
        QTest::newRow("start in the tray without a tray host: stays shown") << u"[komp]\r\ntray=1\r\nform=0\r\nt2=1\r\n"_s << false << true << true << true;
        // clang-format on
    }
    void startUpVisibility()
    {
        QFETCH(QString, ini);
        QFETCH(bool, trayHost);
        QFETCH(bool, timer2);
        QFETCH(bool, icon);
        QFETCH(bool, shownAfterTick);
        start(ini.isEmpty() ? std::nullopt : std::optional<QString>(ini), trayHost);
        QCOMPARE(Form1->Timer2->enabled(), timer2);
        QCOMPARE(Form1->TrayIcon1->isVisible(), icon);
        QVERIFY(Form1->isVisible());
        if (timer2) {
            // The real tick, about a second after creation.
            QSignalSpy ticks(Form1->Timer2, &Timer::timeout);
            QVERIFY(ticks.wait(5000));
            QVERIFY(!Form1->Timer2->enabled());
        }
        QCOMPARE(Form1->isVisible(), shownAfterTick);
        QCOMPARE(Form1->TrayIcon1->isVisible(), icon);
        QVERIFY(m_fakes->messages->errors.isEmpty());
    }

    void loadRestoresTheMainWindow_data()
    {
        // clang-format off
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("minutesMode");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<qint32>("seconds");
        QTest::addColumn<int>("action");
        QTest::addColumn<QTime>("picked");
        QTest::addColumn<bool>("countdownRuns");
        QTest::newRow("no file: neither input, Выключение") << QString() << false << QString() << 0 << 0 << QTime(0, 0) << false;
        QTest::newRow("minutes mode with minutes, restart, autostart of the countdown")
            << u"[time]\r\ncherez=15\r\n[zadacha]\r\nproba=1\r\ntimer=1\r\n[komp]\r\nedit=1\r\ndatatime=0\r\n"_s << true
            << u"15"_s << 900 << 1 << QTime(0, 0) << true;
        QTest::newRow("clock mode: the stored minutes add 2 seconds")
            << u"[time]\r\ncherez=3\r\nv=7:30:15\r\n[zadacha]\r\nproba=2\r\n[komp]\r\nedit=0\r\ndatatime=1\r\n"_s
            << false << u"3"_s << 182 << 2 << QTime(7, 30, 15) << false;
        QTest::newRow("action -1: nothing selected") << u"[zadacha]\r\nproba=-1\r\n[komp]\r\nedit=1\r\n"_s << true
                                                     << QString() << 0 << -1 << QTime(0, 0) << false;
        QTest::newRow("action past the list: nothing selected") << u"[zadacha]\r\nproba=3\r\n[komp]\r\nedit=1\r\n"_s
                                                                << true << QString() << 0 << -1 << QTime(0, 0) << false;
        // clang-format on
    }
    void loadRestoresTheMainWindow()
    {
        QFETCH(QString, ini);
        QFETCH(bool, minutesMode);
        QFETCH(QString, minutes);
        QFETCH(qint32, seconds);
        QFETCH(int, action);
        QFETCH(QTime, picked);
        QFETCH(bool, countdownRuns);
        start(ini.isEmpty() ? std::nullopt : std::optional<QString>(ini));
        const bool hasMode = !ini.contains(u"edit"_s) ? false : true;
        QCOMPARE(Form1->Edit1->isEnabled(), minutesMode);
        QCOMPARE(Form1->Edit1->isVisibleTo(Form1), minutesMode);
        QCOMPARE(Form1->DateTimePicker1->isEnabled(), hasMode && !minutesMode);
        QCOMPARE(Form1->DateTimePicker1->isVisibleTo(Form1), hasMode && !minutesMode);
        QCOMPARE(Form1->Edit1->text(), minutes);
        QCOMPARE(tm, seconds);
        QCOMPARE(Form1->ComboBox1->currentIndex(), action);
        QCOMPARE(Form1->DateTimePicker1->time(), picked);
        QCOMPARE(Form1->timer1->enabled(), countdownRuns);
        QVERIFY(Form1->Button4->isEnabled());
        QVERIFY(m_fakes->messages->errors.isEmpty());
    }

    void aBadStoredMinutesTextStopsTheLoad()
    {
        // Every key here has a value that differs from the default, so each check below shows
        // whether its step ran. What counts is the order in which the load reads the keys, not
        // their order in this text.
        start(u"[size]\r\nleft=40\r\n[time]\r\ncherez=12x\r\n[zadacha]\r\nproba=2\r\nnapominay=1\r\n"
              "[komp]\r\nedit=1\r\ndatatime=0\r\nt2=0\r\ncvet=200\r\n"
              "[nastroyka]\r\ncombo2=1\r\ncombo5=1\r\ncombo8=1\r\n"_s);
        QCOMPARE(m_fakes->messages->errors.size(), 1);
        QVERIFY(m_fakes->messages->errors.first().contains(u"12x"_s));
        // Steps before the minutes ran, those after it did not.
        QCOMPARE(Form1->x(), 40);
        // The box was switched on and filled before its text was turned into a number, which is
        // where the load broke off. The bad text stays visible for the user to correct.
        QVERIFY(Form1->Edit1->isEnabled());
        QCOMPARE(Form1->Edit1->text(), u"12x"_s);
        QCOMPARE(tm, 0);
        QCOMPARE(Form1->ComboBox1->currentIndex(), -1);
        QVERIFY(!napom);
        // datatime=0 would have switched the picker off and t2=0 the timer. Both are still on
        // because the load never came that far.
        QVERIFY(Form1->DateTimePicker1->isEnabled());
        QVERIFY(Form1->Timer2->enabled());
        // Start-up went on: the settings window and the reminder were still created.
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(Form2->checkBox(n), n == 2 || n == 5 || n == 8);
        // cvet=200 stands in the same file and still arrives, because the settings window does its
        // own reading after the main window's load has failed.
        QCOMPARE(Form2->trackBar1Position(), 200);
        QCOMPARE(m_fakes->sound->fileName(), m_dir->path() + u"/ba.mp3"_s);
    }

    void closeSavesAndTheNextStartRestores_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fromTheTray");
        QTest::newRow("Выход in the context menu") << u"N8"_s << false;
        QTest::newRow("Выход in the tray menu while in the tray") << u"N3"_s << true;
        QTest::newRow("the close box") << u"close"_s << false;
    }
    void closeSavesAndTheNextStartRestores()
    {
        QFETCH(QString, how);
        QFETCH(bool, fromTheTray);
        // The first run starts in minutes mode, and everything set below differs from what a run
        // without a file would show. That way the second run proves that the values came from
        // disk.
        start(u"[komp]\r\nedit=1\r\n"_s);
        Form1->move(120, 80);
        QTest::keyClicks(Form1->Edit1, u"25"_s);
        Form1->ComboBox1->setCurrentIndex(2);
        Form2->setCheckBox(1, true); // minutes mode
        Form2->setCheckBox(2, true); // remember the minutes
        Form2->setCheckBox(7, true); // remember the action
        Form2->setCheckBox(5, true); // reminder
        Form2->setCheckBox(8, true); // start in the tray
        if (fromTheTray) {
            Form1->setWindowState(Qt::WindowMinimized);
            QVERIFY(Form1->isHidden());
        }

        // The close box has no action to trigger, so it goes through closeMainWindow, which also
        // reports whether the close was accepted.
        if (how == u"close"_s)
            QVERIFY(Form1->closeMainWindow());
        else
            item(how)->trigger();
        QVERIFY(!Form1->isVisible());
        // The file is read between the two runs, so a value that was not saved fails here and one
        // that was not loaded fails further down.
        const QString saved = readTextFile(iniPath());
        QVERIFY2(saved.contains(u"cherez=25"_s), qPrintable(saved));
        QVERIFY(saved.contains(u"proba=2"_s));
        QVERIFY(saved.contains(u"left=120"_s));

        // No text is passed, so the file written by the first run stays and is loaded.
        start();
        QCOMPARE(Form1->pos(), QPoint(120, 80));
        QVERIFY(Form1->Edit1->isEnabled());
        QCOMPARE(Form1->Edit1->text(), u"25"_s);
        QCOMPARE(tm, 1500);
        QCOMPARE(Form1->ComboBox1->currentIndex(), 2);
        QVERIFY(napom);
        // Both follow from box 8, the start in the tray: the icon is there from the beginning, and
        // Timer2 waits to hide the window.
        QVERIFY(Form1->TrayIcon1->isVisible());
        QVERIFY(Form1->Timer2->enabled());
        // The other boxes, 3, 4 and 6, must come back clear, so a value stored under the wrong key
        // shows up as well.
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(Form2->checkBox(n), n == 1 || n == 2 || n == 5 || n == 7 || n == 8);
    }

    void aRefusedSaveKeepsTheProgramRunning()
    {
        start(u"[komp]\r\nedit=1\r\n"_s);
        // The settings file's name taken by a folder: the save cannot write it.
        QFile::remove(iniPath());
        // A folder cannot be opened for writing, not even by root, so this refuses the save where
        // taking away permissions might not.
        QVERIFY(QDir(m_dir->path()).mkdir(u"fass.ini"_s));
        // The save comes before the close, and its failure cancels the close. The user's changes
        // are still in the open windows.
        QVERIFY(!Form1->closeMainWindow());
        QVERIFY(Form1->isVisible());
        QCOMPARE(m_fakes->messages->errors.size(), 1);
        QVERIFY2(m_fakes->messages->errors.first().startsWith(u"Unable to write to "_s),
            qPrintable(m_fakes->messages->errors.first()));
        // The menu's exit takes the same road as the close box: one more error, and the window
        // stays.
        Form1->N8->trigger();
        QVERIFY(Form1->isVisible());
        QCOMPARE(m_fakes->messages->errors.size(), 2);

        // Once the file can be written again, the close goes through.
        QVERIFY(QDir(m_dir->path()).rmdir(u"fass.ini"_s));
        QVERIFY(Form1->closeMainWindow());
        QVERIFY(QFile::exists(iniPath()));
    }

    void theSessionsEndQuitsWithoutSaving_data()
    {
        QTest::addColumn<bool>("settingsShown");
        QTest::addColumn<bool>("writeRefused");
        QTest::newRow("main window shown") << false << false;
        QTest::newRow("settings window shown with a change") << true << false;
        QTest::newRow("a save would be refused") << false << true;
    }
    void theSessionsEndQuitsWithoutSaving()
    {
        QFETCH(bool, settingsShown);
        QFETCH(bool, writeRefused);
        start(u"[komp]\r\nedit=1\r\n"_s);
        // A new position, new minutes and a ticked box are all things a save would write, so even
        // a silent one would change the file.
        Form1->move(120, 80);
        QTest::keyClicks(Form1->Edit1, u"25"_s);
        Form2->setCheckBox(2, true);
        if (settingsShown) {
            Form1->N6->trigger();
            Form2->setCheckBox(8, true);
        }
        if (writeRefused) {
            QFile::remove(iniPath());
            QVERIFY(QDir(m_dir->path()).mkdir(u"fass.ini"_s));
        }
        // When a folder has the name, this reads as empty before and after. The isDir check below
        // covers that row.
        const QString before = readTextFile(iniPath());

        // The session manager's end of the session: Qt's X11 session client
        // sends Quit to the application from inside the running loop.
        QTimer hang;
        // A guard for the case that Quit does not end the loop: after five seconds it leaves with
        // code 1, and the test fails instead of hanging.
        hang.setSingleShot(true);
        connect(&hang, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        hang.start(5000);
        // A zero timer fires once exec is running. Sent before that, the event would find no loop
        // to end.
        QTimer::singleShot(0, qApp, [] {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        });
        // 0 means that Quit ended the loop; 1 would come from the guard.
        QCOMPARE(QCoreApplication::exec(), 0);
        hang.stop();

        // The loop ended with the windows as they were: nothing closed, nothing saved.
        QVERIFY(Form1->isVisible());
        // The settings window with its unsaved change is still open, so nobody was asked to
        // confirm or save anything on the way out.
        QCOMPARE(Form2->isVisible(), settingsShown);
        QCOMPARE(readTextFile(iniPath()), before);
        QCOMPARE(QFileInfo(iniPath()).isDir(), writeRefused);
        QVERIFY2(m_fakes->messages->errors.isEmpty(), qPrintable(m_fakes->messages->errors.join(u'\n')));
        // Nor does anything answer the session manager's commit-data or
        // save-state request (Qt 6 does nothing more than emit them): a
        // disconnect finds nothing to disconnect.
        QVERIFY(!QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, nullptr, nullptr));
        QVERIFY(!QObject::disconnect(qApp, &QGuiApplication::saveStateRequest, nullptr, nullptr));
    }
};

QTEST_MAIN(TestUnit1)
#include "tst_unit1.moc"
