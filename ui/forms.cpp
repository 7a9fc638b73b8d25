#include "ui/forms.h"

#include "app/globals.h"
#include "ui/handler.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"

void createWindows()
{
    Form1 = new TForm1;
    runGuarded([] { Form1->FormCreate(); });
    Form2 = new TForm2;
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
}
