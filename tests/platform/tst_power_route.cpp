/*
 * Table-driven checks of how a shut-down route is picked from plain facts, with no session bus or
 * logind asked. Each test takes its rows from the slot of the same name ending in _data, and Qt
 * Test runs it once per row, fetching columns by name. One test reads introspection XML into two
 * flags of SessionFacts; another sets those flags by hand and checks the route chosen from them,
 * so the two halves fail separately. The third feeds one lock at a time to the filter that decides
 * what stops a shut-down.
 */
#include "platform/power_route_linux.h"

#include <QTest>

// Lets the enum travel through a test data column, which stores values by meta-type. It has to
// stand before the first addColumn or QFETCH that uses PowerRoute.
Q_DECLARE_METATYPE(PowerRoute)

// Which way a shut-down goes, from what the session bus shows; and which of
// logind's locks stop it.
class TestPowerRoute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values in a row must follow the order and types of the columns. A bare literal such as "KDE"
    // fits a QString column because Qt Test converts it.
    void route_data()
    {
        QTest::addColumn<QStringList>("owned");
        QTest::addColumn<QStringList>("activatable");
        QTest::addColumn<QString>("introspection"); // "cinnamon", "mate" or "" (plain GNOME)
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<PowerRoute>("route");

        const QString gsm = QStringLiteral("org.gnome.SessionManager");
        const QString ksm = QStringLiteral("org.kde.ksmserver");
        const QString kdeShutdown = QStringLiteral("org.kde.Shutdown");
        const QString xfce = QStringLiteral("org.xfce.SessionManager");
        const QString lxqt = QStringLiteral("org.lxqt.session");
        // A name that belongs to no session manager here: its presence must not change the route.
        const QString other = QStringLiteral("org.freedesktop.Notifications");

        QTest::newRow("nothing at all goes to logind") << QStringList() << QStringList() << ""
                                                       << "" << PowerRoute::Logind;
        QTest::newRow("a desktop variable with no bus name behind it picks nothing")
            << QStringList { other } << QStringList { kdeShutdown } << ""
            << "KDE" << PowerRoute::Logind;
        QTest::newRow("GNOME") << QStringList { gsm, other } << QStringList() << ""
                               << "GNOME" << PowerRoute::Gnome;
        QTest::newRow("ubuntu:GNOME is GNOME") << QStringList { gsm } << QStringList() << ""
                                               << "ubuntu:GNOME" << PowerRoute::Gnome;
        QTest::newRow("Budgie:GNOME is GNOME's family") << QStringList { gsm } << QStringList() << ""
                                                        << "Budgie:GNOME" << PowerRoute::Gnome;
        QTest::newRow("MATE has RequestShutdown") << QStringList { gsm } << QStringList() << "mate"
                                                  << "MATE" << PowerRoute::Mate;
        // The "cinnamon" facts set both flags, so this row also holds that the dialog interface
        // outranks RequestShutdown.
        QTest::newRow("Cinnamon has its dialog interface") << QStringList { gsm } << QStringList() << "cinnamon"
                                                           << "X-Cinnamon" << PowerRoute::Cinnamon;
        QTest::newRow("the interfaces decide, not the variable") << QStringList { gsm } << QStringList() << "mate"
                                                                 << "GNOME" << PowerRoute::Mate;
        QTest::newRow("Plasma with org.kde.Shutdown activatable")
            << QStringList { ksm } << QStringList { kdeShutdown } << ""
            << "KDE" << PowerRoute::KdeShutdown;
        // Owned or activatable, either is enough for org.kde.Shutdown, provided ksmserver is owned
        // too. With neither, the legacy route is taken; without ksmserver, the name counts for
        // nothing.
        QTest::newRow("Plasma with org.kde.Shutdown already running")
            << QStringList { ksm, kdeShutdown } << QStringList() << ""
            << "KDE" << PowerRoute::KdeShutdown;
        QTest::newRow("Plasma before 5.19 has no org.kde.Shutdown") << QStringList { ksm } << QStringList() << ""
                                                                    << "KDE" << PowerRoute::KdeLegacy;
        QTest::newRow("org.kde.Shutdown alone is no Plasma session")
            << QStringList() << QStringList { kdeShutdown } << ""
            << "KDE" << PowerRoute::Logind;
        QTest::newRow("Xfce") << QStringList { xfce } << QStringList() << ""
                              << "XFCE" << PowerRoute::Xfce;
        QTest::newRow("a bus name with no desktop variable still picks its route")
            << QStringList { xfce } << QStringList() << ""
            << "" << PowerRoute::Xfce;
        QTest::newRow("LXQt") << QStringList { lxqt } << QStringList() << ""
                              << "LXQt" << PowerRoute::Lxqt;
        // Were "xfce" not matched, ksmserver would win, as it does in the last row, so the result
        // rests on the match alone.
        QTest::newRow("tokens compare without case") << QStringList { ksm, xfce } << QStringList() << ""
                                                     << "xfce" << PowerRoute::Xfce;
        QTest::newRow("two session managers: the one the variable names wins")
            << QStringList { xfce, gsm } << QStringList() << ""
            << "GNOME" << PowerRoute::Gnome;
        // Both session managers are owned and both are named. The variable is read left to right:
        // LXQt comes first and wins, although KDE has all it needs for its own route.
        QTest::newRow("two named: the variable's first token wins")
            << QStringList { ksm, lxqt } << QStringList { kdeShutdown } << ""
            << "LXQt:KDE" << PowerRoute::Lxqt;
        // The owned list has LXQt first, yet Xfce is expected: the order is the chooser's own
        // preference, not the order in which the bus lists names.
        QTest::newRow("two, none named: the first in order") << QStringList { lxqt, xfce } << QStringList() << ""
                                                             << "" << PowerRoute::Xfce;
        // "MyXFCE" contains "XFCE", so a substring match would give Xfce. As no whole token
        // matches, the preference order decides, and ksmserver comes before Xfce.
        QTest::newRow("a token is compared whole, not as a part")
            << QStringList { ksm, xfce } << QStringList { kdeShutdown } << ""
            << "MyXFCE" << PowerRoute::KdeShutdown;
    }

    void route()
    {
        QFETCH(QStringList, owned);
        QFETCH(QStringList, activatable);
        QFETCH(QString, introspection);
        QFETCH(QString, desktop);
        QFETCH(PowerRoute, route);

        SessionFacts facts;
        facts.ownedNames = owned;
        facts.activatableNames = activatable;
        facts.currentDesktop = desktop;
        // Cinnamon sets both flags, as its XML row in introspection_data does; MATE sets just the
        // second, and an empty string leaves both false.
        facts.gnomeSessionHasCinnamonDialog = introspection == QLatin1String("cinnamon");
        facts.gnomeSessionHasRequestShutdown
            = introspection == QLatin1String("cinnamon") || introspection == QLatin1String("mate");
        QCOMPARE(choosePowerRoute(facts), route);
    }

    void introspection_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("cinnamon");
        QTest::addColumn<bool>("requestShutdown");

        // The head leaves the node element open, so each row that uses it must add its interfaces
        // and the closing tag.
        const QString head = QStringLiteral("<node><interface name=\"org.freedesktop.DBus.Introspectable\">"
                                            "<method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>"
                                            "</interface>");
        QTest::newRow("GNOME: Shutdown only") << head
                + QStringLiteral(
                    "<interface name=\"org.gnome.SessionManager\"><method name=\"Shutdown\"/></interface></node>")
                                              << false << false;
        QTest::newRow("MATE: RequestShutdown") << head
                + QStringLiteral("<interface name=\"org.gnome.SessionManager\"><method name=\"Shutdown\"/>"
                                 "<method name=\"RequestShutdown\"/></interface></node>")
                                               << false << true;
        QTest::newRow("Cinnamon: its dialog interface beside") << head
                + QStringLiteral(
                    "<interface name=\"org.gnome.SessionManager\"><method name=\"RequestShutdown\"/></interface>"
                    "<interface name=\"org.cinnamon.SessionManager.EndSessionDialog\"><method name=\"Cancel\"/>"
                    "</interface></node>") << true << true;
        // The method name alone is not enough: the reader has to know which interface encloses it.
        QTest::newRow("RequestShutdown of another interface does not count") << head
                + QStringLiteral(
                    "<interface name=\"org.example.Other\"><method name=\"RequestShutdown\"/></interface></node>")
                                                                             << false << false;
        // The text breaks off inside a tag. The reader must come back with both flags false, which
        // leads to the plain GNOME route.
        QTest::newRow("broken XML reads as plain GNOME") << QStringLiteral("<node><interface name=") << false << false;
    }

    void introspection()
    {
        QFETCH(QString, xml);
        QFETCH(bool, cinnamon);
        QFETCH(bool, requestShutdown);
        // Fresh facts for each row, so no flag set by an earlier row can show up in this one.
        SessionFacts facts;
        readGnomeSessionIntrospection(xml, facts);
        QCOMPARE(facts.gnomeSessionHasCinnamonDialog, cinnamon);
        QCOMPARE(facts.gnomeSessionHasRequestShutdown, requestShutdown);
    }

    void blockers_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("mode");
        // The column is uint, so the pids in the rows carry the u suffix; a plain int would not
        // match the column's type.
        QTest::addColumn<uint>("pid");
        QTest::addColumn<bool>("blocks");

        QTest::newRow("a block lock on shutdown blocks") << "shutdown"
                                                         << "block" << 4242u << true;
        // The lock's field is a colon-separated list, and shutdown counts wherever it stands in
        // it.
        QTest::newRow("shutdown among other locks blocks") << "sleep:shutdown:idle"
                                                           << "block" << 4242u << true;
        // The mode is compared whole: a test for the prefix "block" would wrongly count this one.
        QTest::newRow("block-weak does not") << "shutdown"
                                             << "block-weak" << 4242u << false;
        QTest::newRow("delay does not") << "shutdown"
                                        << "delay" << 4242u << false;
        QTest::newRow("a lock on sleep only does not") << "sleep:idle"
                                                       << "block" << 4242u << false;
        QTest::newRow("a look-alike word does not") << "shutdown-ish"
                                                    << "block" << 4242u << false;
        // Pid 100 is the one blockers() passes as the caller's own. The same lock under 4242
        // blocks in the first row, so the pid alone makes the difference.
        QTest::newRow("our own lock does not") << "shutdown"
                                               << "block" << 100u << false;
    }

    void blockers()
    {
        QFETCH(QString, what);
        QFETCH(QString, mode);
        QFETCH(uint, pid);
        QFETCH(bool, blocks);
        // Filled by position, and several neighbours are strings, so a swap would still compile.
        // The fields not taken from the row stay constant, leaving what, mode and pid to decide.
        const LogindInhibitor lock { what, QStringLiteral("Editor"), QStringLiteral("Unsaved"), mode, 1000, pid };
        // One lock goes in, so the list that comes back holds one entry if it blocks and none if
        // it does not.
        QCOMPARE(shutdownBlockers({ lock }, 100).size(), blocks ? 1 : 0);
    }
};

// No application object is created, so a case added here cannot count on an event loop.
QTEST_APPLESS_MAIN(TestPowerRoute)
#include "tst_power_route.moc"
