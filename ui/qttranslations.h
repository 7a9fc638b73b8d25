#pragma once

class QTranslator;

// Makes the texts that come from Qt itself (the file dialog, the edit menus of
// text fields, the standard buttons of message boxes) read in Russian, like
// the rest of the program, whatever the user's locale. Without Qt's
// translations installed they stay in English. Returns the installed
// translator (owned by the application), or null when none could be loaded.
QTranslator *installQtTranslations();
