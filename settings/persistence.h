#pragma once

#include <QString>
#include <QTime>

class TIniFile;

// The main window as the load and the save see it.
class MainWindowSettings
{
public:
    virtual ~MainWindowSettings() = default;

    virtual int formLeft() const = 0;
    virtual int formTop() const = 0;
    virtual void setFormLeft(int left) = 0;
    virtual void setFormTop(int top) = 0;

    virtual QString edit1Text() const = 0;
    // Runs Edit1Change when the text changes, and lets its error through.
    virtual void setEdit1Text(const QString &text) = 0;
    virtual void setEdit1Enabled(bool enabled) = 0;
    virtual void setEdit1Visible(bool visible) = 0;

    virtual QTime dateTimePicker1Time() const = 0;
    virtual void setDateTimePicker1Time(QTime timeOfDay) = 0;
    virtual void setDateTimePicker1Enabled(bool enabled) = 0;
    virtual void setDateTimePicker1Visible(bool visible) = 0;

    virtual int comboBox1ItemIndex() const = 0;
    // An index outside the list leaves nothing selected.
    virtual void setComboBox1ItemIndex(int index) = 0;

    virtual void setTimer1Enabled(bool enabled) = 0;
    virtual void setTrayIcon1Visible(bool visible) = 0;
    virtual void setTimer2Enabled(bool enabled) = 0;

    virtual void setNapom(bool on) = 0;
    virtual void setZvuk(bool on) = 0;
};

// The settings window's eight check boxes and its slider.
class SettingsWindowSettings
{
public:
    virtual ~SettingsWindowSettings() = default;

    // n is 1 … 8.
    virtual bool checkBox(int n) const = 0;
    // A change of state of CheckBox4 runs CheckBox4Click.
    virtual void setCheckBox(int n, bool on) = 0;
    virtual int trackBar1Position() const = 0;
    // Held within 0 … 255; a change runs TrackBar1Change.
    virtual void setTrackBar1Position(int position) = 0;
};

// The program folder followed by the settings file's name.
QString settingsFilePath(const QString &programFolder);

// TForm1.FormCreate after the file object exists: restores place, inputs,
// mode, action, options. A stored minutes text that is not a number stops it.
void loadMainWindow(const TIniFile &ini, MainWindowSettings &form);

// TForm1.FormClose: stores everything; a refused write stops it at that key.
void saveMainWindow(TIniFile &ini, const MainWindowSettings &form, const SettingsWindowSettings &settings);

// TForm2.FormCreate and TForm2.FormClose: the check boxes, then the guarded slider.
void loadSettingsWindow(const TIniFile &ini, SettingsWindowSettings &settings);

// Timer2's question: whether the main window stays shown after start-up.
bool readShowAtStart(const TIniFile &ini);

// The autostart check box as last confirmed with «П», and its confirmation.
bool readAutostartChoice(const TIniFile &ini);
void writeAutostartChoice(TIniFile &ini, bool on);
