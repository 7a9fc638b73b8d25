/*
 * Checks how loadMainWindow, saveMainWindow and loadSettingsWindow carry settings between an ini
 * file on disk and two fake windows. FakeMainWindow holds plain state but passes a changed minutes
 * text to a real Countdown, so loading a text also changes tm; state() turns the outcome into one
 * string to compare. FakeSettingsWindow logs its check box calls and slider changes, which makes
 * their order testable, and can run a hook or fail at a chosen box. The restart tests save from
 * one fake and load into a fresh one, so a value can only survive by way of the file.
 */
#include "base/apperror.h"
#include "base/timefmt.h"
#include "engine/countdown.h"
#include "settings/inifile.h"
#include "settings/persistence.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The main window as the load and the save see it. Edit1 and the picker live
// in a countdown view, so that setting the text runs the real Edit1Change.
// The initial state is the window's layout: Timer2 enabled, the rest off.
class FakeMainWindow final : public MainWindowSettings
{
public:
    // Nothing in this class but countdown changes tm, so the tm values expected in the tables rely
    // on CountdownGlobals referring to these members and not to copies.
    FakeMainWindow()
        : countdown(view, CountdownGlobals { tm, ss, ttime, napom }, clock, format, power)
    {
        view.edit1.clear();
        view.edit1On = false;
        // No stored file or load default uses 7:07:07, so seeing it in state() means the load
        // never reached the picker.
        view.picker = QTime(7, 7, 7); // the picker's own time at creation
    }

    // -1 differs from the 0 the load sets when no position is stored, so an untouched position can
    // be told from a defaulted one.
    int left = -1, top = -1;
    bool edit1Visible = false, pickerVisible = false, trayVisible = false;
    bool timer1 = false, timer2 = true, napom = false, zvuk = false;
    // -2 means never set: -1 is already taken by "nothing selected", and real entries start at 0.
    int action = -2;
    qint32 tm = 0;
    QString ss;
    double ttime = 0;
    FakeCountdownView view;

    int formLeft() const override { return left; }
    int formTop() const override { return top; }
    void setFormLeft(int v) override { left = v; }
    void setFormTop(int v) override { top = v; }
    QString edit1Text() const override { return view.edit1; }
    // An equal text returns early, so loading an empty text into a new form does not run
    // Edit1Change and tm stays 0. The new text is stored before the call, so it remains in place
    // when Edit1Change raises; badMinutesTextStopsTheLoadAtItsStep expects exactly that.
    void setEdit1Text(const QString &text) override
    {
        if (text == view.edit1)
            return;
        view.edit1 = text;
        countdown.Edit1Change();
    }
    void setEdit1Enabled(bool on) override { view.edit1On = on; }
    void setEdit1Visible(bool on) override { edit1Visible = on; }
    QTime dateTimePicker1Time() const override { return view.picker; }
    void setDateTimePicker1Time(QTime t) override { view.picker = t; }
    void setDateTimePicker1Enabled(bool on) override { view.pickerOn = on; }
    void setDateTimePicker1Visible(bool on) override { pickerVisible = on; }
    int comboBox1ItemIndex() const override { return action; }
    void setComboBox1ItemIndex(int index) override { action = index; }
    void setTimer1Enabled(bool on) override { timer1 = on; }
    void setTrayIcon1Visible(bool on) override { trayVisible = on; }
    void setTimer2Enabled(bool on) override { timer2 = on; }
    void setNapom(bool on) override { napom = on; }
    void setZvuk(bool on) override { zvuk = on; }

    // Everything the load sets, in one line for a table.
    QString state() const
    {
        auto b = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // Paired digits are enabled, then visible: "edit 10" is an enabled but hidden edit. Each
        // arg() call fills the lowest markers still left, so the calls must keep the order of the
        // numbers.
        return QStringLiteral("at %1,%2; edit %3%4 '%5' tm %6; picker %7%8 %9; action %10; "
                              "timer1 %11 tray %12 timer2 %13 napom %14 zvuk %15")
            .arg(left)
            .arg(top)
            .arg(b(view.edit1On), b(edit1Visible), view.edit1)
            .arg(tm)
            .arg(b(view.pickerOn), b(pickerVisible), view.picker.toString(QStringLiteral("H:mm:ss")))
            .arg(action)
            .arg(b(timer1), b(trayVisible), b(timer2), b(napom), b(zvuk));
    }

private:
    // Members are built in declaration order, and countdown's constructor is handed the clock,
    // format and power as well as the view and globals above. It must therefore stay the last
    // member.
    FakeClock clock;
    PatternTimeFormat format { QStringLiteral("H:mm:ss") };
    RecordingPower power;
    Countdown countdown;
};

// Stands in for the settings window on both paths: a save reads the boxes and the slider, a load
// sets them. Box number 0 in hookBox and failingBox means that no box is affected.
class FakeSettingsWindow final : public SettingsWindowSettings
{
public:
    // Nine slots let CheckBox1 to CheckBox8 be indexed by their own number; slot 0 belongs to no
    // box.
    bool boxes[9] = {};
    int slider = 100;
    QStringList log;
    // Runs when the save reads the check box of this number.
    int hookBox = 0;
    std::function<void()> hook;
    // Makes setting one of these fail, as a change handler might.
    int failingBox = 0;
    bool sliderFails = false;

    bool checkBox(int n) const override
    {
        // The interface makes this read const, yet it has to log. The cast is legal as long as the
        // object itself is not const, which holds for the ones made in these tests.
        auto *self = const_cast<FakeSettingsWindow *>(this);
        self->log << QStringLiteral("read %1").arg(n);
        // The hook runs before the value is returned, so whatever it does to the file is in place
        // before the save can write this box's key.
        if (n == hookBox && hook)
            hook();
        return boxes[n];
    }
    void setCheckBox(int n, bool on) override
    {
        // Logged before the possible failure, so a failing box still appears in the log while its
        // stored state stays as it was.
        log << QStringLiteral("CheckBox%1=%2").arg(n).arg(on);
        if (n == failingBox)
            throw AppError(QStringLiteral("box failed"));
        boxes[n] = on;
    }
    int trackBar1Position() const override { return slider; }
    void setTrackBar1Position(int position) override
    {
        log << QStringLiteral("TrackBar1=%1").arg(position);
        if (sliderFails)
            throw AppError(QStringLiteral("slider failed"));
        slider = position;
    }
};

// A file that cannot be opened gives empty bytes, the same result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPersistence : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    PatternTimeFormat m_format { QStringLiteral("H:mm:ss") };
    std::unique_ptr<TIniFile> m_ini;

    // Built by the function under test, so store() and the TIniFile work on the same name as
    // filePath() checks.
    QString path() const { return settingsFilePath(m_dir.path()); }

    void store(const QByteArray &bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(path());
        m_ini = std::make_unique<TIniFile>(path(), m_format);
    }

    void filePath_data()
    {
        // clang-format off
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program folder") << "/home/u/.local/lib/noktavel" << "/home/u/.local/lib/noktavel/fass.ini";
        // The trailing slash must not be doubled; the root row below is the same case with nothing
        // before the slash.
        QTest::newRow("one separator only") << "/opt/nk/" << "/opt/nk/fass.ini";
        QTest::newRow("root") << "/" << "/fass.ini";
        // clang-format on
    }

    void filePath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(settingsFilePath(folder), expected);
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        // Values in this row differ from the fake's starting ones, such as timer2 going from 1 to
        // 0 and the action from -2 to 0. Missing keys are thus actively set to their defaults, not
        // skipped.
        QTest::newRow("no file: top-left, neither input, first action, nothing on")
            << QByteArray()
            << "at 0,0; edit 00 '' tm 0; picker 00 0:00:00; action 0; "
               "timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
        // With edit=1 the text 15 gives 15 x 60 = 900 seconds. The next row loads the same text
        // with edit=0 and gets 15 x 60 + 2 = 902.
        QTest::newRow("minutes mode, all on")
            << QByteArray("[size]\r\nleft=40\r\ntop=50\r\n[time]\r\ncherez=15\r\nv=21:30:00\r\n"
                          "[zadacha]\r\nproba=2\r\ntimer=1\r\nnapominay=1\r\nzvuk=1\r\n"
                          "[komp]\r\nedit=1\r\ndatatime=0\r\ntray=1\r\nt2=1\r\n")
            << "at 40,50; edit 11 '15' tm 900; picker 00 21:30:00; action 2; "
               "timer1 1 tray 1 timer2 1 napom 1 zvuk 1";
        QTest::newRow("minutes text in clock mode gives minutes x 60 + 2")
            << QByteArray("[time]\r\ncherez=15\r\n[komp]\r\nedit=0\r\ndatatime=1\r\n")
            << "at 0,0; edit 00 '15' tm 902; picker 11 0:00:00; action 0; "
               "timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
        QTest::newRow("proba -1 selects nothing, off-screen place kept")
            << QByteArray("[size]\r\nleft=-5000\r\ntop=99999\r\n[zadacha]\r\nproba=-1\r\n")
            << "at -5000,99999; edit 00 '' tm 0; picker 00 0:00:00; action -1; "
               "timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
        QTest::newRow("Boolean 2 is true, the word true the default, 0x1F is 31, abc the default")
            << QByteArray("[size]\r\nleft=0x1F\r\ntop=abc\r\n[komp]\r\nedit=2\r\ntray=true\r\n")
            << "at 31,0; edit 11 '' tm 0; picker 00 0:00:00; action 0; "
               "timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
        QTest::newRow("a time in another format gives 0:00:00")
            << QByteArray("[time]\r\nv=9:30 PM\r\n")
            << "at 0,0; edit 00 '' tm 0; picker 00 0:00:00; action 0; "
               "timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
    }

    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // An empty column stands for no file at all, not for a file of zero length.
        if (!file.isEmpty())
            store(file);
        FakeMainWindow form;
        loadMainWindow(*m_ini, form);
        QCOMPARE(form.state(), expected);
        // Only the row without a file really tests this; for the others the second half is already
        // true.
        QVERIFY(!QFile::exists(path()) || !file.isEmpty()); // the load creates no file
    }

    // Windows in Russian settings writes "9:05:07"; Linux writes "09:05:07".
    // A time from such a file comes back, and the next save keeps it.
    void windowsWrittenTimeSurvivesLoadAndSave_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("saved");
        QTest::newRow("UTF-16LE, an hour of one digit") << "windows-ru-time-utf16le.ini" << QTime(9, 5, 7) << "09:05:07";
        QTest::newRow("cp1251, no seconds") << "windows-ru-short-time-cp1251.ini" << QTime(9, 5, 0) << "09:05:00";
        // clang-format on
    }

    void windowsWrittenTimeSurvivesLoadAndSave()
    {
        QFETCH(QString, fixture);
        QFETCH(QTime, time);
        QFETCH(QString, saved);
        // QFile::copy refuses to replace an existing file, so the target has to be gone first.
        QFile::remove(path());
        QVERIFY(QFile::copy(QStringLiteral(NK_SETTINGS_DATA "/") + fixture, path()));
        // The copy takes over the fixture's permissions. From a read-only source tree it would be
        // read-only too, and the save below would be refused.
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner));
        // Taken before the save. In a UTF-16 file these two bytes are where a byte order mark
        // stands; in a cp1251 file they are simply the first two characters.
        const QByteArray bom = readAll(path()).left(2);
        // HH pads the hour, so 9:05:07 is saved as "09:05:07". This is why the test uses its own
        // TIniFile instead of m_ini, whose pattern is H:mm:ss.
        const PatternTimeFormat linuxRussian(QStringLiteral("HH:mm:ss"), QLocale(QStringLiteral("ru_RU")));
        TIniFile ini(path(), linuxRussian);

        FakeMainWindow form;
        loadMainWindow(ini, form);
        QCOMPARE(form.view.picker, time);

        FakeSettingsWindow settings;
        // The save keeps the time only while CheckBox2 is on; with it off, v is deleted and there
        // would be no saved text to compare.
        settings.boxes[2] = true;
        saveMainWindow(ini, form, settings);
        QCOMPARE(ini.ReadString(QStringLiteral("time"), QStringLiteral("v"), QString()), saved);
        QCOMPARE(readAll(path()).left(2), bom); // still in its own encoding

        FakeMainWindow next;
        loadMainWindow(ini, next);
        QCOMPARE(next.view.picker, time);
    }

    void badMinutesTextStopsTheLoadAtItsStep()
    {
        // The keys after the bad text all ask for something other than the fake's starting state,
        // t2=0 against an enabled Timer2 for example. An unchanged value therefore proves that its
        // step did not run.
        store("[size]\r\nleft=7\r\ntop=8\r\n[time]\r\ncherez=12abc\r\nv=1:00:00\r\n"
              "[zadacha]\r\nproba=1\r\ntimer=1\r\nnapominay=1\r\nzvuk=1\r\n[komp]\r\nedit=1\r\ndatatime=1\r\n"
              "tray=1\r\nt2=0\r\n");
        FakeMainWindow form;
        // The state compared below has the edit enabled but still hidden: the load enables it,
        // sets the text, which raises, and would show it only afterwards.
        QCOMPARE(raisedMessage([&] { loadMainWindow(*m_ini, form); }),
            QStringLiteral("'12abc' is not a valid integer value"));
        // Steps 2 to 4 ran; from the picker on everything keeps the layout's state.
        QCOMPARE(form.state(),
            QStringLiteral("at 7,8; edit 10 '12abc' tm 0; picker 00 7:07:07; action -2; "
                           "timer1 0 tray 0 timer2 1 napom 0 zvuk 0"));
    }

    void firstSaveWithUntouchedSettingsWindow()
    {
        FakeMainWindow form;
        loadMainWindow(*m_ini, form); // no file yet
        form.left = 10;
        form.top = 20;
        // Written straight into the view, so Edit1Change does not run. With CheckBox2 off, this 30
        // must appear neither in the file nor in the next start.
        form.view.edit1 = QStringLiteral("30");
        FakeSettingsWindow settings;
        saveMainWindow(*m_ini, form, settings);
        // The exact bytes fix the order of sections and keys. No [time] section appears, since
        // CheckBox2 is off. datatime=1 and form=1 are on although every box is off: they are the
        // opposites of CheckBox1 and CheckBox8, as the restart table shows.
        QCOMPARE(readAll(path()),
            QByteArray("[size]\r\nleft=10\r\ntop=20\r\n"
                       "[nastroyka]\r\ncombo2=0\r\ncombo7=0\r\ncombo3=0\r\nbut4=1\r\ncombo5=0\r\n"
                       "combo6=0\r\ncombo4=0\r\ncombo1=0\r\ncombo8=0\r\n"
                       "[zadacha]\r\ntimer=0\r\nnapominay=0\r\nzvuk=0\r\n"
                       "[komp]\r\nedit=0\r\ndatatime=1\r\ntray=0\r\nform=1\r\nt2=0\r\ncvet=100\r\n"));

        FakeMainWindow next;
        loadMainWindow(*m_ini, next);
        QCOMPARE(next.state(),
            QStringLiteral("at 10,20; edit 00 '' tm 0; picker 11 0:00:00; action 0; "
                           "timer1 0 tray 0 timer2 0 napom 0 zvuk 0"));
        FakeSettingsWindow reopened;
        // Moved away from the fake's own initial 100, so that the 100 checked below has to come
        // from the load.
        reopened.slider = 0;
        loadSettingsWindow(*m_ini, reopened);
        QCOMPARE(reopened.slider, 100);
        QCOMPARE(QList<bool>(std::begin(reopened.boxes), std::end(reopened.boxes)), QList<bool>(9, false));
    }

    // Each option on its own, through a save and the next start.
    void optionSurvivesARestart_data()
    {
        // clang-format off
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CheckBox1 alone: minutes mode, no text kept")
            << 1 << "at 3,4; edit 11 '' tm 0; picker 00 0:00:00; action 0; timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
        // 25 comes back in clock mode, hence 25 x 60 + 2 = 1502. In the other rows the same text
        // and time are set but not kept.
        QTest::newRow("CheckBox2: minutes text and time come back")
            << 2
            << "at 3,4; edit 00 '25' tm 1502; picker 11 13:14:15; action 0; timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
        QTest::newRow("CheckBox3: the countdown starts by itself")
            << 3 << "at 3,4; edit 00 '' tm 0; picker 11 0:00:00; action 0; timer1 1 tray 0 timer2 0 napom 0 zvuk 0";
        QTest::newRow("CheckBox5: reminder") << 5 << "at 3,4; edit 00 '' tm 0; picker 11 0:00:00; action 0; timer1 0 tray 0 timer2 0 napom 1 zvuk 0";
        QTest::newRow("CheckBox6: sound") << 6 << "at 3,4; edit 00 '' tm 0; picker 11 0:00:00; action 0; timer1 0 tray 0 timer2 0 napom 0 zvuk 1";
        // The form always has -1 selected before the save, but only this box stores it; the other
        // rows fall back to action 0.
        QTest::newRow("CheckBox7 with nothing selected: nothing selected")
            << 7 << "at 3,4; edit 00 '' tm 0; picker 11 0:00:00; action -1; timer1 0 tray 0 timer2 0 napom 0 zvuk 0";
        QTest::newRow("CheckBox8: tray icon and Timer2")
            << 8 << "at 3,4; edit 00 '' tm 0; picker 11 0:00:00; action 0; timer1 0 tray 1 timer2 1 napom 0 zvuk 0";
        // clang-format on
    }

    void optionSurvivesARestart()
    {
        QFETCH(int, box);
        QFETCH(QString, expected);
        FakeMainWindow form;
        form.left = 3;
        form.top = 4;
        // Text, time and action all differ from the load's defaults, so a row shows them only if
        // its box really saved them.
        form.view.edit1 = QStringLiteral("25");
        form.view.picker = QTime(13, 14, 15);
        form.action = -1;
        FakeSettingsWindow settings;
        settings.boxes[box] = true;
        saveMainWindow(*m_ini, form, settings);

        FakeMainWindow next;
        loadMainWindow(*m_ini, next);
        QCOMPARE(next.state(), expected);
        // Read with the default true, so the false expected for CheckBox8 must be stored in the
        // file.
        QCOMPARE(m_ini->ReadBool(QStringLiteral("komp"), QStringLiteral("form"), true), box != 8);
        FakeSettingsWindow reopened;
        loadSettingsWindow(*m_ini, reopened);
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(reopened.boxes[n], n == box);
    }

    void checkBox2OffForgetsTheTimeButKeepsTheMinutes()
    {
        FakeMainWindow form;
        form.view.edit1 = QStringLiteral("45");
        form.view.picker = QTime(22, 0, 0);
        FakeSettingsWindow settings;
        settings.boxes[2] = true;
        settings.boxes[7] = true;
        form.action = 1;
        saveMainWindow(*m_ini, form, settings);
        // Both keys are checked to exist first; otherwise their absence after the second save
        // would prove nothing.
        QVERIFY(readAll(path()).contains("v=22:00:00"));
        QVERIFY(readAll(path()).contains("proba=1"));

        settings.boxes[2] = false;
        settings.boxes[7] = false;
        // Changed while CheckBox2 is off, so the save must leave the earlier cherez=45 alone and
        // never write 99.
        form.view.edit1 = QStringLiteral("99");
        saveMainWindow(*m_ini, form, settings);
        const QByteArray file = readAll(path());
        QVERIFY(file.contains("[time]\r\ncherez=45\r\n[")); // v gone, its header kept
        QVERIFY(!file.contains("proba"));

        FakeMainWindow next;
        loadMainWindow(*m_ini, next);
        QCOMPARE(next.view.edit1, QStringLiteral("45"));
        // With v deleted the load sets midnight, and without proba it selects action 0, although
        // 22:00:00 and 1 were saved earlier.
        QCOMPARE(next.view.picker, QTime(0, 0, 0));
        QCOMPARE(next.action, 0);
    }

    // A pasted text with line breaks must not add keys that the next start obeys.
    void pastedLinesInTheMinutesTextStayInOneValue()
    {
        FakeMainWindow form;
        // Written out unchanged, this text would add a [zadacha] section with timer=1, and the
        // next start would begin the countdown by itself. Only the part before the first line
        // break, "5", may be stored.
        form.view.edit1 = QStringLiteral("5\r\n[zadacha]\r\ntimer=1");
        FakeSettingsWindow settings;
        settings.boxes[2] = true;
        saveMainWindow(*m_ini, form, settings);
        QCOMPARE(m_ini->ReadString(QStringLiteral("time"), QStringLiteral("cherez"), {}), QStringLiteral("5"));
        // The default is true, so false can only come from the timer=0 the save writes with
        // CheckBox3 off; a missing key would fail as well.
        QCOMPARE(m_ini->ReadBool(QStringLiteral("zadacha"), QStringLiteral("timer"), true), false);
    }

    void refusedWriteStopsTheSaveAtThatKey()
    {
        const QString before = path() + QStringLiteral(".before");
        FakeMainWindow form;
        form.left = 1;
        form.top = 2;
        FakeSettingsWindow settings;
        // While the save asks for CheckBox7, a folder takes the file's place.
        settings.hookBox = 7;
        // Renaming keeps what was written so far readable under the other name, and the folder
        // makes the next write fail.
        settings.hook = [&] {
            QVERIFY(QFile::rename(path(), before));
            QVERIFY(QDir().mkdir(path()));
        };
        QCOMPARE(raisedMessage([&] { saveMainWindow(*m_ini, form, settings); }),
            QStringLiteral("Unable to write to ") + path());
        // left, top and combo2 are already on disk when CheckBox7 is read, so each write reaches
        // the file at once and an interrupted save leaves the earlier keys in place.
        QCOMPARE(readAll(before), QByteArray("[size]\r\nleft=1\r\ntop=2\r\n[nastroyka]\r\ncombo2=0\r\n"));
        // No box is read after 7: the refused combo7 write ends the save, and later keys are not
        // tried.
        QCOMPARE(settings.log, (QStringList { QStringLiteral("read 2"), QStringLiteral("read 7") }));
        // init() removes files, not folders, so a folder left here would block the path for the
        // following tests.
        QVERIFY(QDir().rmdir(path()));
    }

    void settingsWindowLoad_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("failingBox");
        QTest::addColumn<bool>("sliderFails");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("slider");
        // combo3 alone is 0, so a load that turned every box on, or mixed up box 3 with another,
        // would show in the log.
        const QByteArray all("[nastroyka]\r\ncombo1=1\r\ncombo2=1\r\ncombo3=0\r\ncombo4=1\r\n"
                             "combo5=1\r\ncombo6=1\r\ncombo7=1\r\ncombo8=1\r\n[komp]\r\ncvet=300\r\n");
        // Boxes are set in the order 2, 5, 7, 4, 3, 6, 1, 8, which is neither numeric nor the
        // order the save writes them in. The slider comes last.
        QTest::newRow("stored states in their order, then the slider")
            << all << 0 << false << false
            << "CheckBox2=1 CheckBox5=1 CheckBox7=1 CheckBox4=1 CheckBox3=0 CheckBox6=1 CheckBox1=1 CheckBox8=1 "
               "TrackBar1=300"
            << 300;
        QTest::newRow("no file: all off, slider 100")
            << QByteArray() << 0 << false << false
            << "CheckBox2=0 CheckBox5=0 CheckBox7=0 CheckBox4=0 CheckBox3=0 CheckBox6=0 CheckBox1=0 CheckBox8=0 "
               "TrackBar1=100"
            << 100;
        QTest::newRow("cvet abc gives 100") << QByteArray("[komp]\r\ncvet=abc\r\n") << 0 << false << false
                                            << "CheckBox2=0 CheckBox5=0 CheckBox7=0 CheckBox4=0 CheckBox3=0 "
                                               "CheckBox6=0 CheckBox1=0 CheckBox8=0 TrackBar1=100"
                                            << 100;
        // The log shows the attempt to set 300, but the slider keeps its starting 55 and no error
        // reaches the caller.
        QTest::newRow("a failing slider is ignored")
            << all << 0 << true << false
            << "CheckBox2=1 CheckBox5=1 CheckBox7=1 CheckBox4=1 CheckBox3=0 CheckBox6=1 CheckBox1=1 CheckBox8=1 "
               "TrackBar1=300"
            << 55;
        // Box 4 is fourth in the order, so the log ends with it: boxes 3, 6, 1 and 8 and the
        // slider are never touched, and the error passes on to the caller.
        QTest::newRow("a failing check box is not") << all << 4 << false << true << "CheckBox2=1 CheckBox5=1 CheckBox7=1 CheckBox4=1" << 55;
        // clang-format on
    }

    void settingsWindowLoad()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, failingBox);
        QFETCH(bool, sliderFails);
        QFETCH(bool, raises);
        QFETCH(QString, log);
        QFETCH(int, slider);
        if (!file.isEmpty())
            store(file);
        FakeSettingsWindow settings;
        // 55 is neither the default 100 nor the stored 300, so an unchanged slider can be
        // recognised.
        settings.slider = 55;
        settings.failingBox = failingBox;
        settings.sliderFails = sliderFails;
        bool raised = false;
        try {
            loadSettingsWindow(*m_ini, settings);
        } catch (const AppError &) {
            raised = true;
        }
        QCOMPARE(raised, raises);
        QCOMPARE(settings.log.join(QLatin1Char(' ')), log);
        QCOMPARE(settings.slider, slider);
    }
};

// The windows are fakes, so an application object without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestPersistence)
#include "tst_persistence.moc"
