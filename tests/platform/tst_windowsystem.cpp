/*
 * Checks how the platform list for Qt is chosen from four session variables, first as a pure
 * function of their values and then through the real process environment. The table-driven slots
 * take their rows from the matching _data slots. The second pair changes variables the whole
 * process shares, so a guard object saves them before a row runs and restores them when it ends.
 */
#include "platform/windowsystem.h"

#include <QTest>

class TestWindowSystem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void platformForSession_data()
    {
        QTest::addColumn<QByteArray>("qtQpaPlatform");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("expected");
        // Rows as the variables read: an unset one and an empty one read the same.
        const auto row = [](const char *name, const QByteArray &qtQpaPlatform, const QByteArray &waylandDisplay,
                             const QByteArray &display, const QByteArray &sessionType, const QByteArray &expected) {
            QTest::newRow(name) << qtQpaPlatform << waylandDisplay << display << sessionType << expected;
        };
        // Qt tries the names of such a list from left to right, so wayland is the fallback if xcb
        // cannot be loaded.
        const QByteArray xwayland = "xcb;wayland";
        row("an X11 session is left to Qt", "", "", ":0", "x11", "");
        row("Wayland with XWayland runs on xcb", "", "wayland-0", ":0", "wayland", xwayland);
        row("a Wayland socket and a display are enough without a session type", "", "wayland-1", ":1", "", xwayland);
        row("a Wayland session type and a display are enough without a socket name", "", "", ":1", "wayland", xwayland);
        row("Wayland without XWayland runs natively", "", "wayland-0", "", "wayland", "");
        // With no socket name, the session type is the sole hint of Wayland here; a prefix match
        // on "wayland" would return the list and fail the row.
        row("the session type is compared whole", "", "", ":0", "wayland-ish", "");
        row("the user's platform wins", "wayland", "wayland-0", ":0", "wayland", "");
        row("the user's xcb is left as it is", "xcb", "wayland-0", ":0", "wayland", "");
        // A semicolon separates platforms in Qt's list, so copying ":0;offscreen" into the result
        // would add a platform. The expected value stays the fixed list.
        row("odd values are never passed on to Qt", "", "wayland-0;vnc", ":0;offscreen", "wayland", xwayland);
    }

    void platformForSession()
    {
        QFETCH(QByteArray, qtQpaPlatform);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, expected);
        // All four fields are byte arrays, so a swapped order would still compile; it must follow
        // the order of the struct's members.
        QCOMPARE(::platformForSession({ qtQpaPlatform, waylandDisplay, display, sessionType }), expected);
    }

    // The environment Qt reads when the application is made: the choice is
    // written there, a user's own is kept, and the choice is taken back after.
    void choosePlatformForSession_data()
    {
        QTest::addColumn<QByteArray>("userChoice");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QByteArray>("seenByQt");
        QTest::newRow("no choice of the user's") << QByteArray() << true << QByteArray("xcb;wayland");
        QTest::newRow("the user's choice is kept") << QByteArray("wayland") << false << QByteArray("wayland");
    }

    void choosePlatformForSession()
    {
        QFETCH(QByteArray, userChoice);
        QFETCH(bool, chosen);
        QFETCH(QByteArray, seenByQt);
        // Must come before the first qputenv. A failing QCOMPARE returns from the slot early, and
        // the destructor still runs then.
        const EnvironmentGuard guard;
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        qputenv("DISPLAY", ":0");
        qputenv("XDG_SESSION_TYPE", "wayland");
        if (userChoice.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", userChoice);

        QCOMPARE(::choosePlatformForSession(), chosen);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), seenByQt);
        if (chosen) {
            forgetPlatformChoice();
            // qgetenv returns an empty array for both an unset and an empty variable, so the
            // removal has to be checked this way.
            QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
        }
    }

private:
    // Puts the four variables back as the test run had them.
    class EnvironmentGuard
    {
    public:
        EnvironmentGuard()
        {
            for (const char *name : names)
                m_saved.append({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
        }
        ~EnvironmentGuard()
        {
            for (const auto &var : m_saved) {
                if (var.set)
                    qputenv(var.name, var.value);
                else
                    qunsetenv(var.name);
            }
        }

    private:
        static constexpr const char *names[] = { "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_TYPE" };
        struct Saved
        {
            // Points at a string literal from names, which outlives the guard.
            const char *name;
            bool set;
            QByteArray value;
        };
        QList<Saved> m_saved;
    };
};

// Makes a QCoreApplication, which loads no platform plugin, so the test needs no display.
QTEST_GUILESS_MAIN(TestWindowSystem)
#include "tst_windowsystem.moc"
