#include "app/globals.h"
#include "engine/sleepguard.h"
#include "platform/platform.h"
#include "platform/power/power_balloon.h"
#include "platform/sleep/sleepinhibit.h"
#include "platform/system.h"
#include "platform/windowsystem.h"
#include "ui/forms.h"
#include "ui/handler.h"
#include "ui/qttranslations.h"
#include "ui/style.h"
#include "ui/unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt settles its window system when the application is made.
    const bool platformChosen = chooseWindowSystem();
    QApplication app(argc, argv);
    if (platformChosen)
        forgetPlatformChoice();
    installQtTranslations();
    // Hiding the main window to the tray must not end the program; only
    // closing the main window does.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
    installFonts();

    const std::unique_ptr<Platform> system = makeSystemPlatform();
    setPlatform(system.get());

    runGuarded([] { applyStyle(QStringLiteral("Luna")); });

    // Set before the windows: a countdown the load starts holds it off too.
    const std::unique_ptr<IdleSleepBlocker> sleepBlocker = makeIdleSleepBlocker();
    SleepGuard guard(*sleepBlocker);
    setSleepGuard(&guard);

    createWindows();
    // A refused shut-down is told in the tray icon's balloon, or a message
    // window, where the desktop has no notification service.
    setPowerBalloon([](const QString &title, const QString &text) { Form1->showBalloon(title, text); });
    Form1->show();
    const int result = QApplication::exec();
    setPowerBalloon({});
    // Also withdraws a power request still waiting for the release's answer.
    guard.release();
    setSleepGuard(nullptr);
    destroyWindows();
    setPlatform(nullptr);
    return result;
}
