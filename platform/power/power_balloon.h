// Only for platform/power/, app/ (which wires the balloon to the tray icon) and the tests.
#pragma once

#include <QString>

#include <functional>

// Where the desktop shows no notifications, a refused power request is told in
// a balloon of the program's tray icon. app/ wires the icon once the main window
// exists; until then, and after it is gone, the balloon is nowhere.
using PowerBalloon = std::function<void(const QString &title, const QString &text)>;

void setPowerBalloon(PowerBalloon balloon);
void showPowerBalloon(const QString &title, const QString &text);
