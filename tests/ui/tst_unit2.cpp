#include "base/timer.h"
#include "settings/inifile.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui_fakes.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <memory>

// Last: the global tm would hide struct tm from the standard headers.
#include "app/globals.h"

// The settings window inside the whole set of windows, over a real settings
// file in a temporary program folder and recording stand-ins for the outside.
class TestUnit2 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePlatform> m_fakes;
    std::unique_ptr<ProgramWindows> m_windows;

    QString folder() const { return m_dir->path(); }
    // Points into the temporary folder even when start() was given another programFolder; a test
    // that does so has to name its own fass.ini path.
    QString iniPath() const { return folder() + QStringLiteral("/fass.ini"); }
    // Needs start() to have run, because m_fakes is null before it.
    QString exe() const { return m_fakes->platform.executablePath; }

    // Starts the program's windows over the given fass.ini (none when null),
    // in programFolder or, by default, a fresh temporary folder.
    void start(const QString &iniText, const QString &programFolder = QString())
    {
        // Null and empty differ here: a null string leaves the folder without a settings file,
        // while an empty one would create an empty file.
        if (!iniText.isNull())
            QVERIFY(writeTextFile(iniPath(), iniText));
        m_fakes = std::make_unique<FakePlatform>(programFolder.isEmpty() ? folder() : programFolder);
        m_windows = std::make_unique<ProgramWindows>(m_fakes->platform);
        // The tests use these globals without further checks, so they have to be set by the time
        // the constructor returns.
        QVERIFY(Form1 && Form2 && Form3);
    }

    static QString stored(const QString &section, const QString &key)
    {
        return ini->ReadString(section, key, QStringLiteral("<none>"));
    }

    // Digit n, counted from the left, stands for checkBox(n): "01010010" means boxes 2, 4 and 7
    // are on.
    static QString boxes()
    {
        QString s;
        for (int n = 1; n <= 8; ++n)
            s += Form2->checkBox(n) ? u'1' : u'0';
        return s;
    }

    // windowOpacity() is a fraction from 0 to 1, so it is scaled back to the slider's 0 to 255.
    // Rounding matters: a fraction a hair below 77/255 would truncate to 76.
    static int opacityByte() { return qRound(Form3->windowOpacity() * 255); }

    // An unreadable file yields "<missing>" rather than an empty array, so it can't pass for a
    // file that exists and is empty.
    static QByteArray readBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Includes hidden names, so a leftover temporary file shows up even if it is hidden. Sorting
    // by name makes two listings comparable.
    static QStringList entries(const QString &path)
    {
        return QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for data-driven ones, before each row, so
    // no row sees the files of another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // These globals outlive the windows. Without the reset, a value left by an earlier test
        // could satisfy or spoil a later check of dos or df.
        dos = false;
        df.clear();
    }

    // Runs after a failed test as well, so the next one starts without windows.
    void cleanup()
    {
        // The windows go while the platform they were given still exists, and the folder is
        // deleted last, once nothing built over it remains.
        m_windows.reset();
        m_fakes.reset();
        m_dir.reset();
    }

    void load_data()
    {
        // clang-format off
        QTest::addColumn<QString>("iniText");
        QTest::addColumn<QString>("boxes"); // CheckBox1 … CheckBox8
        QTest::addColumn<int>("slider");
        QTest::newRow("no file: all off, slider 100") << QString() << QStringLiteral("00000000") << 100;
        QTest::newRow("every box on, slider as stored")
            << QStringLiteral("[nastroyka]\r\ncombo1=1\r\ncombo2=1\r\ncombo3=1\r\ncombo4=1\r\ncombo5=1\r\n"
                              "combo6=1\r\ncombo7=1\r\ncombo8=1\r\n[komp]\r\ncvet=37\r\n")
            << QStringLiteral("11111111") << 37;
        // The row with all boxes on can't show two boxes reading each other's keys; a mixed
        // pattern can. Keys 2, 4 and 7 must light exactly those positions.
        QTest::newRow("each box reads its own key")
            << QStringLiteral("[nastroyka]\r\ncombo2=1\r\ncombo4=1\r\ncombo7=1\r\n") << QStringLiteral("01010010")
            << 100;
        // Values outside 0 to 255 are shown at the nearer end: 300 becomes 255 here, and -5
        // becomes 0 in the next row.
        QTest::newRow("cvet 300 shows 255") << QStringLiteral("[komp]\r\ncvet=300\r\n") << QStringLiteral("00000000") << 255;
        QTest::newRow("cvet -5 shows 0") << QStringLiteral("[komp]\r\ncvet=-5\r\n") << QStringLiteral("00000000") << 0;
        QTest::newRow("cvet 0 is kept, not the default") << QStringLiteral("[komp]\r\ncvet=0\r\n") << QStringLiteral("00000000") << 0;
        // clang-format on
    }

    void load()
    {
        QFETCH(QString, iniText);
        QFETCH(QString, boxes);
        QFETCH(int, slider);
        start(iniText);
        // The qualification is needed because the fetched local variable boxes hides the function
        // of the same name.
        QCOMPARE(TestUnit2::boxes(), boxes);
        QCOMPARE(Form2->TrackBar1->value(), slider);
        // Loaded at creation, before the reminder exists: nothing went wrong.
        QCOMPARE(m_fakes->messages->errors, QStringList());
        QVERIFY(!Form2->isVisible());
        QVERIFY(!dos); // a load that changes CheckBox4 leaves it false
    }

    void autostartBoxNamesTheRunningSystem()
    {
        start(QString());
#ifdef Q_OS_WIN
        const QString expected = QStringLiteral("Автозапуск с Windows");
#else
        // Linux has no Windows to start with.
        const QString expected = QStringLiteral("Автозапуск с системой");
#endif
        QCOMPARE(Form2->CheckBox4->text(), expected);
        // The accessible name is what assistive software reads, and it can be set apart from the
        // visible text, so both are compared.
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(Form2->CheckBox4);
        QVERIFY(box);
        QCOMPARE(box->text(QAccessible::Name), expected);
    }

    // CheckBox4 counts only once "П" confirmed it; every other closing puts
    // the stored state back.
    void autostartConfirmation_data()
    {
        // clang-format off
        QTest::addColumn<QString>("combo4"); // stored at start, empty for none
        QTest::addColumn<QStringList>("steps"); // "click" CheckBox4, "П"
        QTest::addColumn<QString>("closeBy"); // "Отмена" or "close box"
        QTest::addColumn<bool>("box");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<bool>("entryAdded");
        QTest::addColumn<bool>("entryRemoved");
        const QStringList click { QStringLiteral("click") };
        const QStringList clickP { QStringLiteral("click"), QStringLiteral("П") };
        const QStringList clickPClick { QStringLiteral("click"), QStringLiteral("П"), QStringLiteral("click") };
        const QString cancel = QStringLiteral("Отмена");
        const QString closeBox = QStringLiteral("close box");
        QTest::newRow("tick, close box: back off, nothing written") << QString() << click << closeBox << false << QStringLiteral("<none>") << false << false;
        QTest::newRow("tick, Отмена: back off, nothing written") << QString() << click << cancel << false << QStringLiteral("<none>") << false << false;
        QTest::newRow("untick, close box: back on") << QStringLiteral("1") << click << closeBox << true << QStringLiteral("1") << false << false;
        QTest::newRow("tick, П, Отмена: stays on, entry added at once") << QString() << clickP << cancel << true << QStringLiteral("1") << true << false;
        // The removal is still requested here, and the test expects the error list to stay empty.
        QTest::newRow("untick, П when no entry exists: removed without a word")
            << QStringLiteral("1") << clickP << cancel << false << QStringLiteral("0") << false << true;
        // Starting from 0, the first click ticks the box and "П" stores 1 and adds the entry. The
        // second click unticks it without confirmation, so closing reloads 1 and the box is ticked
        // again, with one add and no remove.
        QTest::newRow("tick, П, untick, close box: the confirmed state returns")
            << QStringLiteral("0") << clickPClick << closeBox << true << QStringLiteral("1") << true << false;
        // clang-format on
    }

    void autostartConfirmation()
    {
        QFETCH(QString, combo4);
        QFETCH(QStringList, steps);
        QFETCH(QString, closeBy);
        QFETCH(bool, box);
        QFETCH(QString, storedAfter);
        QFETCH(bool, entryAdded);
        QFETCH(bool, entryRemoved);
        // An empty combo4 passes a null text to start(), so no settings file exists and the key
        // can really be absent afterwards.
        start(combo4.isEmpty() ? QString() : QStringLiteral("[nastroyka]\r\ncombo4=%1\r\n").arg(combo4));
        Form2->show();
        for (const QString &step : steps) {
            // Anything but "click" presses Button1, the "П" button, so a misspelt step would count
            // as a confirmation.
            if (step == QStringLiteral("click"))
                Form2->CheckBox4->click();
            else
                Form2->Button1->click();
        }
        // Both ways of leaving must end in the same state, the one last confirmed.
        if (closeBy == QStringLiteral("Отмена"))
            Form2->Button4->click();
        else
            QVERIFY(Form2->close());

        QVERIFY(!Form2->isVisible());
        QCOMPARE(Form2->CheckBox4->isChecked(), box);
        QCOMPARE(stored(QStringLiteral("nastroyka"), QStringLiteral("combo4")), storedAfter);
        QStringList calls;
        if (entryAdded)
            calls << QStringLiteral("add ") + exe();
        if (entryRemoved)
            calls << QStringLiteral("remove");
        // Comparing the whole list also catches a call made twice or a call that no row asked for.
        QCOMPARE(m_fakes->autostart->calls, calls);
        QCOMPARE(m_fakes->messages->errors, QStringList());
        // Adding and removing both leave the program's path in df. When nothing was confirmed, df
        // isn't examined.
        if (entryAdded || entryRemoved)
            QCOMPARE(df, exe());
        // Shown again, the window shows what the last load left.
        Form2->show();
        QCOMPARE(Form2->CheckBox4->isChecked(), box);
    }

    // Qt Test runs this function before init() creates the folder for a row, so the paths hold
    // "%1" and the test body fills in folder().
    void buttonOneFailure_data()
    {
        QTest::addColumn<bool>("settingsFileRefused");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("the entry cannot be written: combo4 already stored")
            << false << QStringLiteral("Failed to set data for 'noktavel.exe'") << QStringLiteral("1")
            << QStringList { QStringLiteral("add ") + QStringLiteral("%1/noktavel") };
        // The setting is stored before the autostart entry is touched, so a refused write ends the
        // handler early and no add is recorded.
        QTest::newRow("the settings file refuses: the entry is left alone")
            << true << QStringLiteral("Unable to write to %1/fass.ini") << QStringLiteral("<none>") << QStringList();
    }

    void buttonOneFailure()
    {
        QFETCH(bool, settingsFileRefused);
        QFETCH(QString, message);
        QFETCH(QString, storedAfter);
        QFETCH(QStringList, calls);
        start(QString());
        // Set for both rows. Where the settings file refuses, the add is never reached, so the
        // file's message must be the only error.
        m_fakes->autostart->failAdd = true;
        if (settingsFileRefused) // a folder in the file's place cannot be replaced
            QVERIFY(QDir().mkpath(iniPath()));
        Form2->show();
        Form2->CheckBox4->click();
        Form2->Button1->click();
        QCOMPARE(m_fakes->messages->errors, QStringList { QString(message).replace(QStringLiteral("%1"), folder()) });
        QVERIFY(dos); // set before the failing step
        // replaceInStrings() changes the local list in place and returns it; an empty list stays
        // empty.
        QCOMPARE(m_fakes->autostart->calls, calls.replaceInStrings(QStringLiteral("%1"), folder()));
        // With a folder in the file's place there is no stored value to read back, so only the
        // other row compares it.
        if (!settingsFileRefused)
            QCOMPARE(stored(QStringLiteral("nastroyka"), QStringLiteral("combo4")), storedAfter);
    }

    void closingDiscardsChanges_data()
    {
        QTest::addColumn<bool>("byCancelButton");
        QTest::newRow("Отмена") << true;
        QTest::newRow("close box") << false;
    }

    void closingDiscardsChanges()
    {
        QFETCH(bool, byCancelButton);
        // Boxes 1, 3, 6 and 8 start on, giving "10100101". Clicking all eight gives the exact
        // complement, "01011010", so a box that the reload forgot would be seen whichever way it
        // started.
        const QString text = QStringLiteral("[nastroyka]\r\ncombo1=1\r\ncombo3=1\r\ncombo6=1\r\ncombo8=1\r\n"
                                            "[komp]\r\ncvet=77\r\n");
        start(text);
        // Raw bytes are kept, not values, so that even a rewrite with the same settings in another
        // layout would be noticed.
        const QByteArray before = readBytes(iniPath());
        QCOMPARE(boxes(), QStringLiteral("10100101"));
        Form2->show();
        for (QCheckBox *b : { Form2->CheckBox1, Form2->CheckBox2, Form2->CheckBox3, Form2->CheckBox4, Form2->CheckBox5,
                 Form2->CheckBox6, Form2->CheckBox7, Form2->CheckBox8 })
            b->click();
        Form2->TrackBar1->setValue(200);
        QCOMPARE(boxes(), QStringLiteral("01011010"));
        QCOMPARE(opacityByte(), 200); // the reminder follows the slider at once

        if (byCancelButton)
            Form2->Button4->click();
        else
            QVERIFY(Form2->close());

        QVERIFY(!Form2->isVisible());
        QCOMPARE(boxes(), QStringLiteral("10100101"));
        QCOMPARE(Form2->TrackBar1->value(), 77);
        QCOMPARE(opacityByte(), 77); // and back with the reload
        QCOMPARE(readBytes(iniPath()), before); // the window saves nothing itself
    }

    void sliderAtZeroMakesTheReminderInvisible()
    {
        start(QString());
        // Set before the reminder is shown, so the check after Show() proves that showing it
        // doesn't reset the opacity.
        Form2->TrackBar1->setValue(0);
        QCOMPARE(opacityByte(), 0);
        Form3->Show();
        // Qt's visibility is separate from opacity: a window at opacity 0 still counts as visible.
        QVERIFY(Form3->isVisible());
        QCOMPARE(opacityByte(), 0);
    }

    void exitStoresUnconfirmedChanges()
    {
        start(QStringLiteral("[komp]\r\ncvet=100\r\n"));
        Form1->show();
        Form2->show();
        Form2->CheckBox2->click();
        Form2->CheckBox4->click(); // not confirmed with "П"
        Form2->TrackBar1->setValue(30);
        // The settings window is still open, so its boxes hold the unconfirmed state when the exit
        // saves them. Closing the window first would have put the stored state back.
        Form1->N3Click(); // "Выход"
        QVERIFY(!Form1->isVisible());
        QCOMPARE(stored(QStringLiteral("nastroyka"), QStringLiteral("combo2")), QStringLiteral("1"));
        // Stored although unconfirmed, so it can disagree with the entry.
        QCOMPARE(stored(QStringLiteral("nastroyka"), QStringLiteral("combo4")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("komp"), QStringLiteral("cvet")), QStringLiteral("30"));
        // The exit writes the setting but leaves the autostart entry alone, and it must not launch
        // the program again.
        QCOMPARE(m_fakes->autostart->calls, QStringList());
        QCOMPARE(m_fakes->launcher->started, QStringList());
    }

    void restartSavesThenStartsAgain()
    {
        start(QStringLiteral("[komp]\r\ncvet=100\r\n"));
        Form1->show();
        Form2->show();
        Form2->CheckBox5->click();
        Form2->CheckBox4->click(); // unconfirmed: the hiding puts it back before the save
        Form2->TrackBar1->setValue(42);
        // Hiding on this path resets only the unconfirmed CheckBox4. CheckBox5 and the slider keep
        // their changes and are saved as 1 and 42, whereas "Отмена" would have discarded them too.
        Form2->Button2->click();

        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form1->isVisible());
        QCOMPARE(m_fakes->messages->errors, QStringList());
        QCOMPARE(stored(QStringLiteral("nastroyka"), QStringLiteral("combo5")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("nastroyka"), QStringLiteral("combo4")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("komp"), QStringLiteral("cvet")), QStringLiteral("42"));
        // The list must hold exactly one launch, of the running program's own path.
        QCOMPARE(m_fakes->launcher->started, QStringList { exe() });
        QCOMPARE(m_fakes->autostart->calls, QStringList());
    }

    void restartWithARefusedSaveNeitherEndsNorRestarts()
    {
        start(QString());
        // Made after start(), so the windows have loaded with no settings file present and only
        // the later save meets the obstacle.
        QVERIFY(QDir().mkpath(iniPath())); // a folder in the file's place cannot be replaced
        Form1->show();
        Form2->show();
        Form2->CheckBox5->click();
        Form2->Button2->click();

        QCOMPARE(m_fakes->messages->errors, QStringList { QStringLiteral("Unable to write to ") + iniPath() });
        QCOMPARE(m_fakes->launcher->started, QStringList());
        QVERIFY(Form1->isVisible());
        // The settings window hides before the save is tried, so it stays hidden when the save
        // fails, while the main window remains open.
        QVERIFY(!Form2->isVisible());
        QVERIFY(Form2->CheckBox5->isChecked()); // the change is still there for another try
    }

    // Without a settings file the program shows neither input and its start
    // button does nothing; the build and the install put this starter beside
    // the executable instead. It must be exactly what the program's own first
    // save writes in minutes mode, and start a working minutes timer.
    void theStarterIsTheFirstSaveInMinutesMode()
    {
        start(QString());
        // isHidden() is used because Form1 hasn't been shown yet: isVisible() would be false for
        // any child of a hidden window and prove nothing.
        QVERIFY(Form1->Edit1->isHidden() && !Form1->Edit1->isEnabled());
        QVERIFY(Form1->DateTimePicker1->isHidden() && !Form1->DateTimePicker1->isEnabled());
        Form1->show();
        Form2->setCheckBox(1, true); // "Действие через": minutes mode
        // Closing the main window performs the save, which creates fass.ini for the first time in
        // this folder.
        QVERIFY(Form1->closeMainWindow());
        const QByteArray starter = readBytes(QStringLiteral(NK_STARTER_INI));
        QCOMPARE(readBytes(iniPath()), starter);

        m_windows.reset();
        m_fakes.reset();
        // The first folder already holds a saved fass.ini, so the second run gets a folder that
        // contains only the copied starter.
        const QTemporaryDir fresh;
        QVERIFY(QFile::copy(QStringLiteral(NK_STARTER_INI), fresh.filePath(QStringLiteral("fass.ini"))));
        // The null text keeps start() from writing settings of its own; the program finds the
        // copied file through programFolder.
        start(QString(), fresh.path());
        Form1->show();
        QVERIFY(Form1->Edit1->isVisible() && Form1->Edit1->isEnabled());
        QVERIFY(Form1->DateTimePicker1->isHidden());
        QCOMPARE(Form1->ComboBox1->currentText(), QStringLiteral("Выключение"));
        // Loading the starter must leave the program idle; the countdown begins only with the
        // button below.
        QVERIFY(!Form1->timer1->enabled());
        QVERIFY(!Form1->TrayIcon1->isVisible());
        QCOMPARE(boxes(), QStringLiteral("10000000"));
        QCOMPARE(Form2->TrackBar1->value(), 100);
        QTest::keyClicks(Form1->Edit1, QStringLiteral("5"));
        Form1->Button4->click();
        QVERIFY(Form1->timer1->enabled());
        // The 5 typed as minutes becomes 5 × 60 = 300 in tm.
        QCOMPARE(tm, 300);
        QCOMPARE(m_fakes->messages->errors, QStringList());
        QCOMPARE(readBytes(fresh.filePath(QStringLiteral("fass.ini"))), starter); // loading wrote nothing
    }

    void changeSignal_data()
    {
        // clang-format off
        QTest::addColumn<QString>("chosen"); // relative to the program folder; empty: cancelled
        // QByteArray() is null and creates no file, while QByteArray("") is empty but not null and
        // creates a file of zero length.
        QTest::addColumn<QByteArray>("content"); // written to chosen first, unless null
        QTest::addColumn<QByteArray>("expected");
        // 204807 bytes, so a copy in power-of-two blocks ends with a partial one. The pattern
        // repeats every 251 bytes, which doesn't line up with such blocks, so a lost, doubled or
        // swapped block changes the content.
        QByteArray big(200 * 1024 + 7, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 % 251);
        QTest::newRow("an mp3 replaces the signal") << QStringLiteral("in/new.mp3") << QByteArray("NEW") << QByteArray("NEW");
        QTest::newRow("a file that is not mp3 is copied all the same")
            << QStringLiteral("in/notes.txt") << QByteArray("plain text") << QByteArray("plain text");
        QTest::newRow("a file larger than one read is copied whole") << QStringLiteral("in/long.mp3") << big << big;
        QTest::newRow("an empty file replaces it too") << QStringLiteral("in/empty.mp3") << QByteArray("") << QByteArray("");
        QTest::newRow("cancelled: the signal stays") << QString() << QByteArray() << QByteArray("OLD");
        // The content is null, so ba.mp3 isn't rewritten before the click. Emptying the target
        // before reading the source would lose "OLD" here.
        QTest::newRow("the signal chosen onto itself stays whole") << QStringLiteral("ba.mp3") << QByteArray() << QByteArray("OLD");
        QTest::newRow("a file that cannot be read: the signal stays") << QStringLiteral("in/gone.mp3") << QByteArray() << QByteArray("OLD");
        // "in" is the folder that the test itself creates, so the path exists but can't be read as
        // a file.
        QTest::newRow("a folder in place of a file: the signal stays") << QStringLiteral("in") << QByteArray() << QByteArray("OLD");
        // clang-format on
    }

    void changeSignal()
    {
        QFETCH(QString, chosen);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        start(QString());
        const QString ba = folder() + QStringLiteral("/ba.mp3");
        {
            // The inner block closes the file before the button is clicked, so "OLD" has reached
            // the disk and no handle stays open on the target.
            QFile f(ba);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("OLD") == 3);
        }
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/in")));
        if (!content.isNull()) {
            QFile f(folder() + u'/' + chosen);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        // Taken after the sources are in place, so any difference later comes from the click. Only
        // the top level is listed, not the contents of "in".
        const QStringList before = entries(folder());
        int dialogs = 0;
        // Replaces the file dialog with a function that returns the choice at once; an empty
        // string stands for a cancelled dialog. It captures locals by reference, so it may be
        // called only while this test function runs.
        Form2->OpenDialog1 = [&] {
            ++dialogs;
            return chosen.isEmpty() ? QString() : folder() + u'/' + chosen;
        };
        Form2->Button3->click();
        QCOMPARE(dialogs, 1);
        QCOMPARE(readBytes(ba), expected);
        QCOMPARE(entries(folder()), before); // no temporary file left behind
        QCOMPARE(m_fakes->messages->errors, QStringList()); // failures stay silent
    }

    void changeSignalInAnUnwritableFolderIsSilent()
    {
        // /proc takes no new files, not even from root.
        start(QString(), QStringLiteral("/proc"));
        // Confirms that /proc is really mounted, so that the absence of ba.mp3 afterwards means
        // more than a missing folder.
        QVERIFY(QFile::exists(QStringLiteral("/proc/self")));
        const QString source = folder() + QStringLiteral("/new.mp3");
        QVERIFY(writeTextFile(source, QStringLiteral("NEW")));
        Form2->OpenDialog1 = [&] { return source; };
        Form2->Button3->click();
        QVERIFY(!QFile::exists(QStringLiteral("/proc/ba.mp3")));
        QCOMPARE(m_fakes->messages->errors, QStringList());
    }

    void dialogListsEveryCaseOfMp3_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("lower case") << QStringLiteral("a.mp3") << true;
        QTest::newRow("upper case") << QStringLiteral("b.MP3") << true;
        QTest::newRow("capitalised") << QStringLiteral("c.Mp3") << true;
        QTest::newRow("mixed") << QStringLiteral("d.mP3") << true;
        QTest::newRow("another type") << QStringLiteral("e.txt") << false;
        // The extension has to end the name, so a pattern with a trailing "*" would fail here and
        // on "i.mp33".
        QTest::newRow("mp3 inside the name") << QStringLiteral("f.mp3.txt") << false;
        QTest::newRow("mp4") << QStringLiteral("g.mp4") << false;
        QTest::newRow("no dot") << QStringLiteral("hmp3") << false;
        QTest::newRow("a longer extension") << QStringLiteral("i.mp33") << false;
    }

    void dialogListsEveryCaseOfMp3()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        // Listed in every case: once it shows, the folder has been read.
        const QString marker = QStringLiteral("zz.mp3");
        for (const QString &file : { name, marker })
            QVERIFY(writeTextFile(folder() + u'/' + file, QStringLiteral("x")));
        // Kept in name order: the tested names begin with a to i, so putting one before "zz.mp3"
        // matches both sorted listings below.
        QStringList expected { marker };
        if (listed)
            expected.prepend(name);

        QFileDialog dialog;
        TForm2::configureOpenDialog1(dialog);
        // Qt's own dialog is built from widgets, which the test can search; a native one would
        // offer no list view to read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(folder());
        dialog.show();
        // "listView" is the object name inside Qt's dialog, so the check after it guards against a
        // dialog built differently.
        auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(view);
        // Rows are counted beneath the view's root index, because the top level of the model isn't
        // the folder on display.
        const auto shown = [view] {
            QStringList names;
            const QAbstractItemModel *model = view->model();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                names << model->index(row, 0, view->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        // The dialog reads the folder in the background, so the list is polled while events are
        // processed instead of being compared straight after show().
        QTRY_VERIFY(shown().contains(marker));
        QCOMPARE(shown(), expected);

        // The system's own dialog matches the patterns by its own rules.
        QCOMPARE(dialog.nameFilters().size(), 1);
        const QString filter = dialog.nameFilters().constFirst();
        // Splits the filter into its label and its patterns. For "Mp3 (*.mp3)" the bracket is at
        // 4, the trimmed left part is "Mp3", and the rest without its last character is the single
        // pattern "*.mp3".
        const qsizetype open = filter.indexOf(u'(');
        QVERIFY(open > 0 && filter.endsWith(u')'));
        QCOMPARE(filter.left(open).trimmed(), QStringLiteral("Mp3"));
        const QStringList patterns = filter.mid(open + 1).chopped(1).split(u' ', Qt::SkipEmptyParts);
#ifdef Q_OS_WIN
        // Windows' dialog knows "*" and "?" only, and no case.
        QCOMPARE(filter, QStringLiteral("Mp3 (*.mp3)"));
        const QDir::Filters rules = QDir::Files;
#else
        // The desktops' dialogs match with case.
        const QDir::Filters rules = QDir::Files | QDir::CaseSensitive;
#endif
        // Applies the same patterns without the dialog. Where case counts, "*.mp3" alone would
        // miss "b.MP3", so the patterns themselves have to cover each spelling.
        QCOMPARE(QDir(folder()).entryList(patterns, rules, QDir::Name), expected);
    }
};

// Supplies a main() that creates the QApplication first, which Qt requires before any widget is
// constructed.
QTEST_MAIN(TestUnit2)
#include "tst_unit2.moc"
