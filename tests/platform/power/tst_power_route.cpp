/*
 * Checks the decisions and texts behind shutting down or rebooting: which route is chosen, which
 * logind locks count, how a refusal is worded and how D-Bus replies are classed. The tests come in
 * pairs: Qt Test runs a slot ending in _data first to fill a table, then runs its namesake once
 * per row. Facts, locks and messages are built by hand and handed to the functions under test, so
 * no row depends on the session it runs in. The pairs share no state and can run in any order, or
 * one at a time.
 */
#include "platform/dbus/dbuscall_linux.h"
#include "platform/power/power_route_linux.h"

#include <QDBusMessage>
#include <QTest>

// Lets the table hold a PowerRoute as a column and QFETCH read it back. The macro has to stand at
// global scope, ahead of the class that uses the type.
Q_DECLARE_METATYPE(PowerRoute)

// Which way a shut-down goes, from what the session bus shows; and which of
// logind's locks stop it.
class TestPowerRoute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed into a row in the order the columns are added here, so a new column
    // needs a value at the same place in each row. Plain literals such as "KDE" are turned into
    // QString by Qt Test.
    void route_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("owned");
        QTest::addColumn<QStringList>("activatable");
        // A shorthand and not XML: route() turns the word into two flags. Reading real
        // introspection XML is tested apart, in introspection().
        QTest::addColumn<QString>("introspection"); // "cinnamon", "mate" or "" (plain GNOME)
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<PowerRoute>("route");

        const QString gsm = QStringLiteral("org.gnome.SessionManager");
        const QString ksm = QStringLiteral("org.kde.ksmserver");
        const QString kdeShutdown = QStringLiteral("org.kde.Shutdown");
        const QString xfce = QStringLiteral("org.xfce.SessionManager");
        const QString lxqt = QStringLiteral("org.lxqt.session");
        // A name that picks no route. It shows that unrelated services on the bus change nothing.
        const QString other = QStringLiteral("org.freedesktop.Notifications");

        QTest::newRow("nothing at all goes to logind") << QStringList() << QStringList() << "" << "" << PowerRoute::Logind;
        // Even an activatable org.kde.Shutdown does not help here: without org.kde.ksmserver among
        // the owned names, "KDE" in the variable leads to logind.
        QTest::newRow("a desktop variable with no bus name behind it picks nothing")
            << QStringList { other } << QStringList { kdeShutdown } << ""
            << "KDE" << PowerRoute::Logind;
        QTest::newRow("GNOME") << QStringList { gsm, other } << QStringList() << "" << "GNOME" << PowerRoute::Gnome;
        QTest::newRow("ubuntu:GNOME is GNOME") << QStringList { gsm } << QStringList() << "" << "ubuntu:GNOME" << PowerRoute::Gnome;
        QTest::newRow("Budgie:GNOME is GNOME's family") << QStringList { gsm } << QStringList() << "" << "Budgie:GNOME" << PowerRoute::Gnome;
        QTest::newRow("MATE has RequestShutdown") << QStringList { gsm } << QStringList() << "mate" << "MATE" << PowerRoute::Mate;
        QTest::newRow("Cinnamon has its dialog interface") << QStringList { gsm } << QStringList() << "cinnamon" << "X-Cinnamon" << PowerRoute::Cinnamon;
        // RequestShutdown is present, so the route is Mate although the variable says GNOME.
        QTest::newRow("the interfaces decide, not the variable") << QStringList { gsm } << QStringList() << "mate" << "GNOME" << PowerRoute::Mate;
        // Only the RequestShutdown flag is set here, exactly as for MATE, so the variable has to
        // settle it. The row below with the same facts and "MATE" must stay Mate.
        QTest::newRow("Cinnamon before 6.4 looks like MATE: the variable tells")
            << QStringList { gsm } << QStringList() << "mate"
            << "X-Cinnamon" << PowerRoute::Cinnamon;
        QTest::newRow("MATE stays MATE") << QStringList { gsm } << QStringList() << "mate" << "MATE" << PowerRoute::Mate;
        // The counterpart of the row for Cinnamon before 6.4: with neither flag set, "X-Cinnamon"
        // is not enough and the plain Gnome route is taken.
        QTest::newRow("the variable alone does not make GNOME Cinnamon") << QStringList { gsm } << QStringList() << "" << "X-Cinnamon" << PowerRoute::Gnome;
        QTest::newRow("Plasma with org.kde.Shutdown activatable")
            << QStringList { ksm } << QStringList { kdeShutdown } << ""
            << "KDE" << PowerRoute::KdeShutdown;
        // Owned and activatable count alike: here the name is missing from the activatable list,
        // yet the route is the same as in the row above.
        QTest::newRow("Plasma with org.kde.Shutdown already running")
            << QStringList { ksm, kdeShutdown } << QStringList() << ""
            << "KDE" << PowerRoute::KdeShutdown;
        QTest::newRow("Plasma before 5.19 has no org.kde.Shutdown") << QStringList { ksm } << QStringList() << "" << "KDE" << PowerRoute::KdeLegacy;
        QTest::newRow("org.kde.Shutdown alone is no Plasma session") << QStringList() << QStringList { kdeShutdown } << "" << "KDE" << PowerRoute::Logind;
        QTest::newRow("Xfce") << QStringList { xfce } << QStringList() << "" << "XFCE" << PowerRoute::Xfce;
        QTest::newRow("a bus name with no desktop variable still picks its route") << QStringList { xfce } << QStringList() << "" << "" << PowerRoute::Xfce;
        QTest::newRow("LXQt") << QStringList { lxqt } << QStringList() << "" << "LXQt" << PowerRoute::Lxqt;
        // Both managers are on the bus, and without a match Plasma would come first, as the
        // "MyXFCE" row shows. So Xfce can win here only if "xfce" matches whatever its case.
        QTest::newRow("tokens compare without case") << QStringList { ksm, xfce } << QStringList() << "" << "xfce" << PowerRoute::Xfce;
        QTest::newRow("two session managers: the one the variable names wins")
            << QStringList { xfce, gsm } << QStringList() << ""
            << "GNOME" << PowerRoute::Gnome;
        // Both tokens have their manager on the bus, so the order within "LXQt:KDE" decides, and
        // not the fixed order that puts Plasma ahead of Xfce and Xfce ahead of LXQt.
        QTest::newRow("two named: the variable's first token wins")
            << QStringList { ksm, lxqt } << QStringList { kdeShutdown } << ""
            << "LXQt:KDE" << PowerRoute::Lxqt;
        // LXQt stands first in the owned list and still loses, so the order meant is the chooser's
        // own and not the order in which the bus lists names.
        QTest::newRow("two, none named: the first in order") << QStringList { lxqt, xfce } << QStringList() << "" << "" << PowerRoute::Xfce;
        // A search for "XFCE" inside the variable would find it in "MyXFCE" and pick Xfce. With no
        // whole token matching, the fixed order applies and Plasma comes first.
        QTest::newRow("a token is compared whole, not as a part")
            << QStringList { ksm, xfce } << QStringList { kdeShutdown } << ""
            << "MyXFCE" << PowerRoute::KdeShutdown;
        // clang-format on
    }

    void route()
    {
        // QFETCH declares a local variable named after the column, so name and type must both
        // match the addColumn call.
        QFETCH(QStringList, owned);
        QFETCH(QStringList, activatable);
        QFETCH(QString, introspection);
        QFETCH(QString, desktop);
        QFETCH(PowerRoute, route);

        SessionFacts facts;
        facts.ownedNames = owned;
        facts.activatableNames = activatable;
        facts.currentDesktop = desktop;
        facts.gnomeSessionHasCinnamonDialog = introspection == QLatin1String("cinnamon");
        // "cinnamon" sets both flags, as the Cinnamon XML in introspection_data() does; "mate"
        // sets this one alone, and an empty word sets neither.
        facts.gnomeSessionHasRequestShutdown
            = introspection == QLatin1String("cinnamon") || introspection == QLatin1String("mate");
        QCOMPARE(choosePowerRoute(facts), route);
    }

    void introspection_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("cinnamon");
        QTest::addColumn<bool>("requestShutdown");

        // Leaves the node element open: each row that uses it adds its own interfaces and the
        // closing tag. The interface in it is one the reader has to pass over.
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
        // The method counts only inside org.gnome.SessionManager. A plain text search for
        // "RequestShutdown" would wrongly give true here.
        QTest::newRow("RequestShutdown of another interface does not count") << head
                + QStringLiteral(
                    "<interface name=\"org.example.Other\"><method name=\"RequestShutdown\"/></interface></node>")
                                                                             << false << false;
        // The text ends in the middle of a tag. Both flags must come out false, the same as for
        // GNOME, which in route() leads to the Gnome route.
        QTest::newRow("broken XML reads as plain GNOME") << QStringLiteral("<node><interface name=") << false << false;
    }

    void introspection()
    {
        QFETCH(QString, xml);
        QFETCH(bool, cinnamon);
        QFETCH(bool, requestShutdown);
        // A fresh object for each row, so no flag can carry over from the XML read before.
        SessionFacts facts;
        readGnomeSessionIntrospection(xml, facts);
        QCOMPARE(facts.gnomeSessionHasCinnamonDialog, cinnamon);
        QCOMPARE(facts.gnomeSessionHasRequestShutdown, requestShutdown);
    }

    void blockers_data()
    {
        // clang-format off
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<uint>("pid");
        // A lock whose pid equals this one is held by the session manager and is passed over.
        QTest::addColumn<uint>("managerPid"); // 0: unknown
        QTest::addColumn<bool>("blocks");

        QTest::newRow("a block lock on shutdown blocks") << "shutdown" << "block" << 4242u << 0u << true;
        QTest::newRow("shutdown among other locks blocks") << "sleep:shutdown:idle" << "block" << 4242u << 0u << true;
        // The mode must match as a whole: a test for the prefix "block" would let "block-weak"
        // through as a blocker.
        QTest::newRow("block-weak does not") << "shutdown" << "block-weak" << 4242u << 0u << false;
        QTest::newRow("delay does not") << "shutdown" << "delay" << 4242u << 0u << false;
        QTest::newRow("a lock on sleep only does not") << "sleep:idle" << "block" << 4242u << 0u << false;
        QTest::newRow("a look-alike word does not") << "shutdown-ish" << "block" << 4242u << 0u << false;
        // 100 is the pid that blockers() passes as our own.
        QTest::newRow("our own lock does not") << "shutdown" << "block" << 100u << 0u << false;
        QTest::newRow("the session manager's own lock does not") << "sleep:shutdown" << "block" << 4242u << 4242u << false;
        QTest::newRow("another process's lock still does") << "sleep:shutdown" << "block" << 4242u << 77u << true;
        // Both pids are 0, so comparing them alone would take the lock for the session manager's
        // and drop it. Zero means unknown and must not match, so the lock still blocks.
        QTest::newRow("an unknown session manager excuses no lock") << "shutdown" << "block" << 0u << 0u << true;
        // clang-format on
    }

    void blockers()
    {
        QFETCH(QString, what);
        QFETCH(QString, mode);
        QFETCH(uint, pid);
        QFETCH(uint, managerPid);
        QFETCH(bool, blocks);
        // The first four fields are all strings, so the compiler won't notice two of them swapped:
        // what is locked, who holds it, why, and the mode. The user id and the pid follow.
        const LogindInhibitor lock { what, QStringLiteral("Editor"), QStringLiteral("Unsaved"), mode, 1000, pid };
        QCOMPARE(shutdownBlockers({ lock }, 100, managerPid).size(), blocks ? 1 : 0);
    }

    // Other programs' words reach the notification as bounded text, escaped
    // for its markup.
    void foreignWords_data()
    {
        // names and reasons run in parallel: foreignWords() takes both at the same index, so a row
        // must give them the same length.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<int>("unnamed");
        QTest::addColumn<QString>("programs"); // as the body shows them

        QTest::newRow("markup and quotes show as text")
            << QStringList { QStringLiteral("<b>Editor</b><img src=\"file:///etc/passwd\">") }
            << QStringList { QStringLiteral("Tom & 'Jerry'") } << 0
            << QStringLiteral("&lt;b&gt;Editor&lt;/b&gt;&lt;img src=&quot;file:///etc/passwd&quot;&gt; "
                              "(«Tom &amp; &#39;Jerry&#39;»)");
        // The expected text shows a space left where control characters stood inside a word or
        // sentence. A run such as \r\n leaves one space, and the escape at the end of the name
        // leaves none.
        QTest::newRow("control characters are dropped") << QStringList { QStringLiteral("Ed\aitor\x1b") }
                                                        << QStringList { QStringLiteral("one\r\ntwo\tthree\u2028four") }
                                                        << 0 << QStringLiteral("Ed itor («one two three four»)");
        // The limit includes the ellipsis: 79 letters and the sign make 80. The empty reason adds
        // no brackets.
        QTest::newRow("a huge name is cut to 80 characters")
            << QStringList { QString(4'000'000, u'n') } << QStringList { QString() } << 0
            << QString(79, u'n') + QChar(u'\u2026');
        // The emoji takes two UTF-16 units, at positions 79 and 80. Keeping 79 units would leave
        // half of it, so the cut falls back to 78 letters and the ellipsis.
        QTest::newRow("the cut does not split a character")
            << QStringList { QString(78, u'a') + QStringLiteral("\U0001F600bbb") } << QStringList { QString() } << 0
            << QString(78, u'a') + QChar(u'\u2026');
        // Nine entries hold seven different names. A to E are shown, which leaves F and G for the
        // count of 2; the repeated A and B are not counted again.
        QTest::newRow("five named, the others counted, each once")
            << QStringLiteral("A B A C D E F G B").split(QLatin1Char(' ')) << QStringList(9, QString()) << 0
            << QStringLiteral("A, B, C, D, E и ещё 2");
        QTest::newRow("the same name with another reason is another entry")
            << QStringList { QStringLiteral("A"), QStringLiteral("A") }
            << QStringList { QStringLiteral("x"), QStringLiteral("y") } << 0 << QStringLiteral("A («x»), A («y»)");
        // The count passed in is added to the list's tail even when all the names given fit.
        QTest::newRow("inhibitors not asked are counted")
            << QStringList { QStringLiteral("A") } << QStringList { QString() } << 3 << QStringLiteral("A и ещё 3");
        QTest::newRow("a name of only control characters is no name")
            << QStringList { QStringLiteral("\x1b\x07") } << QStringList { QString() } << 0
            << QStringLiteral("без имени");
    }

    void foreignWords()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, reasons);
        QFETCH(int, unnamed);
        QFETCH(QString, programs);

        QList<SessionInhibitor> session;
        QList<LogindInhibitor> locks;
        // The same words go into both kinds of inhibitor, so the session's list and logind's list
        // are held to the same bounding, escaping and counting.
        for (qsizetype i = 0; i < names.size(); ++i) {
            session << SessionInhibitor { names.at(i), reasons.at(i) };
            locks << LogindInhibitor { QStringLiteral("shutdown"), names.at(i), reasons.at(i), QStringLiteral("block"),
                1000, 4242 };
        }
        const QString off = QStringLiteral("Не удалось выключить компьютер: ");
        QCOMPARE(RefusalTexts::body(Action::PowerOff, RefusalTexts::heldUpBy(session, unnamed)),
            off + QStringLiteral("открытые программы не дают завершить сеанс: ") + programs
                + QStringLiteral("; ничего не закрыто."));
        // blockedBy() takes no count of unnamed programs, so a row that expects one in its text
        // can't apply to logind's locks.
        if (unnamed == 0) {
            QCOMPARE(RefusalTexts::body(Action::PowerOff, RefusalTexts::blockedBy(locks)),
                off + QStringLiteral("другие программы не дают это сделать: ") + programs
                    + QStringLiteral("; ничего не закрыто."));
        }
    }

    // Errors that say no answer came are explained in Russian; other services'
    // messages are bounded like any other program's words.
    void checkErrors_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("explained");

        // The long English text must not show up in the result: for these error names the
        // explanation replaces the message.
        const QString libdbus = QStringLiteral("Did not receive a reply. Possible causes include: the remote "
                                               "application did not send a reply, the message bus security policy "
                                               "blocked the reply, the reply timeout expired, or the network "
                                               "connection was broken.");
        QTest::newRow("NoReply") << "org.freedesktop.DBus.Error.NoReply" << libdbus << QStringLiteral("служба не ответила");
        QTest::newRow("Timeout") << "org.freedesktop.DBus.Error.Timeout" << libdbus << QStringLiteral("служба не ответила вовремя");
        QTest::newRow("TimedOut") << "org.freedesktop.DBus.Error.TimedOut" << QStringLiteral("Timed out") << QStringLiteral("служба не ответила вовремя");
        QTest::newRow("Disconnected") << "org.freedesktop.DBus.Error.Disconnected"
                                      << QStringLiteral("Not connected to D-Bus server")
                                      << QStringLiteral("связь с шиной D-Bus прервалась");
        QTest::newRow("a reply of the wrong shape") << dbusUnexpectedReplyError() << QString() << QStringLiteral("служба ответила не так, как положено");
        // The limit applies before escaping: "<i>no</i>" and the space made from the newline are
        // 10 characters, and 69 letters and the ellipsis bring them to 80. The escaped text is
        // longer, and no entity is cut in half.
        QTest::newRow("an unknown error's message, bounded")
            << "org.example.Error" << QStringLiteral("<i>no</i>\n") + QString(500, u'x')
            << QStringLiteral("&lt;i&gt;no&lt;/i&gt; ") + QString(69, u'x') + QChar(u'\u2026');
        QTest::newRow("an unknown error without a message: its name") << "org.example.Error" << QString() << QStringLiteral("org.example.Error");
        // clang-format on
    }

    void checkErrors()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, explained);
        QCOMPARE(RefusalTexts::body(Action::Reboot, RefusalTexts::checkFailed(name, message)),
            QStringLiteral("Не удалось перезагрузить компьютер: не удалось проверить, разрешено ли это (") + explained
                + QStringLiteral("); ничего не закрыто."));
    }

    // Every adapter reads answers through these three, so they must agree:
    // anything but a reply is a failure, and only the lack of an answer is no
    // reply (never a refusal).
    void replyKinds_data()
    {
        // clang-format off
        QTest::addColumn<QDBusMessage>("reply");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("noReply");
        QTest::addColumn<bool>("serviceMissing");

        // The message text is the same for each error made here, so only the error name can tell
        // those rows apart.
        const auto error
            = [](const char *name) { return QDBusMessage::createError(QLatin1String(name), QStringLiteral("words")); };
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.example.Service"),
            QStringLiteral("/"), QStringLiteral("org.example.I"), QStringLiteral("M"));
        QTest::newRow("a reply") << call.createReply(QVariantList { true }) << false << false << false;
        QTest::newRow("an empty reply") << call.createReply() << false << false << false;
        // A default-built message has the invalid type and stands for silence, so it counts as
        // both an error and no reply.
        QTest::newRow("no message at all") << QDBusMessage() << true << true << false;
        QTest::newRow("NoReply") << error("org.freedesktop.DBus.Error.NoReply") << true << true << false;
        QTest::newRow("Timeout") << error("org.freedesktop.DBus.Error.Timeout") << true << true << false;
        QTest::newRow("TimedOut") << error("org.freedesktop.DBus.Error.TimedOut") << true << true << false;
        QTest::newRow("Disconnected") << error("org.freedesktop.DBus.Error.Disconnected") << true << true << false;
        // Here an answer did come, saying that nobody owns the name, so it must not count as no
        // reply. No row sets both of the last two columns.
        QTest::newRow("ServiceUnknown") << error("org.freedesktop.DBus.Error.ServiceUnknown") << true << false << true;
        QTest::newRow("NameHasNoOwner") << error("org.freedesktop.DBus.Error.NameHasNoOwner") << true << false << true;
        QTest::newRow("a refusal") << error("org.freedesktop.DBus.Error.AccessDenied") << true << false << false;
        // The service did answer, only not in a usable form, so this is an error but neither
        // silence nor a missing service.
        QTest::newRow("a reply of the wrong shape") << QDBusMessage::createError(dbusUnexpectedReplyError(), QString()) << true << false << false;
        // A signal or a call is no answer either, whatever its name.
        QTest::newRow("a call") << call << true << false << false;
        // clang-format on
    }

    void replyKinds()
    {
        QFETCH(QDBusMessage, reply);
        QFETCH(bool, error);
        QFETCH(bool, noReply);
        QFETCH(bool, serviceMissing);
        // QCOMPARE leaves the function at the first mismatch, so a failure here hides the results
        // of the two checks below for that row.
        QCOMPARE(dbusIsError(reply), error);
        QCOMPARE(dbusIsNoReply(reply), noReply);
        QCOMPARE(dbusIsServiceMissing(reply), serviceMissing);
    }
};

// Creates no application object, so a test added here can't rely on an event loop. The moc include
// below is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestPowerRoute)
#include "tst_power_route.moc"
