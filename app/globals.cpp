/*
 * Defines the shared globals and the platform pointer; platform() dereferences that pointer, so
 * setPlatform() must have supplied a non-null one first.
 */
#include "app/globals.h"

TForm1 *Form1 = nullptr;
TForm2 *Form2 = nullptr;
TForm3 *Form3 = nullptr;
TForm4 *Form4 = nullptr;

bool napom = false;
bool zvuk = false;
qint32 tm = 0;
QString ss;
double ttime = 0.0;
TIniFile *ini = nullptr;
QString df;
bool dos = false;
qint32 til = 0;

namespace {
Platform *thePlatform = nullptr;
}

Platform &platform()
{
    Q_ASSERT(thePlatform);
    return *thePlatform;
}

void setPlatform(Platform *p)
{
    thePlatform = p;
}
