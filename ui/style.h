#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;

// Applies a style compiled into the program, looked up by name without regard
// to case. Raises "Style '<name>' not found" when there is none of that name.
void applyStyle(const QString &name);

// The windows are laid out for Tahoma at 11 px. Where it is not installed, a
// sans face of similar width takes its place, so that no text is cut off.
// Also makes it the application font.
void installFonts();

// The program's icon, for the windows and the tray.
QIcon programIcon();

// A face at a size in pixels, as the windows give their fonts.
QFont pixelFont(const QString &family, int pixels);
// The windows' own face; its substitutes are installed by installFonts().
QFont tahoma(int pixels);

// The green of the status and the reminder's and About window's texts.
void makeGreen(QLabel *label);
