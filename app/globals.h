#pragma once

#include <QString>

#include <ctime> // before the global tm below, so std::tm stays the struct

// The shared state of the program, one instance each, alive for the whole run.
// Every window reaches every other through these names.

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TIniFile;
struct Platform;

extern TForm1 *Form1; // main window
extern TForm2 *Form2; // settings
extern TForm3 *Form3; // reminder
extern TForm4 *Form4; // About

extern bool napom; // the reminder is enabled (loaded at start-up)
extern bool zvuk; // the reminder plays the sound (loaded at start-up)
extern qint32 tm; // seconds left in minutes mode
extern QString ss; // remaining time as last formatted in clock mode
extern double ttime; // remaining time as last computed in clock mode, in days
extern TIniFile *ini; // the settings file, owned by Form1
extern QString df; // the executable's full path, for start at login
extern bool dos; // the autostart box's state was confirmed with "П"
extern qint32 til; // seconds left before the reminder continues by itself

// The outside world, wired by app/ (or by a test) before any window exists.
Platform &platform();
void setPlatform(Platform *p);
