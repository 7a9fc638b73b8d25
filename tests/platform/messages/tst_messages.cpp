/*
 * Checks two text functions against tables: errorBoxText ends a message with a full stop unless it
 * has one, and applicationTitle makes a title from an executable's path; each _data method
 * supplies the rows its namesake fetches.
 */
#include "platform/messages/messages.h"

#include <QTest>

// The error box's text and the title every box carries.
class TestMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void errorBoxTextAndTitle_data()
    {
        // clang-format off
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("adds a full stop") << "'x' is not a valid integer value" << "'x' is not a valid integer value.";
        QTest::newRow("keeps an existing one") << "Done." << "Done.";
        // clang-format on
    }

    void errorBoxTextAndTitle()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(errorBoxText(in), out);
    }

    void applicationTitle_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/home/u/.local/lib/noktavel/noktavel" << "noktavel";
        QTest::newRow("windows name") << "C:\\Tools\\Noktavel.exe" << "Noktavel";
        QTest::newRow("first letter kept, rest lowered") << "/x/NOKTAVEL.v2.exe" << "Noktavel";
        // clang-format on
    }

    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // The leading :: reaches the free function; without it the name would find this slot,
        // which takes no argument. Backslashes become slashes first, so C:\Tools\Noktavel.exe goes
        // in as C:/Tools/Noktavel.exe on every platform.
        QCOMPARE(::applicationTitle(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))), title);
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
