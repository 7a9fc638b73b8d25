/*
 * Runs the start-at-login entry writer against a temporary folder tree standing in for the user's
 * home, and compares the files it leaves on disk. init() points XDG_CONFIG_HOME and HOME into that
 * tree before each row, so XdgAutostart and autostartEntryPath() resolve their paths there and not
 * in the real home. The write tests read the entry back through read(); the failure test puts a
 * file or folder in the way first and compares the message of the error raised. Rows share the one
 * temporary folder, so what a test makes outside config() it has to clear away itself.
 */
#include "platform/autostart/autostart_linux.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The start-at-login entry: its exact bytes, where it goes, and its failures.
class TestAutostart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString config() const { return m_dir.filePath(QStringLiteral("config")); }
    QString entry() const { return config() + QStringLiteral("/autostart/noktavel.desktop"); }

    static QByteArray read(const QString &path)
    {
        // A file that can't be opened gives "<missing>", so a comparison tells an absent entry
        // from an empty one.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // An earlier row's entry could satisfy a later check; removing the folder also means that
        // add() has to make the autostart folder itself.
        QDir(config()).removeRecursively();
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
    }

    void entryContents_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("exec");
        // Quoting rules first (\" \` \$ \\ and %%), then the file's string escapes
        // double every backslash.
        QTest::newRow("a plain path is quoted all the same") << QStringLiteral("/opt/noktavel/noktavel") << QByteArray("\"/opt/noktavel/noktavel\"");
        QTest::newRow("blanks stay inside one quoted argument")
            << QStringLiteral("/home/u/My Programs/noktavel") << QByteArray("\"/home/u/My Programs/noktavel\"");
        QTest::newRow("a double quote is escaped") << QStringLiteral("/home/u/\"new\" dir/noktavel") << QByteArray("\"/home/u/\\\\\"new\\\\\" dir/noktavel\"");
        QTest::newRow("dollar and backtick cannot expand")
            << QStringLiteral("/home/u/$HOME `id`/noktavel") << QByteArray("\"/home/u/\\\\$HOME \\\\`id\\\\`/noktavel\"");
        // One backslash becomes two by the quoting rule and four by the string escapes: a\b is
        // written as a\\\\b between the quotes.
        QTest::newRow("a backslash takes four") << QStringLiteral("/home/u/a\\b/noktavel") << QByteArray("\"/home/u/a\\\\\\\\b/noktavel\"");
        QTest::newRow("a percent sign is not a field code") << QStringLiteral("/home/u/100%f/noktavel") << QByteArray("\"/home/u/100%%f/noktavel\"");
        QTest::newRow("a single quote needs nothing") << QStringLiteral("/home/u/it's/noktavel") << QByteArray("\"/home/u/it's/noktavel\"");
        // A line feed is written as a backslash and the letter n, a string escape of its own, so
        // this backslash isn't doubled. A raw line feed would end the Exec value and make Exec=x a
        // second key.
        QTest::newRow("a line break cannot start a new key") << QStringLiteral("/home/u/a\nExec=x/noktavel") << QByteArray("\"/home/u/a\\nExec=x/noktavel\"");
        QTest::newRow("non-ASCII text is written as UTF-8")
            << QStringLiteral("/home/u/Программы/noktavel") << QStringLiteral("\"/home/u/Программы/noktavel\"").toUtf8();
        // clang-format on
    }

    void entryContents()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, exec);
        XdgAutostart().add(path); // the autostart folder does not exist yet
        const QByteArray expected = "[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name="
            + QStringLiteral("Ноктавель").toUtf8()
            + "\n"
              "Exec="
            + exec
            + "\n"
              "Icon=noktavel\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n";
        QCOMPARE(read(entry()), expected);
    }

    void addReplacesAnEarlierEntry()
    {
        XdgAutostart a;
        a.add(QStringLiteral("/old place/noktavel"));
        a.add(QStringLiteral("/new/noktavel"));
        const QByteArray text = read(entry());
        // The closing quote and line feed are part of the match, so leftovers of the longer old
        // path after the new one would fail it.
        QVERIFY(text.contains("Exec=\"/new/noktavel\"\n"));
        QVERIFY(!text.contains("old place"));
        // Written through a temporary file: nothing else is left in the folder.
        QCOMPARE(QDir(config() + QStringLiteral("/autostart"))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            QStringList { QStringLiteral("noktavel.desktop") });
    }

    void location_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigHome");
        QTest::addColumn<QString>("expected");
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QTest::newRow("XDG_CONFIG_HOME names the folder")
            << m_dir.filePath(QStringLiteral("cfg")).toUtf8()
            << m_dir.filePath(QStringLiteral("cfg/autostart/noktavel.desktop"));
        // An empty value makes location() unset the variable; HOME, set by init(), then decides
        // the folder.
        QTest::newRow("unset means ~/.config")
            << QByteArray() << home + QStringLiteral("/.config/autostart/noktavel.desktop");
        QTest::newRow("a relative value is ignored")
            << QByteArray("rel/cfg") << home + QStringLiteral("/.config/autostart/noktavel.desktop");
    }

    void location()
    {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QString, expected);
        if (xdgConfigHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgConfigHome);
        QCOMPARE(autostartEntryPath(), expected);
        XdgAutostart().add(QStringLiteral("/x/noktavel"));
        QVERIFY(QFile::exists(expected));
        // init() clears just config(), so the entries under home and cfg go here, or
        // QFile::exists() could pass in a later row on an old file.
        QDir(m_dir.filePath(QStringLiteral("home"))).removeRecursively();
        QDir(m_dir.filePath(QStringLiteral("cfg"))).removeRecursively();
    }

    void removeDeletesTheEntry()
    {
        XdgAutostart a;
        a.add(QStringLiteral("/x/noktavel"));
        a.remove();
        QVERIFY(!QFile::exists(entry()));
    }

    void removeWithoutAnEntryIsNoError_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("empty autostart folder") << true;
        QTest::newRow("no autostart folder at all") << false;
    }

    void removeWithoutAnEntryIsNoError()
    {
        QFETCH(bool, folderExists);
        if (folderExists)
            QVERIFY(QDir().mkpath(config() + QStringLiteral("/autostart")));
        XdgAutostart().remove(); // raises nothing
        QVERIFY(!QFile::exists(entry()));
    }

    void refusedWrite_data()
    {
        // The form of the value picks the obstacle: null puts a file at config() itself, a
        // trailing slash makes a folder at that path, and other text makes a file there.
        QTest::addColumn<QString>("blocker");
        // Root may write anywhere, so the refusals are made with files in the way.
        QTest::newRow("a file where the autostart folder belongs") << QStringLiteral("autostart");
        QTest::newRow("a file where the config folder belongs") << QString();
        QTest::newRow("a folder where the entry belongs") << QStringLiteral("autostart/noktavel.desktop/");
    }

    void refusedWrite()
    {
        QFETCH(QString, blocker);
        if (blocker.isNull()) {
            QFile f(config());
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (blocker.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(config() + u'/' + blocker));
        } else {
            QVERIFY(QDir().mkpath(config()));
            QFile f(config() + u'/' + blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(raisedMessage([] { XdgAutostart().add(QStringLiteral("/x/noktavel")); }),
            QStringLiteral("Failed to set data for 'noktavel.exe'"));
        // In the row with the null blocker config() is a file, which removeRecursively() in init()
        // doesn't take away. In the other rows it is a folder and this call has no effect.
        QFile::remove(config());
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
