#include "ui/forms.h"

#include "app/globals.h"
#include "engine/sleepguard.h"
#include "ui/handler.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// The end of the session (log-off, shut-down, restart) reaches the program as
// QEvent::Quit, which Qt would answer by closing every visible window. Closing
// the main window is the save, and nothing may be saved then: end the loop as
// the main window's own close does, and leave the windows alone until exit.
class QuitWithoutClosing final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
            return false;
        endProgram();
        return true;
    }
};

QuitWithoutClosing *quitFilter = nullptr;

} // namespace

void endProgram()
{
    // A power request still waiting for the sleep hold's release must not go
    // out in the event loop's last turn.
    sleepGuard().withdraw();
    // exit() rather than quit(): quit() would first send a close to every
    // other window, and closing those must not run their handlers here.
    QCoreApplication::exit(0);
}

void createWindows()
{
    quitFilter = new QuitWithoutClosing;
    QCoreApplication::instance()->installEventFilter(quitFilter);

    Form1 = new TForm1;
    runGuarded([] { Form1->FormCreate(); });
    // Owned by the main window, so that only the main window has a taskbar button.
    Form2 = new TForm2(Form1);
    runGuarded([] { Form2->FormCreate(); });
    Form3 = new TForm3;
    runGuarded([] { Form3->FormCreate(); });
    Form4 = new TForm4;
}

void destroyWindows()
{
    delete Form4;
    Form4 = nullptr;
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;

    delete quitFilter; // removes itself from the application
    quitFilter = nullptr;
}
