/*
 * Maps the state of the main and settings windows to keys of the settings file and back. A check
 * box is stored as its tick, a combo key in nastroyka that loadSettingsWindow reads, and most also
 * as their effect, keys in other sections that loadMainWindow reads. saveMainWindow writes both
 * from the same check box; if they drifted apart, the settings window would show one thing and the
 * next start do another. Missing keys load as the defaults given here, so an empty file is a valid
 * start.
 */
#include "settings/persistence.h"

#include "settings/inifile.h"

#include <exception>

namespace {

// Section names as they stand in existing files: with another spelling, saved values would no
// longer be found and the defaults would load.
const QString sSize = QStringLiteral("size");
const QString sTime = QStringLiteral("time");
const QString sZadacha = QStringLiteral("zadacha");
const QString sNastroyka = QStringLiteral("nastroyka");
const QString sKomp = QStringLiteral("komp");

QString combo(int n)
{
    return QStringLiteral("combo%1").arg(n);
}

} // namespace

QString settingsFilePath(const QString &programFolder)
{
    const QString name = QStringLiteral("fass.ini");
    // A root folder already ends in a slash: "/" gives "/fass.ini", and "/opt/a" gives
    // "/opt/a/fass.ini".
    if (programFolder.endsWith(QLatin1Char('/')))
        return programFolder + name;
    return programFolder + QLatin1Char('/') + name;
}

void loadMainWindow(const TIniFile &ini, MainWindowSettings &form)
{
    // Each step reads its key anew; an error in one stops the rest.
    form.setEdit1Enabled(ini.ReadBool(sKomp, QStringLiteral("edit"), false));
    form.setFormLeft(ini.ReadInteger(sSize, QStringLiteral("left"), 0));
    form.setFormTop(ini.ReadInteger(sSize, QStringLiteral("top"), 0));
    // Runs Edit1Change on a non-empty text, which fails on a non-number.
    form.setEdit1Text(ini.ReadString(sTime, QStringLiteral("cherez"), QString()));
    // The default 12.0 counts days: its time of day is midnight, not noon.
    form.setDateTimePicker1Time(ini.ReadTime(sTime, QStringLiteral("v"), QTime(0, 0, 0)));
    form.setComboBox1ItemIndex(ini.ReadInteger(sZadacha, QStringLiteral("proba"), 0));
    form.setTimer1Enabled(ini.ReadBool(sZadacha, QStringLiteral("timer"), false));
    form.setNapom(ini.ReadBool(sZadacha, QStringLiteral("napominay"), false));
    form.setDateTimePicker1Enabled(ini.ReadBool(sKomp, QStringLiteral("datatime"), false));
    // Read from the same key as the step above, so the picker is enabled and visible together;
    // Edit1 does the same with its own key. With neither key in the file, both inputs stay hidden
    // and disabled.
    form.setDateTimePicker1Visible(ini.ReadBool(sKomp, QStringLiteral("datatime"), false));
    form.setEdit1Visible(ini.ReadBool(sKomp, QStringLiteral("edit"), false));
    form.setTrayIcon1Visible(ini.ReadBool(sKomp, QStringLiteral("tray"), false));
    form.setTimer2Enabled(ini.ReadBool(sKomp, QStringLiteral("t2"), false));
    form.setZvuk(ini.ReadBool(sZadacha, QStringLiteral("zvuk"), false));
}

void saveMainWindow(TIniFile &ini, const MainWindowSettings &form, const SettingsWindowSettings &settings)
{
    // A refused write raises and stops here, with the keys before it written.
    ini.WriteInteger(sSize, QStringLiteral("left"), form.formLeft());
    ini.WriteInteger(sSize, QStringLiteral("top"), form.formTop());

    // The choice decides whether the values are remembered at all. Unticked, the deleted time
    // loads as midnight next time, while a minutes text from an earlier save is still loaded.
    if (settings.checkBox(2)) {
        ini.WriteString(sTime, QStringLiteral("cherez"), form.edit1Text());
        ini.WriteTime(sTime, QStringLiteral("v"), form.dateTimePicker1Time());
        ini.WriteBool(sNastroyka, combo(2), true);
    } else {
        // The minutes text stays: only the chosen time is forgotten.
        ini.DeleteKey(sTime, QStringLiteral("v"));
        ini.WriteBool(sNastroyka, combo(2), false);
    }

    if (settings.checkBox(7)) {
        ini.WriteInteger(sZadacha, QStringLiteral("proba"), form.comboBox1ItemIndex());
        ini.WriteBool(sNastroyka, combo(7), true);
    } else {
        // With the key gone, loadMainWindow falls back to item 0.
        ini.DeleteKey(sZadacha, QStringLiteral("proba"));
        ini.WriteBool(sNastroyka, combo(7), false);
    }

    const bool autoStart = settings.checkBox(3);
    ini.WriteBool(sZadacha, QStringLiteral("timer"), autoStart);
    ini.WriteBool(sNastroyka, combo(3), autoStart);
    // The opposite of the tick: with box 3 ticked, timer and combo3 become 1 and but4 becomes 0.
    ini.WriteBool(sNastroyka, QStringLiteral("but4"), !autoStart);

    const bool remind = settings.checkBox(5);
    ini.WriteBool(sZadacha, QStringLiteral("napominay"), remind);
    ini.WriteBool(sNastroyka, combo(5), remind);

    const bool sound = settings.checkBox(6);
    ini.WriteBool(sZadacha, QStringLiteral("zvuk"), sound);
    ini.WriteBool(sNastroyka, combo(6), sound);

    // The same key that writeAutostartChoice sets, so the later of the two writes wins.
    ini.WriteBool(sNastroyka, combo(4), settings.checkBox(4));

    const bool minutesMode = settings.checkBox(1);
    ini.WriteBool(sKomp, QStringLiteral("edit"), minutesMode);
    // One tick selects one of two inputs, so these keys must stay opposites: ticked gives edit 1
    // and datatime 0, and the main window then shows the minutes text instead of the picker.
    ini.WriteBool(sKomp, QStringLiteral("datatime"), !minutesMode);
    ini.WriteBool(sNastroyka, combo(1), minutesMode);

    const bool tray = settings.checkBox(8);
    ini.WriteBool(sKomp, QStringLiteral("tray"), tray);
    // readShowAtStart reads this key: a ticked tray box means the window is not shown at start.
    // The t2 key below follows the tray, so Timer2 is enabled only along with the icon.
    ini.WriteBool(sKomp, QStringLiteral("form"), !tray);
    ini.WriteBool(sNastroyka, combo(8), tray);
    ini.WriteBool(sKomp, QStringLiteral("t2"), tray);

    ini.WriteInteger(sKomp, QStringLiteral("cvet"), settings.trackBar1Position());
}

void loadSettingsWindow(const TIniFile &ini, SettingsWindowSettings &settings)
{
    for (const int n : { 2, 5, 7, 4, 3, 6, 1, 8 })
        settings.setCheckBox(n, ini.ReadBool(sNastroyka, combo(n), false));
    // The slider's step is guarded: whatever fails there is ignored, and the
    // check boxes already loaded stay loaded.
    try {
        // A missing or non-numeric value gives 100.
        settings.setTrackBar1Position(ini.ReadInteger(sKomp, QStringLiteral("cvet"), 100));
    } catch (const std::exception &) { }
}

bool readShowAtStart(const TIniFile &ini)
{
    // True by default, unlike the other switches: without a saved choice the tray icon is off, and
    // a hidden window would leave nothing to click.
    return ini.ReadBool(sKomp, QStringLiteral("form"), true);
}

bool readAutostartChoice(const TIniFile &ini)
{
    return ini.ReadBool(sNastroyka, combo(4), false);
}

void writeAutostartChoice(TIniFile &ini, bool on)
{
    ini.WriteBool(sNastroyka, combo(4), on);
}
