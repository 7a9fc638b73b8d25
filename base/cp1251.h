#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1251, the ANSI code page of Russian systems. Kept as our
// own table rather than asked of Qt's converter, which knows no code pages in
// builds without ICU.

// One byte to its character; the unassigned byte 0x98 maps to U+0098, as the
// Windows conversion does.
char16_t cp1251ToUnicode(unsigned char byte);

// One character to its byte; '?' for what cp1251 lacks, as Windows does.
unsigned char unicodeToCp1251(char16_t c);

QString fromCp1251(const QByteArray &bytes);
