/*
 * Runs TIniFile against a real file in a temporary directory and compares the values it returns,
 * the bytes it writes and the errors it raises. The table-driven read tests have store() put one
 * value text under a/k, then read it through a typed reader with a known default. The directory is
 * shared by the whole class, but init() deletes the file and builds a new object before each test
 * row, so a row starts without a file. A test that puts a folder at that path has to take it away
 * itself.
 */
#include "base/apperror.h"
#include "base/timefmt.h"
#include "settings/inifile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // H has no leading zero, so nine o'clock is stored as "9:05:07". Declared before m_ini, it is
    // also destroyed after it.
    PatternTimeFormat m_format { QStringLiteral("H:mm:ss") };
    std::unique_ptr<TIniFile> m_ini;

    QString path() const { return m_dir.filePath(QStringLiteral("fass.ini")); }

    // The file holds one key, a/k, with this value text.
    void store(const QByteArray &value)
    {
        QFile f(path());
        // A failed QVERIFY returns from this helper only; the calling test is marked failed but
        // runs on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[a]\r\nk=" + value + "\r\n");
    }

    QByteArray content() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(path());
        // The new object is built before the old one is released, so the previous test's release
        // happens after the file was removed.
        m_ini = std::make_unique<TIniFile>(path(), m_format);
    }

    void creatingTouchesNothing()
    {
        QCOMPARE(m_ini->FileName(), path());
        QVERIFY(!QFile::exists(path()));
        m_ini.reset(); // the release flushes, and creates no file either
        QVERIFY(!QFile::exists(path()));
    }

    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("decimal") << QByteArray("300") << 300;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("0x1F is hex") << QByteArray("0x1F") << 31;
        QTest::newRow("0X1f is hex") << QByteArray("0X1f") << 31;
        // 77 is the default readInteger() passes, and no row stores it as a value, so an expected
        // 77 shows the text was rejected.
        QTest::newRow("0x alone gives the default") << QByteArray("0x") << 77;
        QTest::newRow("abc gives the default") << QByteArray("abc") << 77;
        QTest::newRow("empty gives the default") << QByteArray("") << 77;
        QTest::newRow("12abc gives the default") << QByteArray("12abc") << 77;
        // One above the largest qint32, 2147483647, which the next row still accepts.
        QTest::newRow("out of range gives the default") << QByteArray("2147483648") << 77;
        QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
        // This is 2^32: cut to 32 bits it would read as 0, so 77 shows the overflow is noticed.
        QTest::newRow("hex past the range gives the default") << QByteArray("0x100000000") << 77;
        QTest::newRow("quotes are removed first") << QByteArray("\"42\"") << 42;
    }

    void readInteger()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint32, expected);
        store(text);
        QCOMPARE(m_ini->ReadInteger(QStringLiteral("a"), QStringLiteral("k"), 77), expected);
    }

    void readBool_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        // In the numeric rows the default is the opposite of the expected value, so falling back
        // to it fails the row.
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("2 is true") << QByteArray("2") << false << true;
        QTest::newRow("-1 is true") << QByteArray("-1") << false << true;
        // Run with both defaults, because with true alone a parsed word and a returned default
        // would look the same.
        QTest::newRow("the word true gives the default false") << QByteArray("true") << false << false;
        QTest::newRow("the word true gives the default true") << QByteArray("true") << true << true;
        QTest::newRow("empty gives the default") << QByteArray("") << true << true;
        QTest::newRow("0x0 is false") << QByteArray("0x0") << true << false;
    }

    void readBool()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        store(text);
        QCOMPARE(m_ini->ReadBool(QStringLiteral("a"), QStringLiteral("k"), def), expected);
    }

    void readTime_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QTime>("expected");
        // Midnight is a valid time, and no row that should parse expects it. readTime() passes the
        // same value as a literal, so change both together.
        const QTime def(0, 0, 0);
        QTest::newRow("time text") << QByteArray("12:53:06") << QTime(12, 53, 6);
        QTest::newRow("single-digit hour") << QByteArray("0:05:00") << QTime(0, 5, 0);
        QTest::newRow("another format gives the default") << QByteArray("12:53:06 PM") << def;
        QTest::newRow("not a time") << QByteArray("noon") << def;
        QTest::newRow("out of range") << QByteArray("25:00:00") << def;
        QTest::newRow("empty") << QByteArray("") << def;
    }

    void readTime()
    {
        QFETCH(QByteArray, text);
        QFETCH(QTime, expected);
        store(text);
        QCOMPARE(m_ini->ReadTime(QStringLiteral("a"), QStringLiteral("k"), QTime(0, 0, 0)), expected);
    }

    void missingKeyGivesEveryDefault()
    {
        // No store() call precedes this, so the file itself is missing, not just the key.
        QCOMPARE(m_ini->ReadString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(m_ini->ReadInteger(QStringLiteral("a"), QStringLiteral("k"), 100), 100);
        QCOMPARE(m_ini->ReadBool(QStringLiteral("komp"), QStringLiteral("form"), true), true);
        QCOMPARE(m_ini->ReadTime(QStringLiteral("a"), QStringLiteral("k"), QTime(1, 2, 3)), QTime(1, 2, 3));
    }

    void writesUseTheStoredForms()
    {
        m_ini->WriteInteger(QStringLiteral("size"), QStringLiteral("left"), -120);
        m_ini->WriteBool(QStringLiteral("komp"), QStringLiteral("edit"), true);
        m_ini->WriteBool(QStringLiteral("komp"), QStringLiteral("datatime"), false);
        // The 999 ms have no place in the pattern and are lost, so the read below gives 9:05:07
        // exactly.
        m_ini->WriteTime(QStringLiteral("time"), QStringLiteral("v"), QTime(9, 5, 7, 999));
        QCOMPARE(content(),
            QByteArray("[size]\r\nleft=-120\r\n"
                       "[komp]\r\nedit=1\r\ndatatime=0\r\n"
                       "[time]\r\nv=9:05:07\r\n"));
        // The default is a null QTime, which cannot equal the expected time if the read fails.
        QCOMPARE(m_ini->ReadTime(QStringLiteral("time"), QStringLiteral("v"), QTime()), QTime(9, 5, 7));
    }

    // Every call goes to the file: a change made behind the object's back is seen.
    void nothingIsCached()
    {
        m_ini->WriteInteger(QStringLiteral("a"), QStringLiteral("k"), 1);
        store("2");
        // Three outcomes stay apart: 2 is the file's value, 1 would be a remembered one and 0 the
        // default.
        QCOMPARE(m_ini->ReadInteger(QStringLiteral("a"), QStringLiteral("k"), 0), 2);
    }

    void refusedWriteRaisesButDeleteDoesNot()
    {
        // A folder cannot be opened as a file, so writing fails even for a user whom file
        // permissions would not stop.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("fass.ini")));
        m_ini->DeleteKey(QStringLiteral("time"), QStringLiteral("v")); // no raise
        QVERIFY_THROWS_EXCEPTION(AppError, m_ini->WriteBool(QStringLiteral("komp"), QStringLiteral("edit"), true));
        QCOMPARE(raisedMessage([&] {
            m_ini->WriteString(QStringLiteral("time"), QStringLiteral("cherez"), QStringLiteral("5"));
        }),
            QStringLiteral("Unable to write to ") + path());
        m_ini.reset(); // the release does not raise either
        // rmdir removes only an empty folder, so this also shows that nothing was put inside it.
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("fass.ini")));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
