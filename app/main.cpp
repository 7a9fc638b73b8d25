#include "app/globals.h"
#include "platform/platform.h"
#include "platform/power_balloon.h"
#include "platform/system.h"
#include "platform/windowsystem.h"
#include "ui/forms.h"
#include "ui/handler.h"
#include "ui/qttranslations.h"
#include "ui/style.h"
#include "ui/unit1.h"

#include <QApplication>
#include <QSystemTrayIcon>
#ifdef Q_OS_WIN
#include <QLocale>
#include <QTranslator>
#endif

#ifdef Q_OS_WIN
namespace {

// The static Windows build carries Qt's Russian texts inside the executable.
void installEmbeddedQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
            QStringLiteral(":/translations")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace
#endif

int main(int argc, char *argv[])
{
    // Qt settles its window system when the application is made.
#ifdef Q_OS_WIN
    // One window system: the X11 or Wayland choice (whose variables Wine
    // passes on from the Linux session) does not apply.
    const bool platformChosen = false;
#else
    const bool platformChosen = choosePlatformForSession();
#endif
    QApplication app(argc, argv);
    if (platformChosen)
        forgetPlatformChoice();
#ifdef Q_OS_WIN
    installEmbeddedQtTranslations();
#else
    installQtTranslations();
#endif
    // Hiding the main window to the tray must not end the program; only
    // closing the main window does.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
    installFonts();

    const std::unique_ptr<Platform> system = makeSystemPlatform();
    setPlatform(system.get());

    runGuarded([] { applyStyle(QStringLiteral("Luna")); });

    createWindows();
    // A refused shut-down is told in the tray icon's balloon where the desktop
    // has no notification service.
    setPowerBalloon([](const QString &title, const QString &text) {
        Form1->TrayIcon1->showMessage(title, text, QSystemTrayIcon::Warning);
    });
    Form1->show();
    const int result = QApplication::exec();
    setPowerBalloon({});
    destroyWindows();
    setPlatform(nullptr);
    return result;
}
