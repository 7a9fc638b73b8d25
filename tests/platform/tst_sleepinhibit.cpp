/*
 * Drives a DesktopSleepInhibitor through hold, release and destruction, and judges it only by what
 * the services saw: the calls they recorded and the inhibitors they still report. Both bus daemons
 * and the logind mock live for the whole run, while the session services are started by each test
 * and stopped after it, so a row decides which services exist. The inhibitor talks over
 * connections of its own, and the checks go over two observer connections opened at the start.
 * Recorded calls are flattened to plain strings, so an expectation is a list of lines compared in
 * order. Services must own their bus names before an inhibitor is made, since a service that is
 * still starting looks the same as a missing one.
 */
#include "platform/sleepinhibit_linux.h"
#include "privatebus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// The automatic sleep held off through each desktop's service, against
// python3-dbusmock (logind, and the local templates in tests/support/dbus) on a
// private session bus and a private system bus started here.

using namespace Qt::StringLiterals;

namespace {

const QString logindName = u"org.freedesktop.login1"_s;
const QString logindPath = u"/org/freedesktop/login1"_s;
const QString logindManager = u"org.freedesktop.login1.Manager"_s;
const QString mockInterface = u"org.freedesktop.DBus.Mock"_s;
// The directory comes from the build as a macro; startMock appends "/", the template name and
// ".py" to it.
const QString templates = QStringLiteral(NK_DBUS_TEMPLATES);
const QString python = u"/usr/bin/python3"_s;
// Non-ASCII on purpose of the checks: the text goes in as UTF-8 through toStdString() and has to
// come back unchanged in the recorded calls and in logind's lock.
const QString reason = u"Идёт отсчёт до выключения"_s;

// Ties a mock template to the bus name, object path and interface it is reached by. The file name
// doubles as the label in front of each line from sessionCalls().
struct Service
{
    QString file; // the template in tests/support/dbus
    QString busName;
    QString path;
    QString interface;
};

// The order matters: sessionCalls() walks this list, so its lines are grouped by service in this
// order and not by time. The expected lists in the tests are written to match.
const QList<Service> &services()
{
    static const QList<Service> list {
        { u"inhibit_portal"_s, u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
            u"org.freedesktop.portal.Inhibit"_s },
        { u"power_management"_s, u"org.freedesktop.PowerManagement"_s, u"/org/freedesktop/PowerManagement/Inhibit"_s,
            u"org.freedesktop.PowerManagement.Inhibit"_s },
        { u"gnome_session_inhibitor"_s, u"org.gnome.SessionManager"_s, u"/org/gnome/SessionManager"_s,
            u"org.gnome.SessionManager"_s },
    };
    return list;
}

// An unknown name gives a Service with empty strings; startMock checks busName to catch a misspelt
// template.
Service serviceNamed(const QString &file)
{
    for (const Service &s : services()) {
        if (s.file == file)
            return s;
    }
    return {};
}

// Turns one recorded argument into text. A map with string keys and variant values becomes
// "{key=value,...}", so a single entry "reason" with value X gives "{reason=X}"; a plain number 4
// gives "4".
QString render(const QVariant &value)
{
    // QtDBus leaves a container inside a variant as a QDBusArgument still to be read, and
    // toString() on that would give an empty string. Simple values skip this branch.
    if (value.canConvert<QDBusArgument>()) {
        const auto arg = value.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::MapType) {
            QStringList items;
            arg.beginMap();
            while (!arg.atEnd()) {
                QString key;
                QDBusVariant item;
                // The begin and end calls must pair up around each key and value, or the reading
                // position no longer matches the data.
                arg.beginMapEntry();
                arg >> key >> item;
                arg.endMapEntry();
                items << key + u"="_s + item.variant().toString();
            }
            arg.endMap();
            return u"{"_s + items.join(u',') + u"}"_s;
        }
    }
    return value.toString();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each test function, so a
// row starts with no session mocks and an empty logind call log. The buses, the logind mock and
// the observers are shared by all rows.
class TestSleepInhibit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_systemBus;
    QProcess m_sessionBus;
    QProcess m_logind;
    QString m_systemAddress;
    QString m_sessionAddress;
    // Held by pointer because a QProcess can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<QProcess>> m_mocks;
    // Numbers the inhibitors. It must keep growing: connectToBus() with a name already in use
    // hands back the old connection instead of opening a new one.
    int m_connections = 0;

    // Looks up the connection that initTestCase opened under this name; it opens nothing itself,
    // so before that the result is a disconnected one.
    QDBusConnection systemObserver() const { return QDBusConnection(u"nk-system-observer"_s); }
    QDBusConnection sessionObserver() const { return QDBusConnection(u"nk-session-observer"_s); }

    // Blocks for at most 10 seconds without running the event loop, so a check made inside a
    // `then` callback cannot let the inhibitor's own events in halfway. Auto-start is off, so
    // asking a service that is not running gives an error reply and does not try to launch it.
    QDBusMessage callOn(const QDBusConnection &bus, const QString &name, const QString &path, const QString &interface,
        const QString &method, const QVariantList &args = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(name, path, interface, method);
        call.setArguments(args);
        call.setAutoStartService(false);
        return bus.call(call, QDBus::Block, 10000);
    }

    // "Method arg arg" for each call the mock at name/path recorded, leaving out
    // the questions this test asks itself.
    QStringList callsOf(const QDBusConnection &bus, const QString &name, const QString &path) const
    {
        // A service that is not running answers with an error, which counts as no calls. That lets
        // sessionCalls() ask all services whichever of them a row started.
        const QDBusMessage reply = callOn(bus, name, path, mockInterface, u"GetCalls"_s);
        QStringList result;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return result;
        // The reply is an array of structures: a timestamp, the method name and an array of
        // variants with the arguments.
        const auto array = reply.arguments().at(0).value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            quint64 time = 0;
            QString method;
            QStringList parts;
            array.beginStructure();
            array >> time >> method;
            // Only remembered here and applied after the structure is read to its end; skipping
            // earlier would leave the reader in the middle of an entry.
            const bool ours = method == QLatin1String("ListInhibitors") || method == QLatin1String("IsInhibited");
            parts << method;
            array.beginArray();
            while (!array.atEnd()) {
                QDBusVariant value;
                array >> value;
                parts << render(value.variant());
            }
            array.endArray();
            array.endStructure();
            // An empty argument still takes its place in the join: "Inhibit", "", "4" and
            // "{reason=X}" become "Inhibit  4 {reason=X}" with two spaces, as the portal
            // expectations are written.
            if (!ours)
                result << parts.join(u' ');
        }
        array.endArray();
        return result;
    }

    // Every call on the session services that run, "file: Method args", and
    // the portal's Close on its first request object.
    QStringList sessionCalls() const
    {
        QStringList result;
        for (const Service &s : services()) {
            for (const QString &call : callsOf(sessionObserver(), s.busName, s.path))
                result << s.file + u": "_s + call;
        }
        // Asked last, so "request: Close" always ends the list. While no such object exists the
        // call fails and adds nothing.
        const QString request = u"/org/freedesktop/portal/desktop/request/1_0/nk1"_s;
        for (const QString &call : callsOf(sessionObserver(), serviceNamed(u"inhibit_portal"_s).busName, request))
            result << u"request: "_s + call;
        return result;
    }

    // Whether any service on the session bus still holds an inhibitor of ours.
    bool sessionInhibited() const
    {
        for (const Service &s : services()) {
            // Only gnome-session's IsInhibited takes an argument here. It is the same 4 that ends
            // its expected Inhibit call, and it has to be unsigned to go out as the D-Bus type the
            // method takes.
            QVariantList args;
            if (s.file == QLatin1String("gnome_session_inhibitor"))
                args << 4u;
            const QDBusMessage reply
                = callOn(sessionObserver(), s.busName, s.path, s.interface, u"IsInhibited"_s, args);
            // An error reply counts as not inhibited, so services that are not running do not
            // matter; value(0) also copes with a reply without arguments.
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
                return true;
        }
        return false;
    }

    // logind's locks, "what who why mode".
    QStringList logindLocks() const
    {
        const QDBusMessage reply = callOn(systemObserver(), logindName, logindPath, logindManager, u"ListInhibitors"_s);
        QStringList result;
        // A failure becomes a list with one line and not an empty one. Otherwise a logind that
        // stopped answering would pass for one whose locks are all gone.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return { u"no answer: "_s + reply.errorMessage() };
        const auto array = reply.arguments().at(0).value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString what, who, why, mode;
            // Not used in the result, but they belong to the structure and must be read to match
            // its layout.
            uint uid = 0, pid = 0;
            array.beginStructure();
            array >> what >> who >> why >> mode >> uid >> pid;
            array.endStructure();
            result << QStringList { what, who, why, mode }.join(u' ');
        }
        array.endArray();
        return result;
    }

    // "template" or "template {json parameters}"
    void startMock(const QString &entry)
    {
        // Splits at the first space only: in `inhibit_portal {"wrong_shape": true}` the first
        // section is the template and the rest, inner spaces included, is the JSON for -p. An
        // entry without a space leaves the parameters empty.
        const QString file = entry.section(u' ', 0, 0);
        const QString parameters = entry.section(u' ', 1);
        const Service s = serviceNamed(file);
        QVERIFY2(!s.busName.isEmpty(), qPrintable(entry));
        auto mock = std::make_unique<QProcess>();
        // The mock finds its bus through these variables, so they must be set before start().
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_sessionAddress);
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, m_systemAddress);
        mock->setProcessEnvironment(env);
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->setStandardOutputFile(QProcess::nullDevice());
        QStringList args { u"-m"_s, u"dbusmock"_s, u"--session"_s, u"-t"_s, templates + u'/' + file + u".py"_s };
        if (!parameters.isEmpty())
            args << u"-p"_s << parameters;
        mock->start(python, args);
        QVERIFY(mock->waitForStarted());
        // Stored before the wait below, because a failed QTRY returns from this function at once
        // and cleanup() must still find the process to stop it.
        m_mocks.push_back(std::move(mock));
        // Owning the name is the sign that the mock is ready; a started process alone may still be
        // loading Python.
        QTRY_VERIFY_WITH_TIMEOUT(sessionObserver().interface()->isServiceRegistered(s.busName), 20000);
    }

    // An inhibitor on this test's buses, each opened by its own name; an empty
    // address stands for a bus that cannot be reached.
    std::unique_ptr<DesktopSleepInhibitor> makeInhibitor(QString session, QString system)
    {
        // The number ends up in both connection names, such as nk-session-3 and nk-system-3, which
        // is how answersDelivered() finds them again.
        const int n = ++m_connections;
        if (session.isEmpty())
            session = u"unix:path=/nonexistent/nk-session"_s;
        if (system.isEmpty())
            system = u"unix:path=/nonexistent/nk-system"_s;
        SleepInhibitBuses buses;
        // The address and number are captured by value, so these functions can still be called
        // after makeInhibitor has returned.
        buses.session = [session, n] { return QDBusConnection::connectToBus(session, u"nk-session-%1"_s.arg(n)); };
        buses.system = [system, n] { return QDBusConnection::connectToBus(system, u"nk-system-%1"_s.arg(n)); };
        return std::make_unique<DesktopSleepInhibitor>(buses);
    }

    // Every answer that reached the inhibitor's connections (number n) before
    // now is handed to it: a round trip on each, then the events they posted.
    void answersDelivered(int n) const
    {
        // The daemon's reply to GetId comes down the same ordered connection as the earlier
        // answers, so once it is here they have been read as well. They are then only queued, and
        // processEvents() hands them over.
        for (const QString &name : { u"nk-session-%1"_s.arg(n), u"nk-system-%1"_s.arg(n) })
            callOn(QDBusConnection(name), u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                u"org.freedesktop.DBus"_s, u"GetId"_s);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // The order counts: buses first, then the environment that names them, then the logind mock
    // that reads it, then the observers that watch for its name.
    void initTestCase()
    {
        // Whatever the environment held, only the buses started below may be used.
        qunsetenv("DBUS_STARTER_ADDRESS");
        qunsetenv("DBUS_STARTER_BUS_TYPE");
        QVERIFY(m_dir.isValid());
        const QString serviceDir = m_dir.filePath(u"services"_s); // empty: nothing is activatable
        QVERIFY(QDir().mkpath(serviceDir));
        const QString systemConfig = writePrivateBusConfig(m_dir.filePath(u"system.conf"_s), u"system"_s);
        const QString sessionConfig
            = writePrivateBusConfig(m_dir.filePath(u"session.conf"_s), u"session"_s, serviceDir);
        QVERIFY(!systemConfig.isEmpty() && !sessionConfig.isEmpty());
        m_systemAddress = startPrivateBus(m_systemBus, systemConfig);
        // A missing dbus-daemon skips the whole test; one that starts but gives no address is a
        // failure.
        if (m_systemAddress.isEmpty() && m_systemBus.error() == QProcess::FailedToStart)
            QSKIP("dbus-daemon is not installed");
        QVERIFY2(!m_systemAddress.isEmpty(), "the private system bus did not start");
        m_sessionAddress = startPrivateBus(m_sessionBus, sessionConfig);
        QVERIFY2(!m_sessionAddress.isEmpty(), "the private session bus did not start");
        // Must come before systemEnvironment() below, which copies the variables as they are at
        // that moment; the logind mock gets its bus address from that copy.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemAddress.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionAddress.toUtf8());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_logind.setProcessEnvironment(env);
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_logind.setStandardOutputFile(QProcess::nullDevice());
        m_logind.start(python, { u"-m"_s, u"dbusmock"_s, u"--system"_s, u"--template"_s, u"logind"_s });
        QVERIFY(m_logind.waitForStarted());
        QVERIFY(QDBusConnection::connectToBus(m_systemAddress, u"nk-system-observer"_s).isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_sessionAddress, u"nk-session-observer"_s).isConnected());
        // No test starts logind itself, so its name has to be on the bus before the first init()
        // calls it.
        QTRY_VERIFY_WITH_TIMEOUT(systemObserver().interface()->isServiceRegistered(logindName), 20000);
    }

    void cleanupTestCase()
    {
        // Undoes initTestCase in reverse, so the clients are gone before the daemons they are
        // connected to.
        QDBusConnection::disconnectFromBus(u"nk-system-observer"_s);
        QDBusConnection::disconnectFromBus(u"nk-session-observer"_s);
        stopProcess(m_logind);
        stopProcess(m_sessionBus);
        stopProcess(m_systemBus);
    }

    void init()
    {
        // Checks that the system bus in the environment is still the private one. The logind mock
        // outlives the rows, so its log is cleared here; the session mocks start fresh and need no
        // clearing.
        QVERIFY(!m_systemAddress.isEmpty() && qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS") == m_systemAddress);
        QCOMPARE(callOn(systemObserver(), logindName, logindPath, mockInterface, u"ClearCalls"_s).type(),
            QDBusMessage::ReplyMessage);
    }

    void cleanup()
    {
        for (auto &mock : m_mocks)
            stopProcess(*mock);
        m_mocks.clear();
        // Waits until the daemon has dropped the names too. A row that expects a service to be
        // missing would otherwise find the previous row's one.
        for (const Service &s : services())
            QTRY_VERIFY_WITH_TIMEOUT(!sessionObserver().interface()->isServiceRegistered(s.busName), 10000);
    }

    // One hold takes exactly one inhibitor on the session bus, the first of
    // portal, PowerManagement, gnome-session that takes it, and logind's idle
    // lock; the release lets go of both, and its `then` comes only once the
    // session's inhibitor is gone.
    void holdsOneInhibitorAndTheIdleLock_data()
    {
        QTest::addColumn<QStringList>("mocks");
        QTest::addColumn<QStringList>("held"); // the calls after the hold
        QTest::addColumn<QStringList>("released"); // the calls added by the release

        const QString portal = u"inhibit_portal"_s;
        const QString pm = u"power_management"_s;
        const QString gnome = u"gnome_session_inhibitor"_s;
        // The leading space is what startMock splits on, so this can be appended directly to a
        // template name.
        const QString refused = u" {\"refuse\": \"org.freedesktop.DBus.Error.AccessDenied\"}"_s;
        // The two spaces surround an empty first argument.
        const QString portalHold = u"inhibit_portal: Inhibit  4 {reason="_s + reason + u"}"_s;
        const QString pmHold = u"power_management: Inhibit Ноктавель "_s + reason;
        const QString gnomeHold = u"gnome_session_inhibitor: Inhibit noktavel 0 "_s + reason + u" 4"_s;

        QTest::newRow("the portal, when it runs, and nobody else")
            << QStringList { portal, pm, gnome } << QStringList { portalHold } << QStringList { u"request: Close"_s };
        QTest::newRow("PowerManagement without the portal") << QStringList { pm, gnome } << QStringList { pmHold }
                                                            << QStringList { u"power_management: UnInhibit 1001"_s };
        // A refused call is recorded all the same, so the portal's line stays in `held` although
        // the inhibitor comes from PowerManagement.
        QTest::newRow("PowerManagement when the portal refuses")
            << QStringList { portal + refused, pm, gnome }
            << QStringList { u"inhibit_portal: Inhibit  4 {reason="_s + reason + u"}"_s, pmHold }
            << QStringList { u"power_management: UnInhibit 1001"_s };
        // Any program may own the portal's name.
        QTest::newRow("PowerManagement when the portal answers with the wrong shape")
            << QStringList { portal + u" {\"wrong_shape\": true}"_s, pm, gnome }
            << QStringList { u"inhibit_portal: Inhibit  4 {reason="_s + reason + u"}"_s, pmHold }
            << QStringList { u"power_management: UnInhibit 1001"_s };
        QTest::newRow("gnome-session without either") << QStringList { gnome } << QStringList { gnomeHold }
                                                      << QStringList { u"gnome_session_inhibitor: Uninhibit 2001"_s };
        QTest::newRow("gnome-session when PowerManagement refuses")
            << QStringList { pm + refused, gnome }
            << QStringList { u"power_management: Inhibit Ноктавель "_s + reason, gnomeHold }
            << QStringList { u"gnome_session_inhibitor: Uninhibit 2001"_s };
        QTest::newRow("a gnome-session slow to release: the release still comes first")
            << QStringList { gnome + u" {\"release_delay\": 1.5}"_s } << QStringList { gnomeHold }
            << QStringList { u"gnome_session_inhibitor: Uninhibit 2001"_s };
        // An empty `released` also tells the test that no session service should report an
        // inhibitor during the hold.
        QTest::newRow("nothing on the session bus takes it: logind's lock alone")
            << QStringList { pm + refused } << QStringList { u"power_management: Inhibit Ноктавель "_s + reason }
            << QStringList {};
        QTest::newRow("nothing on the session bus at all") << QStringList {} << QStringList {} << QStringList {};
    }

    void holdsOneInhibitorAndTheIdleLock()
    {
        QFETCH(QStringList, mocks);
        QFETCH(QStringList, held);
        QFETCH(QStringList, released);
        for (const QString &mock : mocks)
            startMock(mock);

        // Made only now that the row's mocks own their names, so the choice of service depends on
        // the row and not on startup timing.
        auto inhibitor = makeInhibitor(m_sessionAddress, m_systemAddress);
        inhibitor->hold(reason.toStdString());
        const QStringList idleLock { u"idle Ноктавель "_s + reason + u" block"_s };
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), idleLock, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sessionCalls(), held, 10000);
        // A row that expects a releasing call is one where some service took the inhibitor, so the
        // two must agree.
        QCOMPARE(sessionInhibited(), !released.isEmpty());
        // The exact list holds although logindLocks() was polled above, because callsOf() drops
        // ListInhibitors.
        QCOMPARE(callsOf(systemObserver(), logindName, logindPath),
            QStringList { u"Inhibit idle Ноктавель "_s + reason + u" block"_s });
        // Nothing more is asked while it is held.
        QTest::qWait(300);
        QCOMPARE(sessionCalls(), held);

        int thens = 0;
        QStringList callsAtThen;
        bool inhibitedAtThen = true;
        // The state is recorded inside the callback, since looking afterwards could not tell a
        // `then` that came too early from one that came on time.
        inhibitor->release([&] {
            ++thens;
            callsAtThen = sessionCalls();
            inhibitedAtThen = sessionInhibited();
        });
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        // Appending works although sessionCalls() groups by service: the releasing call goes to
        // the last service asked or to the request object, and both sort after the lines in
        // `held`.
        QCOMPARE(callsAtThen, held + released);
        QVERIFY(!inhibitedAtThen);
        // Waited for separately, since `then` promises only that the session's inhibitor is gone.
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), QStringList(), 10000);
        // Leaves time for a second `then` or a stray call to show up before the final checks.
        QTest::qWait(300);
        QCOMPARE(thens, 1);
        QCOMPARE(sessionCalls(), held + released);
    }

    // A countdown that ends at once: the release comes before any answer to the
    // hold. What the answers bring is let go as it comes, and `then` waits for it.
    void releaseBeforeTheHoldIsAnswered_data()
    {
        QTest::addColumn<QString>("mock");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("the portal's inhibitor comes and goes")
            << u"inhibit_portal"_s
            << QStringList { u"inhibit_portal: Inhibit  4 {reason="_s + reason + u"}"_s, u"request: Close"_s };
        // The missing portal answers first; the next service is not asked.
        QTest::newRow("the chain stops at the release") << u"power_management"_s << QStringList {};
    }

    void releaseBeforeTheHoldIsAnswered()
    {
        QFETCH(QString, mock);
        QFETCH(QStringList, calls);
        startMock(mock);
        auto inhibitor = makeInhibitor(m_sessionAddress, m_systemAddress);
        int thens = 0;
        bool inhibitedAtThen = true;
        inhibitor->hold(reason.toStdString());
        inhibitor->release([&] {
            ++thens;
            inhibitedAtThen = sessionInhibited();
        });
        // No events have run since hold(), so its answer cannot have been handled yet; a count of
        // 1 here would mean `then` was called straight from release().
        QCOMPARE(thens, 0);
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        QVERIFY(!inhibitedAtThen);
        QCOMPARE(sessionCalls(), calls);
        // First waits until logind has seen the Inhibit call. The list of locks is also empty
        // before that call arrives, so checking it alone could pass too early.
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(systemObserver(), logindName, logindPath).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), QStringList(), 10000);
    }

    // Without buses, nothing is held and nothing fails; a release's `then`
    // still comes, once.
    void unreachableBusesAreSilent()
    {
        // Empty addresses make makeInhibitor use socket paths that do not exist, so both
        // connections fail to open.
        auto inhibitor = makeInhibitor({}, {});
        inhibitor->hold(reason.toStdString());
        int thens = 0;
        inhibitor->release([&] { ++thens; });
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        QTest::qWait(200);
        QCOMPARE(thens, 1);
    }

    // At exit the inhibitor lets go of what it holds, though no event loop
    // runs after it to carry answers.
    void exitLetsGo_data()
    {
        QTest::addColumn<bool>("releasedFirst");
        QTest::newRow("destroyed while holding") << false;
        QTest::newRow("released without waiting, destroyed at once") << true;
    }

    void exitLetsGo()
    {
        QFETCH(bool, releasedFirst);
        startMock(u"power_management"_s);
        auto inhibitor = makeInhibitor(m_sessionAddress, m_systemAddress);
        inhibitor->hold(reason.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(sessionInhibited(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 1, 10000);
        // The mocks took them; now the answers reach the inhibitor too.
        answersDelivered(m_connections);
        // An empty `then` is passed, and no events run between this and the reset, so the release
        // has no chance to see its answer.
        if (releasedFirst)
            inhibitor->release({});
        inhibitor.reset();
        // The observers and mocks outlive the inhibitor, so they can tell whether its destructor
        // really let go.
        QTRY_VERIFY_WITH_TIMEOUT(!sessionInhibited(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), QStringList(), 10000);
    }
};

// Runs on a QCoreApplication, so the test needs no display. The .moc include is needed because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestSleepInhibit)
#include "tst_sleepinhibit.moc"
