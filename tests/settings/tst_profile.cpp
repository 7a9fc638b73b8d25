/*
 * Checks the profile functions against tables of INI text and the bytes or values expected from
 * it. Qt Test runs a slot once for each row that its partner ending in _data has added, and QFETCH
 * picks the columns up by name and type. One group of cases works on bytes in memory through
 * readValue, withValue and withoutKey; the other goes through files with readString, writeString
 * and deleteKey. The class holds no fields, and each case that writes files makes its own
 * temporary folder, so cases do not depend on the order they run in.
 */
#include "base/apperror.h"
#include "settings/profile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Gives the file at existing a second name.
bool hardLink(const QString &existing, const QString &newName)
{
#ifdef Q_OS_WIN
    // CreateHardLinkW takes the new name first and the existing one second, the reverse of link
    // below. The converted strings are temporaries that live until the end of the full expression,
    // so both utf16() pointers stay valid during the call.
    return CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(newName).utf16()),
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(existing).utf16()), nullptr);
#else
    // link returns 0 on success, hence the comparison. Both names must lie on one file system,
    // which holds for the caller because it keeps both in one temporary folder.
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(newName).constData()) == 0;
#endif
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// non-empty bytes is needed to notice a missing one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Returns void because QVERIFY and QCOMPARE leave the function with a plain return on failure.
// That ends only this helper: the calling test is marked as failed but runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Builds the bytes by shifting, so the result does not depend on the byte order of the machine: П
// (U+041F) becomes 1F 04. Code units are copied one by one without any check for pairs, which lets
// badInputReadsDefaults_data encode lone surrogates.
QByteArray utf16le(const QString &s, bool bom = true)
{
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : s) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

QString fixture(const char *name)
{
    // The macro must expand to a string literal, since the compiler joins it to "/" before
    // QStringLiteral sees it.
    return QStringLiteral(NK_SETTINGS_DATA "/") + QLatin1String(name);
}

} // namespace

class TestProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The default is DEF in every row, so a key found with empty text can be told from a key not
    // found. A plain string literal streamed into a row is stored as a QString decoded from UTF-8,
    // which is why the section, key and expected columns are QString while the file column needs
    // an explicit QByteArray.
    void read_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString def = QStringLiteral("DEF");
        const QByteArray basic("[komp]\r\nedit=1\r\n");

        QTest::newRow("empty file gives the default") << QByteArray() << "komp" << "edit" << def;
        QTest::newRow("plain key") << basic << "komp" << "edit" << "1";
        QTest::newRow("missing key") << basic << "komp" << "tray" << def;
        QTest::newRow("missing section") << basic << "size" << "edit" << def;
        QTest::newRow("names ignore case") << QByteArray("[KoMp]\r\nEDIT=1\r\n") << "komp" << "Edit" << "1";
        QTest::newRow("blanks and tabs around names and value") << QByteArray("  [ komp\t]  \r\n \t edit \t=\t 7 \t\r\n") << "komp" << "edit" << "7";
        QTest::newRow("blanks inside the value stay") << QByteArray("[a]\nk=x  y\n") << "a" << "k" << "x  y";
        QTest::newRow("key= is empty text, not the default") << QByteArray("[a]\r\nk=\r\n") << "a" << "k" << "";
        QTest::newRow("key = with blanks is empty text") << QByteArray("[a]\r\nk =  \r\n") << "a" << "k" << "";
        QTest::newRow("a line without = gives the default") << QByteArray("[a]\r\nk\r\n") << "a" << "k" << def;
        // The bare k already counts as the key and ends the search, so k=2 below it is never
        // reached.
        QTest::newRow("a line without = hides a later key of the name") << QByteArray("[a]\r\nk\r\nk=2\r\n") << "a" << "k" << def;
        QTest::newRow("double quotes removed") << QByteArray("[a]\nk=\" x \"\n") << "a" << "k" << " x ";
        QTest::newRow("single quotes removed") << QByteArray("[a]\nk='x'\n") << "a" << "k" << "x";
        // Only the outermost pair goes: ""x"" becomes "x" with one quote left on each side.
        QTest::newRow("one pair only") << QByteArray("[a]\nk=\"\"x\"\"\n") << "a" << "k" << "\"x\"";
        QTest::newRow("unmatched quotes stay") << QByteArray("[a]\nk=\"x'\n") << "a" << "k" << "\"x'";
        // The single character is both first and last in the value, so a check of the two ends
        // alone would match it with itself. Removal needs at least two characters.
        QTest::newRow("a lone quote stays") << QByteArray("[a]\nk=\"\n") << "a" << "k" << "\"";
        QTest::newRow("two quotes give empty text") << QByteArray("[a]\nk=''\n") << "a" << "k" << "";
        QTest::newRow("; after a value is part of it") << QByteArray("[a]\nk=5 ; five\n") << "a" << "k" << "5 ; five";
        QTest::newRow("a ; line is a comment") << QByteArray("[a]\n;k=1\n") << "a" << "k" << def;
        // Both lines name #k once blanks are trimmed, so the answer 1 also shows that the first
        // one wins.
        QTest::newRow("# is no comment") << QByteArray("[a]\n#k=1\n#k =2\n") << "a" << "#k" << "1";
        // The line is split at its first =, and the blanks around the remaining text are trimmed.
        QTest::newRow("= inside the value") << QByteArray("[a]\nk = a = b\n") << "a" << "k" << "a = b";
        QTest::newRow("first of duplicate keys wins") << QByteArray("[a]\nk=1\nK=2\n") << "a" << "k" << "1";
        QTest::newRow("first of duplicate sections wins") << QByteArray("[a]\nk=1\n[b]\n[A]\nk=2\n") << "a" << "k" << "1";
        // Reading stops with the first section of the name even when the key is not in it. Removal
        // differs: see the row for a later section in remove_data.
        QTest::newRow("a duplicate section is not searched") << QByteArray("[a]\nx=1\n[a]\nk=2\n") << "a" << "k" << def;
        QTest::newRow("a key before any section belongs to none") << QByteArray("k=1\n[a]\nj=2\n") << "a" << "k" << def;
        // The name lies between the first [ and the last ], giving a]b, and the text after that
        // bracket is ignored.
        QTest::newRow("section name runs to the last ]") << QByteArray("[a]b] c\nk=1\n") << "a]b" << "k" << "1";
        // The line [b does not end section a, so k=1 below it still belongs to a.
        QTest::newRow("[ without ] is no section") << QByteArray("[a]\n[b\nk=1\n") << "a" << "k" << "1";
        QTest::newRow("lone CR line ends") << QByteArray("[a]\rk=1\rj=2\r") << "a" << "j" << "2";
        QTest::newRow("mixed line ends") << QByteArray("[a]\r\nk=1\nj=2\r[b]\n") << "a" << "j" << "2";
        QTest::newRow("no final line end") << QByteArray("[a]\r\nk=1") << "a" << "k" << "1";
        QTest::newRow("blank lines between") << QByteArray("\r\n[a]\r\n\r\n\r\nk=1\r\n\r\n") << "a" << "k" << "1";
        QTest::newRow("cut to 2047 by the buffer") << QByteArray("[a]\nk=") + QByteArray(3000, 'x') + "\n" << "a" << "k" << QString(2047, u'x');
        // With its quotes the value is 2049 characters long. Cutting to 2047 first would lose the
        // closing quote, and the opening one would then stay as unmatched.
        QTest::newRow("quotes of a long value removed before the cut")
            << QByteArray("[a]\nk=\"") + QByteArray(2047, 'x') + "\"\n"
            << "a"
            << "k" << QString(2047, u'x');
        QTest::newRow("UTF-16LE with BOM") << utf16le(QStringLiteral("[a]\r\nk=Пять\r\n")) << "a" << "k" << "Пять";
        // The length is given because the literal holds zero bytes, at which a plain conversion
        // would stop. It is 2 bytes of BOM and 7 code units of 2 bytes, 16 in all.
        QTest::newRow("UTF-16BE with BOM") << QByteArray("\xFE\xFF\0[\0a\0]\0\n\0k\0=\x04\x1F", 16) << "a" << "k" << "П";
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[a]\nk=Пять\n") << "a" << "k" << "Пять";
        QTest::newRow("UTF-8 without BOM") << QByteArray("[a]\nk=Пять\n") << "a" << "k" << "Пять";
        // The byte FF cannot occur in UTF-8, so the text fails as UTF-8 and is decoded as cp1251,
        // where CF FF F2 FC is Пять. Without a BOM, UTF-8 therefore takes precedence, as the row
        // above shows.
        QTest::newRow("invalid UTF-8 is cp1251") << QByteArray("[a]\nk=\xcf\xff\xf2\xfc\n") << "a" << "k" << "Пять";
        // clang-format on
    }

    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(profile::readValue(file, section, key, QStringLiteral("DEF")), expected);
    }

    // The default is trimmed at its end only: the leading blank of " d" survives, unlike blanks
    // before a value in the file.
    void defaultLosesTrailingBlanks()
    {
        QCOMPARE(profile::readValue({}, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral(" d \t ")),
            QStringLiteral(" d"));
    }

    // The after column is the complete expected file, so a row also fails when a byte outside the
    // edited line changes.
    void write_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file is UTF-8 with CRLF") << QByteArray() << "Sec" << "key" << "value" << QByteArray("[Sec]\r\nkey=value\r\n");
        // Everything up to the start of the old value is kept, and the rest of the line is
        // replaced, so the two blanks after = stay while those after old go.
        QTest::newRow("changed value keeps the name's spelling and blanks")
            << QByteArray("[A]\r\n  KEY =  old  \r\nz=1\r\n") << "a"
            << "key"
            << "new" << QByteArray("[A]\r\n  KEY =  new\r\nz=1\r\n");
        QTest::newRow("quoted value is replaced whole") << QByteArray("[a]\nk=\"old\"\n") << "a" << "k" << "new" << QByteArray("[a]\nk=new\n");
        QTest::newRow("a line without = gets one") << QByteArray("[a]\nk\nj=1\n") << "a" << "k" << "5" << QByteArray("[a]\nk=5\nj=1\n");
        // The insertion point follows the last line of the section that is not blank. A comment
        // counts as such a line, even one that reads as a heading for the next section.
        QTest::newRow("new key after the section's last line, a comment after blanks included")
            << QByteArray("[a]\r\nx=1\r\n\r\n; about b\r\n[b]\r\ny=2\r\n") << "a"
            << "k"
            << "3" << QByteArray("[a]\r\nx=1\r\n\r\n; about b\r\nk=3\r\n[b]\r\ny=2\r\n");
        QTest::newRow("new key after a trailing comment, blank lines stay before the next section")
            << QByteArray("[a]\nx=1\n; note\n\n[b]\n") << "a"
            << "k"
            << "3" << QByteArray("[a]\nx=1\n; note\nk=3\n\n[b]\n");
        QTest::newRow("new key after a section's only line, a comment") << QByteArray("[a]\n;note\n[b]\n") << "a"
                                                                        << "k"
                                                                        << "1" << QByteArray("[a]\n;note\nk=1\n[b]\n");
        QTest::newRow("new key into an empty section goes under its header") << QByteArray("[a]\n\n[b]\n") << "a"
                                                                             << "k"
                                                                             << "1" << QByteArray("[a]\nk=1\n\n[b]\n");
        // Reading looks only in the first section of a name, so a key added to the second one
        // could not be read back.
        QTest::newRow("new key into the first of duplicate sections") << QByteArray("[a]\nx=1\n[a]\ny=2\n") << "a"
                                                                      << "k"
                                                                      << "3" << QByteArray("[a]\nx=1\nk=3\n[a]\ny=2\n");
        // The header must get a line end before the key can follow. It is CR LF, the one the file
        // already uses.
        QTest::newRow("header on the last line without a line end") << QByteArray("x=1\r\n[a]") << "a" << "k" << "1" << QByteArray("x=1\r\n[a]\r\nk=1\r\n");
        QTest::newRow("new section at the end, with the file's LF") << QByteArray("[a]\nx=1\n") << "b" << "k" << "1" << QByteArray("[a]\nx=1\n[b]\nk=1\n");
        QTest::newRow("new section after a last line without line end")
            << QByteArray("[a]\r\nx=1") << "b"
            << "k"
            << "1" << QByteArray("[a]\r\nx=1\r\n[b]\r\nk=1\r\n");
        QTest::newRow("lone CR file gets CR") << QByteArray("[a]\rx=1\r") << "a" << "k" << "2" << QByteArray("[a]\rx=1\rk=2\r");
        // If k=2 were ended with a lone CR like the header, that CR and the LF of the empty line
        // would be taken for one CR LF, and the empty line would vanish. The new line therefore
        // ends in CR LF.
        QTest::newRow("a CR before an empty LF line does not swallow it")
            << QByteArray("[a]\rx=1\r\n\n[b]\r") << "a"
            << "k"
            << "2" << QByteArray("[a]\rx=1\r\nk=2\r\n\n[b]\r");
        // The value read from the line is already 5, so the line is left alone, including trailing
        // blanks that a real change would drop.
        QTest::newRow("a write that changes nothing keeps every byte") << QByteArray("[a]\r\nk = 5   \r\n") << "A"
                                                                       << "K"
                                                                       << "5" << QByteArray("[a]\r\nk = 5   \r\n");
        // The value is cut at its first CR or LF, which leaves 5. Written in full, it would add a
        // section [komp] with a key of its own.
        QTest::newRow("CR LF in a value cannot add a section or key")
            << QByteArray("[time]\r\n") << "time"
            << "cherez"
            << "5\r\n[komp]\r\nedit=1" << QByteArray("[time]\r\ncherez=5\r\n");
        QTest::newRow("a lone LF cuts the value too") << QByteArray() << "time" << "cherez" << "12\nv=1" << QByteArray("[time]\r\ncherez=12\r\n");
        QTest::newRow("a value starting with a line break is empty") << QByteArray("[a]\nk=1\n") << "a" << "k" << "\rx=2" << QByteArray("[a]\nk=\n");
        QTest::newRow("UTF-8 BOM kept") << QByteArray("\xEF\xBB\xBF[a]\r\n") << "a" << "k" << "Пять" << QByteArray("\xEF\xBB\xBF[a]\r\nk=Пять\r\n");
        // CF followed by CR is not valid UTF-8, so the file counts as cp1251 and is written back
        // that way. The check mark does not exist in cp1251 and becomes a question mark.
        QTest::newRow("cp1251 file written in cp1251, unknown letters as ?")
            << QByteArray("[a]\r\nk=\xcf\r\n") << "a"
            << "k"
            << "Пять ✓" << QByteArray("[a]\r\nk=\xcf\xff\xf2\xfc ?\r\n");
        QTest::newRow("UTF-16LE stays UTF-16LE") << utf16le(QStringLiteral("[a]\r\nk=1\r\n")) << "a"
                                                 << "j"
                                                 << "Ё" << utf16le(QStringLiteral("[a]\r\nk=1\r\nj=Ё\r\n"));
        // Z is half a code unit. New text goes in before it, since appending after it would shift
        // the byte pairs of everything added.
        QTest::newRow("odd byte at the end of UTF-16 stays last")
            << utf16le(QStringLiteral("[a]")) + 'Z' << "b"
            << "k"
            << "1" << utf16le(QStringLiteral("[a]\r\n[b]\r\nk=1\r\n")) + 'Z';
        // clang-format on
    }

    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        const QByteArray out = profile::withValue(before, section, key, value);
        QCOMPARE(out, after);
    }

    void remove_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("the line goes, the header stays") << QByteArray("[time]\r\nv=1:00:00\r\n[b]\r\n") << "time" << "v" << QByteArray("[time]\r\n[b]\r\n");
        QTest::newRow("names ignore case") << QByteArray("[A]\nK=1\nj=2\n") << "a" << "k" << QByteArray("[A]\nj=2\n");
        // The second k stays in the file, so a read after the removal finds 2 rather than the
        // default.
        QTest::newRow("only the first of duplicate keys") << QByteArray("[a]\nk=1\nk=2\n") << "a" << "k" << QByteArray("[a]\nk=2\n");
        // Removal goes on past the first section of the name, whereas a read of the same file
        // would stop there and give the default.
        QTest::newRow("a later section of the name is searched too") << QByteArray("[a]\nx=1\n[a]\nk=2\n") << "a" << "k" << QByteArray("[a]\nx=1\n[a]\n");
        QTest::newRow("a key line without =") << QByteArray("[a]\nk\n") << "a" << "k" << QByteArray("[a]\n");
        QTest::newRow("the last line without a line end") << QByteArray("[a]\r\nx=1\r\nk=2") << "a" << "k" << QByteArray("[a]\r\nx=1\r\n");
        QTest::newRow("missing key changes nothing") << QByteArray("[a]\nx=1\n") << "a" << "k" << QByteArray("[a]\nx=1\n");
        QTest::newRow("missing section changes nothing") << QByteArray("[a]\nk=1\n") << "b" << "k" << QByteArray("[a]\nk=1\n");
        // The key asked for is ;k, exactly as the line spells it, and still nothing matches: a
        // comment cannot be addressed as a key.
        QTest::newRow("a comment is no key") << QByteArray("[a]\n;k=1\n") << "a" << ";k" << QByteArray("[a]\n;k=1\n");
        // clang-format on
    }

    void remove()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QByteArray, after);
        QCOMPARE(profile::withoutKey(before, section, key), after);
    }

    // A hand-edited file: every line the program does not write keeps its bytes.
    void roundTripLeavesForeignLinesUntouched()
    {
        // Line ends are mixed on purpose, and the odd key line has blanks, tabs and quotes that a
        // rewrite from parsed values would lose.
        const QByteArray before("; Noktavel settings, edited by hand\r\n"
                                "[Size]\r\n"
                                "Left = 10\r\n"
                                "top=20\r\n"
                                "\r\n"
                                "[other]\n"
                                "  odd key\t=\t\"kept\"  \n"
                                "[time]\r\n"
                                "v=1:02:03\r\n"
                                "cherez=5 ; minutes\r\n"
                                "junk line\r\n");
        QByteArray file = before;
        file = profile::withValue(file, QStringLiteral("size"), QStringLiteral("left"), QStringLiteral("300"));
        // Writes the value that is already there, so this step must leave the line as it is.
        file = profile::withValue(file, QStringLiteral("size"), QStringLiteral("top"), QStringLiteral("20"));
        file = profile::withoutKey(file, QStringLiteral("time"), QStringLiteral("v"));
        file = profile::withValue(file, QStringLiteral("komp"), QStringLiteral("cvet"), QStringLiteral("100"));
        QCOMPARE(file,
            QByteArray("; Noktavel settings, edited by hand\r\n"
                       "[Size]\r\n"
                       "Left = 300\r\n"
                       "top=20\r\n"
                       "\r\n"
                       "[other]\n"
                       "  odd key\t=\t\"kept\"  \n"
                       "[time]\r\n"
                       "cherez=5 ; minutes\r\n"
                       "junk line\r\n"
                       "[komp]\r\n"
                       "cvet=100\r\n"));
        // The untouched line must still be readable: the section matches in another case, the tabs
        // around = are trimmed and the quotes removed.
        QCOMPARE(
            profile::readValue(file, QStringLiteral("OTHER"), QStringLiteral("odd key"), {}), QStringLiteral("kept"));
    }

    void windowsFixtures_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTF-16LE: integer") << fixture("windows-utf16le.ini") << "size" << "left" << "120";
        QTest::newRow("UTF-16LE: time text") << fixture("windows-utf16le.ini") << "time" << "v" << "12:53:06";
        QTest::newRow("UTF-16LE: after a Cyrillic comment") << fixture("windows-utf16le.ini") << "komp" << "datatime" << "0";
        QTest::newRow("cp1251: Cyrillic minutes text") << fixture("windows-cp1251.ini") << "time" << "cherez" << "Пять минут";
        QTest::newRow("cp1251: next section") << fixture("windows-cp1251.ini") << "komp" << "edit" << "1";
        QTest::newRow("UTF-8 BOM") << fixture("utf8-bom.ini") << "time" << "cherez" << "Пять";
        // clang-format on
    }

    void windowsFixtures()
    {
        QFETCH(QString, path);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(profile::readString(path, section, key, QStringLiteral("DEF")), expected);

        // A write keeps the encoding and every other byte: only the edited line differs.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("fass.ini"));
        const QByteArray original = readAll(path);
        writeAll(copy, original);
        // The text must differ from the expected value of every row, or this write would change
        // nothing, and Ё must exist in the encoding of each fixture.
        profile::writeString(copy, section, key, QStringLiteral("Ё9"));
        QCOMPARE(profile::readString(copy, section, key, QStringLiteral("DEF")), QStringLiteral("Ё9"));
        // Putting the old value back restores the file only if the fixture's value has no quotes
        // and no trailing blanks, because the write before drops both. Keep to this when adding
        // rows.
        profile::writeString(copy, section, key, expected);
        QCOMPARE(readAll(copy), original);
    }

    void refusedWrite_data()
    {
        // clang-format off
        QTest::addColumn<QString>("blocker"); // relative to the folder
        QTest::addColumn<QString>("path");
        QTest::newRow("a directory where the file should be") << "fass.ini" << "fass.ini";
        QTest::newRow("a file where the folder should be") << "sub" << "sub/fass.ini";
        // clang-format on
    }

    void refusedWrite()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString full = dir.filePath(path);
        // Equal names mean that a directory takes the place of the file itself. Otherwise a plain
        // file takes the place of the parent folder, so the path below it cannot exist.
        if (blocker == path)
            QVERIFY(QDir(dir.path()).mkdir(blocker));
        else
            writeAll(dir.filePath(blocker), "not a folder");

        QCOMPARE(raisedMessage([&] {
            profile::writeString(full, QStringLiteral("size"), QStringLiteral("left"), QStringLiteral("1"));
        }),
            QStringLiteral("Unable to write to ") + full);
        // Reading the same path does not raise an error: it falls back to the default.
        QCOMPARE(profile::readString(full, QStringLiteral("size"), QStringLiteral("left"), QStringLiteral("0")),
            QStringLiteral("0"));
        // The blocker must be the only entry left, so the refused write has neither replaced it
        // nor left a visible file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { blocker });
    }

    void writeReplacesAtomicallyAndLeavesNoTemporary()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fass.ini"));
        writeAll(path, "[a]\r\nk=1\r\n");
        // A second name for the old file: an in-place rewrite would change it too.
        const QString old = dir.filePath(QStringLiteral("old-name"));
        QVERIFY(hardLink(path, old));
        profile::writeString(path, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("2"));
        QCOMPARE(readAll(path), QByteArray("[a]\r\nk=2\r\n"));
        // The old bytes survive under the second name because the new ones went into another file,
        // which then took over the name fass.ini.
        QCOMPARE(readAll(old), QByteArray("[a]\r\nk=1\r\n"));
        // Hidden and system entries are listed too, so that a leftover temporary file with a
        // leading dot would show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList { QStringLiteral("fass.ini"), QStringLiteral("old-name") }));
    }

    // Junk must read as defaults without a crash or a hang, and never be thrown away.
    void badInputReadsDefaults_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("bytes");
        QByteArray junk(64 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same junk on every run, so a failure can be repeated.
        QRandomGenerator rng(1234);
        for (auto &c : junk)
            c = char(rng.bounded(256));
        QTest::newRow("binary junk") << junk;
        QTest::newRow("one endless line") << QByteArray(3 * 1024 * 1024, 'k');
        QTest::newRow("only line ends") << QByteArray(3 * 1024 * 1024, '\n');
        // The first surrogate is followed by [ and the last one preceded by a line feed, so
        // neither has a partner. The q makes the byte count odd.
        QTest::newRow("invalid UTF-16: lone surrogates and an odd byte") << utf16le(QString(u'\xD800') + QStringLiteral("[x]\r\n") + QChar(u'\xDC00')) + 'q';
        // Here the section komp does exist, so the default must come from the key not matching:
        // edi followed by an invalid byte is not edit.
        QTest::newRow("invalid UTF-8 after a BOM") << QByteArray("\xEF\xBB\xBF[komp]\n\xC0\xAF=1\nedi\xFF=1\n");
        // clang-format on
    }

    void badInputReadsDefaults()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fass.ini"));
        writeAll(path, bytes);
        QCOMPARE(profile::readString(path, QStringLiteral("komp"), QStringLiteral("edit"), QStringLiteral("D")),
            QStringLiteral("D"));
        profile::writeString(path, QStringLiteral("komp"), QStringLiteral("edit"), QStringLiteral("1"));
        QCOMPARE(profile::readString(path, QStringLiteral("komp"), QStringLiteral("edit"), QStringLiteral("D")),
            QStringLiteral("1"));
        // The last byte is left out of the comparison because an odd byte at the end of UTF-16
        // stays last, behind the added text. In the row ending in q, the new section stands before
        // the q.
        QVERIFY(readAll(path).startsWith(bytes.left(bytes.size() - 1)));
    }

    void tooLargeFileIsSetAsideNotOverwritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fass.ini"));
        // The padding alone has the size of the limit, so the 16 bytes before it put the file
        // over. The key at the top would answer 1 if the file were read after all.
        const QByteArray big = QByteArray("[komp]\r\nedit=1\r\n") + QByteArray(profile::maxFileSize, ';');
        writeAll(path, big);
        // Takes the first name for a file set aside, so the write below has to find another one.
        writeAll(path + QStringLiteral(".too-large"), "an earlier one");

        QCOMPARE(profile::readString(path, QStringLiteral("komp"), QStringLiteral("edit"), QStringLiteral("0")),
            QStringLiteral("0"));
        // Deleting reports success but does not move or shorten the large file. Only a write sets
        // it aside.
        QVERIFY(profile::deleteKey(path, QStringLiteral("komp"), QStringLiteral("edit")));
        QCOMPARE(readAll(path).size(), big.size());

        profile::writeString(path, QStringLiteral("size"), QStringLiteral("left"), QStringLiteral("5"));
        // The new file starts from nothing: the edit key of the large file is not carried over.
        QCOMPARE(readAll(path), QByteArray("[size]\r\nleft=5\r\n"));
        QCOMPARE(readAll(path + QStringLiteral(".too-large")), QByteArray("an earlier one"));
        QCOMPARE(readAll(path + QStringLiteral(".too-large.1")), big);
    }

    void fileAtTheLimitIsStillRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fass.ini"));
        QByteArray file("[komp]\r\nedit=1\r\n");
        // Pads the file to exactly maxFileSize bytes, which shows that the limit itself is still
        // accepted. Line feeds add only blank lines and leave the key readable.
        file += QByteArray(profile::maxFileSize - file.size(), '\n');
        writeAll(path, file);
        QCOMPARE(profile::readString(path, QStringLiteral("komp"), QStringLiteral("edit"), QStringLiteral("0")),
            QStringLiteral("1"));
    }
};

// Creates a QCoreApplication instead of a GUI one, so the test runs without a display.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
