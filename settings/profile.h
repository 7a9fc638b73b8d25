#pragma once

#include <QByteArray>
#include <QString>

// One value of an INI file at a time, with the semantics of the Windows
// profile functions (GetPrivateProfileStringW / WritePrivateProfileStringW),
// so that a fass.ini written on Windows keeps working:
// - encodings: a UTF-16LE (or UTF-16BE) BOM, a UTF-8 BOM, or none; without a
//   BOM the bytes are UTF-8 when they are valid UTF-8, otherwise cp1251;
// - line ends CRLF, LF, lone CR, mixed, and a missing final one;
// - names matched ignoring the case of ASCII letters, with blanks and tabs
//   around names and values trimmed; only the first section of a name is
//   searched, and in it the first key of a name wins;
// - one pair of matching quotes around a value is removed; "key=" reads as
//   an empty text, a line without "=" as the default; a value is cut to
//   2047 characters by the 2048-character buffer;
// - only lines starting with ";" are comments.
// Writes edit the file in place: every other line keeps its bytes. Nothing is
// cached: each call reads the file, and each write replaces it atomically,
// or writes it in place when its folder takes no temporary file.
namespace profile {

// Files larger than this are not parsed: reads treat them as empty.
inline constexpr qsizetype maxFileSize = 4 * 1024 * 1024;
// The buffer the values are read through, terminator included.
inline constexpr qsizetype valueBufferSize = 2048;
// How long a read or a write waits for another instance's save of the file.
inline constexpr int lockWaitMs = 3000;

// The value of section/key in the bytes of a file, or def.
QString readValue(const QByteArray &file, const QString &section, const QString &key, const QString &def);
// The bytes of the file with section/key set to value. The value is cut at
// its first line break. A write that changes nothing returns the same bytes.
QByteArray withValue(const QByteArray &file, const QString &section, const QString &key, const QString &value);
// The bytes of the file without the first section/key found in any section
// of that name; the section header stays. A missing key changes nothing.
QByteArray withoutKey(const QByteArray &file, const QString &section, const QString &key);

// The same on a file. A missing file reads as an empty one; so does a file
// that cannot be read or is larger than maxFileSize.
QString readString(const QString &path, const QString &section, const QString &key, const QString &def);
// Raises AppError("Unable to write to <path>") when the file cannot be
// replaced (a full disk among other causes; the file then keeps its old
// bytes), or when it exists but cannot be read (rewriting it from nothing
// would lose it). A file larger than maxFileSize is first moved aside to
// "<path>.too-large" (or ".too-large.1", ...), never overwritten.
void writeString(const QString &path, const QString &section, const QString &key, const QString &value);
// Returns false when the file needed a change and could not be replaced.
bool deleteKey(const QString &path, const QString &section, const QString &key);

} // namespace profile
