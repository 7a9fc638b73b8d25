#pragma once

#include <QStringView>

// The file dialog's filter for a new signal, one per OS: each lists every
// spelling of the extension in the dialogs that OS shows.
#ifdef Q_OS_WIN
// Windows' own dialog knows only "*" and "?" (anything else lists no file at
// all) and matches names without regard to case.
inline constexpr QStringView signalNameFilter = u"Mp3 (*.mp3)";
#else
// Qt's own dialog and the desktop's (portal, GTK, KDE) match names with case;
// the bracket classes take every spelling.
inline constexpr QStringView signalNameFilter = u"Mp3 (*.[Mm][Pp]3)";
#endif
