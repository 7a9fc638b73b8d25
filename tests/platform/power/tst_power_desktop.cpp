/*
 * Sends shut-down, restart and sleep requests through DesktopPower to mock D-Bus services, then
 * compares the calls the mocks recorded, the text written to the output file, and the message
 * shown as a notification or a tray balloon. m_buses holds the buses and mocks for the whole run;
 * the session bus is stopped after every row, and setUpLogind() puts the mock logind back to a
 * known state. A row starts its session bus, then its mocks, sets XDG_CURRENT_DESKTOP, builds a
 * DesktopPower with makePower() and sends one request. The request returns at once and its answers
 * arrive through the event loop, so results are polled first and, in most tests, compared again
 * after a wait that would expose a late second call.
 */
#include "dbusfixture.h"
#include "platform/power/power_balloon.h"
#include "platform/power/power_desktop_linux.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <signal.h>
#include <thread>

// Shut-down, restart and sleep through each desktop's session manager, against
// python3-dbusmock on a private session bus and a private system bus started
// here. Nothing in this test can reach the machine's buses.

using namespace Qt::StringLiterals;

namespace {

const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");
// The macro has to be a plain string literal, because QStringLiteral pastes a prefix onto it. It
// names the folder of the local mock templates: templateArgument() appends a slash, the template's
// name and ".py".
const QString templates = QStringLiteral(NK_DBUS_TEMPLATES);
const QString python = QStringLiteral("/usr/bin/python3");

// Bus names and object paths of the local templates.
struct Template
{
    QString file;
    QString busName;
    QString path;
};

const QList<Template> &knownTemplates()
{
    // The file value is the key used by the test rows, startMock() and startSessionBus(). The bus
    // name does double duty: it is the name a mock owns and the base of its .service file and
    // activation marker.
    static const QList<Template> list {
        { QStringLiteral("gnome_session"), QStringLiteral("org.gnome.SessionManager"),
            QStringLiteral("/org/gnome/SessionManager") },
        { QStringLiteral("ksmserver"), QStringLiteral("org.kde.ksmserver"), QStringLiteral("/KSMServer") },
        { QStringLiteral("kde_shutdown"), QStringLiteral("org.kde.Shutdown"), QStringLiteral("/Shutdown") },
        { QStringLiteral("xfce_session"), QStringLiteral("org.xfce.SessionManager"),
            QStringLiteral("/org/xfce/SessionManager") },
        { QStringLiteral("lxqt_session"), QStringLiteral("org.lxqt.session"), QStringLiteral("/LXQtSession") },
        { QStringLiteral("notification_daemon"), notificationsName, QStringLiteral("/org/freedesktop/Notifications") },
    };
    return list;
}

// A linear search by the file value. An unknown name gives a Template of empty strings, and
// startMock() tests busName for that, so a misspelt mock in a row fails there with the entry
// printed.
Template templateNamed(const QString &file)
{
    for (const Template &t : knownTemplates()) {
        if (t.file == file)
            return t;
    }
    return {};
}

// dbusmock's -t option takes either the name of a template it ships or the path of a Python file.
// So notification_daemon is passed bare, while ksmserver becomes the templates folder plus
// "/ksmserver.py".
QString templateArgument(const QString &file)
{
    // The stock notification daemon; the session managers are ours.
    return file == QLatin1String("notification_daemon") ? file
                                                        : templates + QLatin1Char('/') + file + QStringLiteral(".py");
}

// Reads the whole file through the same FILE that DesktopPower writes to. The flush and rewind
// make everything written so far readable from the start, and the method can be called again and
// again, as the QTRY macros do while they wait for output.
QString contents(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, qsizetype(n));
    // Leaves the position at the end, so that text printed after this read lands behind the
    // earlier text. A change of position is also the step C asks for between reading and writing
    // on one stream.
    std::fseek(f, 0, SEEK_END);
    return QString::fromUtf8(bytes);
}

// Ends the test process, and the buses and mocks it started (`children`),
// when the main thread stops coming back to its event loop for a long time: a
// request that spins there would otherwise hang the whole suite instead of
// failing.
class HangGuard
{
public:
    // The timer belongs to the thread that builds the guard, so that thread's event loop is what
    // moves m_beats, every 100 ms. The watcher is started last, when the members it reads are
    // initialised. Its lambda keeps a copy of the process ids, so the caller's list may go away.
    explicit HangGuard(QList<qint64> children)
    {
        // No context object is passed. The lambda points at this guard, but m_beat is a member of
        // it, so the connection ends together with the guard.
        QObject::connect(&m_beat, &QTimer::timeout, [this] { ++m_beats; });
        m_beat.start(100);
        m_thread = std::thread([this, children] { watch(children); });
    }
    // m_done is set under the mutex so that the watcher cannot test it, miss the notification and
    // then sleep out its full 10 s. The lock is released before the join, because the watcher
    // needs it to wake up. The join itself is required: destroying a std::thread that is still
    // joinable ends the program.
    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    // Each round compares the beat count with that of the round before. The first cannot give up,
    // since seen is -1 and the count starts at 0. A healthy loop adds about 100 beats in 10 s, and
    // one is enough to go on. A hang that begins halfway through a round is noticed at the end of
    // the next one, so after 10 to 20 s. Code under a guard must therefore return to the event
    // loop at least once in each round.
    void watch(const QList<qint64> &children)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int seen = -1;
        while (!m_done) {
            const int beats = m_beats;
            if (beats == seen)
                giveUp(children);
            seen = beats;
            m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_done; });
        }
    }

    // Runs on the watcher thread while the main thread is stuck, so it can neither report through
    // QTest nor unwind the test. std::_Exit runs no destructors, which is why the mocks and buses
    // get their SIGTERM here first; otherwise they would outlive the test. The message goes to
    // stderr, which is unbuffered, so it is out before the process ends.
    [[noreturn]] static void giveUp(const QList<qint64> &children)
    {
        std::fputs("FAIL!  : the main thread hangs (no event loop for 10 s)\n", stderr);
        for (const qint64 pid : children)
            ::kill(pid_t(pid), SIGTERM);
        std::_Exit(EXIT_FAILURE);
    }

    QTimer m_beat;
    // Atomic because the timer raises it without taking m_mutex. m_done is a plain bool and is
    // read and written with m_mutex held.
    std::atomic<int> m_beats { 0 };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

// QTest runs the slots in the order they are declared and calls init() and cleanup() around each
// data row, so rows share no balloons and no session bus. m_dir is declared before m_buses and is
// destroyed after it, so the folder the buses were given outlives them.
class TestPowerDesktop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    MockBuses m_buses;
    // Numbers both the data folders and the connection names, and is not reset between rows. Qt
    // keeps connections by name, and connectToBus() with a name in use hands back the existing
    // connection, which could belong to a bus already stopped. Both startSessionBus() and
    // makePower() raise it, so one row may use data-1 together with nk-session-2.
    int m_connections = 0;
    QString m_serviceFolder; // the row's activatable .service files, and their markers
    // Filled by the hook set in initTestCase(), as "title | text". notifications() builds the same
    // form, so one expected string can serve for either channel.
    QStringList m_balloons;

    // Asks the bus daemon whether the name has an owner at this moment. The question does not
    // start the service, which an ordinary call to an activatable name would do.
    bool owned(const QString &name) const { return m_buses.sessionObserver().interface()->isServiceRegistered(name); }

    // Every call on logind and on the session managers, "service: Method args",
    // logind first, then the session managers in the order given.
    QStringList allCalls(const QStringList &services) const
    {
        // The result is grouped by service, not by time. Within one service the order is that of
        // the calls, but the list does not prove that logind was asked before the session manager.
        QStringList result;
        for (const QString &call : m_buses.logindCalls())
            result << QStringLiteral("logind: ") + call;
        // A service that is not running is left out before callsOf() is reached, because a call to
        // an activatable name could start it and create the very marker that shutdownAndRestart()
        // checks for. A mock that failed to come up therefore shows as missing calls.
        for (const QString &file : services) {
            const Template t = templateNamed(file);
            // The notifications are checked on their own.
            if (t.busName == notificationsName || !owned(t.busName))
                continue;
            for (const QString &call : m_buses.callsOf(m_buses.sessionObserver(), t.busName, t.path))
                result << t.busName + QStringLiteral(": ") + call;
        }
        return result;
    }

    // The bodies of the notifications the mock daemon was asked to show, after
    // checking their title.
    QStringList notifications() const
    {
        QStringList bodies;
        // Without a daemon the answer is an empty list and not an error, so rows that run no
        // notification service can be polled in the same way.
        if (!owned(notificationsName))
            return bodies;
        for (const MockCall &call : m_buses.mockCalls(
                 m_buses.sessionObserver(), notificationsName, QStringLiteral("/org/freedesktop/Notifications"))) {
            // Notify takes eight arguments, of which index 3 is the summary and index 4 the body.
            // They are joined with " | ", so a wrong title fails the comparison just as a wrong
            // text does.
            if (call.method == QLatin1String("Notify") && call.args.size() == 8)
                bodies << call.args.at(3).toString() + QStringLiteral(" | ") + call.args.at(4).toString();
        }
        return bodies;
    }

    // A fresh session bus for the row, with .service files making the given
    // templates activatable (and only those).
    void startSessionBus(const QStringList &activatable)
    {
        // A folder of its own for each session bus keeps the activation marker of one row out of
        // the next.
        const QString data = m_dir.filePath(QStringLiteral("data-%1").arg(++m_connections));
        m_serviceFolder = data;
        const QString services = data + QStringLiteral("/dbus-1/services");
        // A failed check in a helper marks the test as failed but returns from the helper alone;
        // the calling test goes on. The same holds for startMock(), addLogindMethod() and
        // setUpLogind().
        QVERIFY(QDir().mkpath(services));
        for (const QString &file : activatable) {
            const Template t = templateNamed(file);
            // The file is closed at the end of each turn of the loop, so it is complete when the
            // daemon starts below. For kde_shutdown the Exec line touches
            // "started-org.kde.Shutdown" in the data folder, which is the path activationMarker()
            // builds, and exec then puts the mock in the shell's place.
            QFile service(services + QLatin1Char('/') + t.busName + QStringLiteral(".service"));
            QVERIFY(service.open(QIODevice::WriteOnly));
            // A marker first, so a test can tell an activation happened even if
            // the mock never comes up.
            service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/sh -c 'touch %2/started-%1; exec %3 -m "
                                         "dbusmock --session -t %4'\n")
                              .arg(t.busName, data, python, templateArgument(file))
                              .toUtf8());
        }
        const QString failed = m_buses.startSessionBus(data, services);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Refers to the folder of the latest startSessionBus() call, so it has to be asked after the
    // row's bus was started.
    QString activationMarker(const QString &busName) const
    {
        return m_serviceFolder + QStringLiteral("/started-") + busName;
    }

    // "template" or "template {json parameters}"
    void startMock(const QString &entry)
    {
        // The entry is cut at its first space only, so the JSON may contain spaces: in 'ksmserver
        // {"legacy": false}' the template is ksmserver and the parameters are '{"legacy": false}'.
        // An entry without a space gives empty parameters.
        const QString file = entry.section(QLatin1Char(' '), 0, 0);
        const Template t = templateNamed(file);
        QVERIFY2(!t.busName.isEmpty(), qPrintable(entry));
        QVERIFY2(m_buses.startTemplate(templateArgument(file), t.busName, entry.section(QLatin1Char(' '), 1)),
            qPrintable(entry));
    }

    // The two signatures are in D-Bus notation, and code is Python run by the mock, which answers
    // with what it assigns to ret. Adding a method that exists replaces it; the "refuse" entries
    // and repliesOfTheWrongShape() depend on that.
    void addLogindMethod(const QString &method, const QString &in, const QString &out, const QString &code)
    {
        const QString failed = m_buses.addLogindMethod(method, in, out, code);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Sets the mock logind up: "flags" (bool, default true: the *WithFlags
    // methods exist), "CanPowerOff" / "CanReboot" (answers), "inhibitors"
    // (lists of what, who, why, mode and, optionally, "manager": the lock is
    // held by the process of managerPid), "refuse" (Method=Error.Name ...).
    void setUpLogind(const QVariantMap &setup, qint64 managerPid = 0)
    {
        // Drops the methods an earlier row added. Without it, a row with "flags" set to false
        // would still find the *WithFlags methods of the row before, and the fallback to the older
        // methods would go untested.
        QCOMPARE(m_buses.logindMock(QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);
        if (setup.value(QStringLiteral("flags"), true).toBool()) {
            for (const QString &m : { QStringLiteral("PowerOff"), QStringLiteral("Reboot"), QStringLiteral("Suspend") })
                addLogindMethod(m + QStringLiteral("WithFlags"), QStringLiteral("t"), QString(), QString());
        }
        // A row that does not name an answer keeps the one the mock gives by itself. A row with
        // CanPowerOff set to "challenge" gets a method whose Python code is "ret = 'challenge'".
        for (const QString &can : { QStringLiteral("CanPowerOff"), QStringLiteral("CanReboot") }) {
            if (setup.contains(can))
                addLogindMethod(
                    can, QString(), QStringLiteral("s"), QStringLiteral("ret = '%1'").arg(setup.value(can).toString()));
        }
        QStringList locks;
        for (const QVariant &lock : setup.value(QStringLiteral("inhibitors")).toList()) {
            const QStringList l = lock.toStringList();
            // value(4) gives an empty string for a list of four, which makes the fifth item
            // optional; at(0) to at(3) need the first four to be there. A lock without "manager"
            // gets a fixed process id that does not depend on the mocks. The check below catches a
            // row that uses "manager" when no managerPid was passed, as that defaults to 0.
            const qint64 pid = l.value(4) == QLatin1String("manager") ? managerPid : 4242;
            QVERIFY(pid > 0);
            // The fields are pasted between Python quotes as they are. A backslash sequence in a
            // row is thus decoded by the mock, which is how control characters get into a lock's
            // text, and a row must not contain a single quote. The four texts go in with one arg()
            // call, so a percent sign in one of them is not taken for the place of another.
            locks << QStringLiteral("('%1', '%2', '%3', '%4', dbus.UInt32(1000), dbus.UInt32(%5))")
                         .arg(l.at(0), l.at(1), l.at(2), l.at(3))
                         .arg(pid);
        }
        // Added even when there are no locks. The explicit signature is needed for that case, as
        // Python's D-Bus binding cannot tell the element type of an empty list.
        addLogindMethod(QStringLiteral("ListInhibitors"), QString(), QStringLiteral("a(ssssuu)"),
            QStringLiteral("ret = dbus.Array([%1], signature='(ssssuu)')").arg(locks.join(QStringLiteral(", "))));
        // Comes after the block for "flags", so a refusal takes the place of the method just
        // added. "PowerOffWithFlags=org.freedesktop.DBus.Error.AccessDenied" splits at the equals
        // sign into the method and the error name. The *WithFlags methods take a 64-bit number,
        // the older ones a bool, and the refusing version must have the same input or the call
        // would fail for another reason.
        for (const QString &refusal : setup.value(QStringLiteral("refuse")).toStringList()) {
            const QString method = refusal.section(QLatin1Char('='), 0, 0);
            const QString error = refusal.section(QLatin1Char('='), 1);
            addLogindMethod(method,
                method.endsWith(QLatin1String("WithFlags")) ? QStringLiteral("t") : QStringLiteral("b"), QString(),
                QStringLiteral("raise dbus.exceptions.DBusException('Access denied', name='%1')").arg(error));
        }
        // Empties the call log last, so that what a test reads afterwards comes from its own
        // request and not from the setup.
        QCOMPARE(m_buses.logindMock(QStringLiteral("ClearCalls")).type(), QDBusMessage::ReplyMessage);
    }

    // A DesktopPower on this row's buses, each opened by its own name.
    std::unique_ptr<DesktopPower> makePower(std::FILE *out, const QString &sessionAddress, const QString &systemAddress)
    {
        // The two functions run when DesktopPower asks for a bus, not here, and they hold copies
        // of the addresses, so they stay valid after this method returns. The number is fixed per
        // DesktopPower: asking twice gives the same named connection, while another DesktopPower
        // gets new ones.
        const int n = ++m_connections;
        PowerBuses buses;
        buses.session = [sessionAddress, n] {
            return QDBusConnection::connectToBus(sessionAddress, QStringLiteral("nk-session-%1").arg(n));
        };
        buses.system = [systemAddress, n] {
            return QDBusConnection::connectToBus(systemAddress, QStringLiteral("nk-system-%1").arg(n));
        };
        return std::make_unique<DesktopPower>(out, buses);
    }

    // Any action other than "powerOff" and "reboot" is sent as a sleep request, so a misspelt
    // action in a row would be tested as sleep.
    static void request(DesktopPower &power, const QString &action)
    {
        if (action == QLatin1String("powerOff"))
            power.powerOff();
        else if (action == QLatin1String("reboot"))
            power.reboot();
        else
            power.suspend();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Whatever the environment held, only the buses started here may be used.
        qunsetenv("XDG_CURRENT_DESKTOP");
        QVERIFY(m_dir.isValid());
        // start() runs before daemonMissing() is asked, so that a machine without the program
        // skips the tests while any other failure to start counts as a failure. A skip here skips
        // all the test functions.
        const QString failed = m_buses.start(m_dir.path());
        if (m_buses.daemonMissing())
            QSKIP("dbus-daemon is not installed");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(m_buses.onPrivateBuses());
        // The hook captures this object, which is why cleanupTestCase() takes it out again before
        // the object is destroyed.
        setPowerBalloon([this](const QString &title, const QString &text) { m_balloons << title + u" | "_s + text; });
    }

    void cleanupTestCase()
    {
        setPowerBalloon({});
        m_buses.stop();
    }

    void init()
    {
        // Repeated for every row, since a failed check in init() keeps QTest from running the test
        // function: no request is sent when the default buses are not the private ones.
        QVERIFY2(m_buses.onPrivateBuses(), "refusing to run: the default buses are not the private ones of this test");
        m_balloons.clear();
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // QTest calls this after a failed row too, so a bus does not leak into the next one. It also
    // runs after tests that started no session bus or stopped it themselves.
    void cleanup() { m_buses.stopSessionBus(); }

    // Must run first: nothing in this process has used a bus yet. The default
    // wiring opens no bus before the first request, and sleep needs no session bus.
    void opensNoBusBeforeTheFirstRequest()
    {
        setUpLogind({});
        // The observer connects before the first count, so it is part of both counts and does not
        // look like a connection opened by DesktopPower.
        const QDBusConnection sessionWatch = QDBusConnection::connectToBus(
            m_buses.defaultSessionAddress(), QStringLiteral("nk-default-session-observer"));
        QVERIFY(sessionWatch.isConnected());
        // The bus lists the unique name of every connection besides the well-known names, so one
        // more open connection raises the count even if it owns no name.
        const auto peers
            = [](const QDBusConnection &bus) { return bus.interface()->registeredServiceNames().value().size(); };
        const int systemBefore = peers(m_buses.systemObserver());
        const int sessionBefore = peers(sessionWatch);
        // Built without a PowerBuses, so this is the default wiring and not the one from
        // makePower(). The pass through the event loop gives anything the constructor queued a
        // chance to run before the counts are compared.
        auto power = std::make_unique<DesktopPower>(stdout);
        QCoreApplication::processEvents();
        QCOMPARE(peers(m_buses.systemObserver()), systemBefore);
        QCOMPARE(peers(sessionWatch), sessionBefore);

        power->suspend();
        QTRY_COMPARE(m_buses.logindCalls(), QStringList { u"SuspendWithFlags 0"_s });
        // The system bus count has to rise while the session bus count stays: sleep opened the one
        // connection it needs. This also shows that the counting would have noticed a connection
        // opened earlier.
        QVERIFY(peers(m_buses.systemObserver()) > systemBefore);
        QCOMPARE(peers(sessionWatch), sessionBefore);
        QDBusConnection::disconnectFromBus(QStringLiteral("nk-default-session-observer"));
    }

    void shutdownAndRestart_data()
    {
        QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP
        QTest::addColumn<QStringList>("mocks"); // running on the session bus
        QTest::addColumn<QStringList>("activatable"); // startable on the session bus
        QTest::addColumn<QVariantMap>("logind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("notification"); // "" when the request is not refused

        const QString gnome = QStringLiteral("gnome_session");
        const QString notifier = QStringLiteral("notification_daemon");
        // Here org.kde.Shutdown is not running but can be started, so the request itself has to
        // bring it up. The rows for older Plasma use ksmserver without this parameter and make
        // nothing activatable.
        const QStringList kde { QStringLiteral("ksmserver {\"legacy\": false}"), notifier };
        const QStringList kdeActivatable { QStringLiteral("kde_shutdown") };
        // An empty setup: the *WithFlags methods exist, there are no locks, and the mock's own
        // answers to CanPowerOff and CanReboot stand.
        const QVariantMap logind;
        const QStringList checkOff { u"logind: CanPowerOff"_s, u"logind: ListInhibitors"_s };
        const QStringList checkReboot { u"logind: CanReboot"_s, u"logind: ListInhibitors"_s };
        const QString off = QStringLiteral("Не удалось выключить компьютер: ");
        const QString rebootFailed = QStringLiteral("Не удалось перезагрузить компьютер: ");
        // Builds a list in the order setUpLogind() reads it. Without a holder the fifth item is
        // empty, and the lock belongs to a process other than the session manager.
        const auto lock = [](const QString &what, const QString &who, const QString &why, const QString &mode,
                              const QString &holder = QString()) {
            return QVariant(QStringList { what, who, why, mode, holder });
        };
        // What cinnamon-session takes for a program that only holds sleep up.
        const QVariant cinnamonLock
            = lock(u"sleep:shutdown"_s, u"root"_s, u"user session inhibited"_s, u"block"_s, u"manager"_s);

        // The route each desktop takes.
        QTest::newRow("GNOME: Shutdown() after checking for programs that hold the logout up")
            << u"GNOME"_s << QStringList { gnome, notifier } << QStringList() << logind << u"powerOff"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s, u"org.gnome.SessionManager: Shutdown"_s }
            << u""_s;
        // The GNOME rows expect no logind call: the session manager itself is asked, with 1 for
        // holding up the logout. The variable may be a list with colons, and "ubuntu:GNOME" takes
        // the GNOME route. No notification service runs here, so a refusal would show in
        // m_balloons, which must stay empty.
        QTest::newRow("ubuntu:GNOME: Reboot()")
            << u"ubuntu:GNOME"_s << QStringList { gnome } << QStringList() << logind << u"reboot"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s, u"org.gnome.SessionManager: Reboot"_s }
            << u""_s;
        // MATE answers under the same bus name as GNOME but is asked through RequestShutdown,
        // after logind's two checks. The bus name alone is therefore not enough to choose the
        // route.
        QTest::newRow("MATE: RequestShutdown() once logind agrees")
            << u"MATE"_s << QStringList { gnome + u" {\"variant\": \"mate\"}"_s } << QStringList() << logind
            << u"powerOff"_s << checkOff + QStringList { u"org.gnome.SessionManager: RequestShutdown"_s } << u""_s;
        // The mock is the same variant as in the MATE row; what differs is the desktop variable,
        // and it decides that the message names Cinnamon. The error name NotInRunning is told to
        // the user as a session that is already ending.
        QTest::newRow("Cinnamon 5.6, without its dialog interface: RequestShutdown(), its refusal says Cinnamon")
            << u"X-Cinnamon"_s
            << QStringList { gnome
                       + u" {\"variant\": \"mate\", \"request_error\": \"org.gnome.SessionManager.NotInRunning\"}"_s,
                   notifier }
            << QStringList() << logind << u"powerOff"_s
            << checkOff + QStringList { u"org.gnome.SessionManager: RequestShutdown"_s }
            << off + u"сеанс Cinnamon отклонил запрос (сеанс уже завершается)."_s;
        QTest::newRow("Cinnamon: RequestReboot()")
            << u"X-Cinnamon"_s << QStringList { gnome + u" {\"variant\": \"cinnamon\"}"_s } << QStringList() << logind
            << u"reboot"_s << checkReboot + QStringList { u"org.gnome.SessionManager: RequestReboot"_s } << u""_s;
        QTest::newRow("Plasma: org.kde.Shutdown started on demand, logoutAndShutdown()")
            << u"KDE"_s << kde << kdeActivatable << logind << u"powerOff"_s
            << checkOff + QStringList { u"org.kde.Shutdown: logoutAndShutdown"_s } << u""_s;
        QTest::newRow("Plasma: logoutAndReboot()")
            << u"KDE"_s << kde << kdeActivatable << logind << u"reboot"_s
            << checkReboot + QStringList { u"org.kde.Shutdown: logoutAndReboot"_s } << u""_s;
        QTest::newRow("Plasma before 5.19: logout(0, 2, 2)")
            << u"KDE"_s << QStringList { u"ksmserver"_s } << QStringList() << logind << u"powerOff"_s
            << checkOff + QStringList { u"org.kde.ksmserver: logout 0 2 2"_s } << u""_s;
        // The middle argument carries the action: 2 in the row above shuts down, 1 restarts.
        QTest::newRow("Plasma before 5.19: logout(0, 1, 2) restarts")
            << u"KDE"_s << QStringList { u"ksmserver"_s } << QStringList() << logind << u"reboot"_s
            << checkReboot + QStringList { u"org.kde.ksmserver: logout 0 1 2"_s } << u""_s;
        QTest::newRow("Xfce: Shutdown(true)")
            << u"XFCE"_s << QStringList { u"xfce_session"_s } << QStringList() << logind << u"powerOff"_s
            << checkOff + QStringList { u"org.xfce.SessionManager: Shutdown true"_s } << u""_s;
        // An empty variable names no desktop, so the route has to come from the session manager
        // found running on the bus.
        QTest::newRow("Xfce with no desktop variable: Restart(true)")
            << u""_s << QStringList { u"xfce_session"_s } << QStringList() << logind << u"reboot"_s
            << checkReboot + QStringList { u"org.xfce.SessionManager: Restart true"_s } << u""_s;
        QTest::newRow("LXQt: powerOff()")
            << u"LXQt"_s << QStringList { u"lxqt_session"_s } << QStringList() << logind << u"powerOff"_s
            << checkOff + QStringList { u"org.lxqt.session: powerOff"_s } << u""_s;
        QTest::newRow("LXQt: reboot()") << u"LXQt"_s << QStringList { u"lxqt_session"_s } << QStringList() << logind
                                        << u"reboot"_s << checkReboot + QStringList { u"org.lxqt.session: reboot"_s }
                                        << u""_s;
        // Xfce's mock is listed and started first, yet must not be called. It is among the
        // services whose calls are collected, so a call to it would break the comparison.
        QTest::newRow("two session managers: the one the variable names")
            << u"GNOME"_s << QStringList { u"xfce_session"_s, gnome } << QStringList() << logind << u"powerOff"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s, u"org.gnome.SessionManager: Shutdown"_s }
            << u""_s;
        // org.kde.Shutdown could be started here but is not running, and that must not make it a
        // route. When logind does the work itself, no CanPowerOff or ListInhibitors precedes it;
        // the request is the one call.
        QTest::newRow("a desktop variable with nothing behind it: logind")
            << u"GNOME"_s << QStringList { notifier } << kdeActivatable << logind << u"powerOff"_s
            << QStringList { u"logind: PowerOffWithFlags 0"_s } << u""_s;
        QTest::newRow("nothing at all: logind RebootWithFlags(0)")
            << u""_s << QStringList() << QStringList() << logind << u"reboot"_s
            << QStringList { u"logind: RebootWithFlags 0"_s } << u""_s;
        // With "flags" false the mock has no PowerOffWithFlags, so the request has to end up at
        // PowerOff, whose argument is a bool. A missing method leads on to the older one, a
        // refusal does not; the row "logind refuses" covers the second case.
        QTest::newRow("logind before systemd 248: PowerOff(false)")
            << u""_s << QStringList() << QStringList() << QVariantMap { { u"flags"_s, false } } << u"powerOff"_s
            << QStringList { u"logind: PowerOff false"_s } << u""_s;

        // Checks before the hand-over.
        QTest::newRow("logind wants a password: refused, nothing closed")
            << u"XFCE"_s << QStringList { u"xfce_session"_s, notifier } << QStringList()
            << QVariantMap { { u"CanPowerOff"_s, u"challenge"_s } } << u"powerOff"_s
            << QStringList { u"logind: CanPowerOff"_s }
            << off + u"нужен пароль администратора (systemd-logind: «challenge»); ничего не закрыто."_s;
        // After "no" the locks are not read any more: the expected calls end with CanReboot.
        QTest::newRow("logind says no to a restart")
            << u"MATE"_s << QStringList { gnome + u" {\"variant\": \"mate\"}"_s, notifier } << QStringList()
            << QVariantMap { { u"CanReboot"_s, u"no"_s } } << u"reboot"_s << QStringList { u"logind: CanReboot"_s }
            << rebootFailed + u"система не разрешает это действие (systemd-logind: «no»); ничего не закрыто."_s;
        // Three locks, two names in the message. Player holds up sleep only and is left out.
        // Firefox counts because "shutdown:sleep" is a list that includes shutdown. Kate gave no
        // reason, so its name stands without the quoted part. The expected calls end with the
        // checks, so no Plasma marker may exist afterwards either.
        QTest::newRow("a block lock of another program: refused, Plasma not even started")
            << u"KDE"_s << kde << kdeActivatable
            << QVariantMap { { u"inhibitors"_s,
                   QVariantList { lock(u"sleep"_s, u"Player"_s, u"Playing"_s, u"block"_s),
                       lock(u"shutdown:sleep"_s, u"Firefox"_s, u"Загрузка файлов"_s, u"block"_s),
                       lock(u"shutdown"_s, u"Kate"_s, u""_s, u"block"_s) } } }
            << u"powerOff"_s << checkOff
            << off + u"другие программы не дают это сделать: Firefox («Загрузка файлов»), Kate; ничего не закрыто."_s;
        // "manager" resolves to the process of the first mock in the list, so gnome_session has to
        // stay in front of the notifier. The next row has the same four texts with another process
        // id and must be refused: the process decides, not the words.
        QTest::newRow("Cinnamon 5.6: its own lock for a program that only holds sleep up does not count")
            << u"X-Cinnamon"_s << QStringList { gnome + u" {\"variant\": \"mate\"}"_s, notifier } << QStringList()
            << QVariantMap { { u"inhibitors"_s, QVariantList { cinnamonLock } } } << u"powerOff"_s
            << checkOff + QStringList { u"org.gnome.SessionManager: RequestShutdown"_s } << u""_s;
        QTest::newRow("Cinnamon: a lock of another process with the same words still counts")
            << u"X-Cinnamon"_s << QStringList { gnome + u" {\"variant\": \"cinnamon\"}"_s, notifier } << QStringList()
            << QVariantMap { { u"inhibitors"_s,
                   QVariantList { lock(u"sleep:shutdown"_s, u"root"_s, u"user session inhibited"_s, u"block"_s) } } }
            << u"reboot"_s << checkReboot
            << rebootFailed
                + u"другие программы не дают это сделать: root («user session inhibited»); ничего не закрыто."_s;
        QTest::newRow("Xfce: a lock of the session manager itself does not count")
            << u"XFCE"_s << QStringList { u"xfce_session"_s, notifier } << QStringList()
            << QVariantMap { { u"inhibitors"_s,
                   QVariantList { lock(u"shutdown"_s, u"xfce4-session"_s, u""_s, u"block"_s, u"manager"_s) } } }
            << u"powerOff"_s << checkOff + QStringList { u"org.xfce.SessionManager: Shutdown true"_s } << u""_s;
        // The mock turns the backslash sequences into an escape character and a line break. Each
        // becomes one space in the message, giving "Tom & Jerry [31m line2 ", which is 23
        // characters; with 56 of the 200 z's and the ellipsis that makes 80. The limit counts the
        // text before escaping, since "&amp;" is five characters long but takes up one.
        QTest::newRow("other programs' words: escaped for markup, one line, cut short")
            << u"XFCE"_s << QStringList { u"xfce_session"_s, notifier } << QStringList()
            << QVariantMap { { u"inhibitors"_s,
                   QVariantList { lock(u"shutdown"_s, u"<a href=\"http://x\">Sync</a>"_s,
                       u"Tom & Jerry\\x1b[31m\\r\\nline2 "_s + QString(200, u'z'), u"block"_s) } } }
            << u"powerOff"_s << checkOff
            << off
                + u"другие программы не дают это сделать: &lt;a href=&quot;http://x&quot;&gt;Sync&lt;/a&gt; "_s
                  u"(«Tom &amp; Jerry [31m line2 "_s
                + QString(56, u'z') + u"…»); ничего не закрыто."_s;
        // Both locks cover shutdown and belong to another process, so it is their mode alone that
        // lets the request through.
        QTest::newRow("block-weak and delay locks let it go on")
            << u"LXQt"_s << QStringList { u"lxqt_session"_s, notifier } << QStringList()
            << QVariantMap { { u"inhibitors"_s,
                   QVariantList { lock(u"shutdown"_s, u"Updater"_s, u""_s, u"block-weak"_s),
                       lock(u"shutdown"_s, u"Saver"_s, u""_s, u"delay"_s) } } }
            << u"reboot"_s << checkReboot + QStringList { u"org.lxqt.session: reboot"_s } << u""_s;
        // The third item is the inhibitor's flag, here 8. The manager is asked about flag 1, so it
        // answers that nothing holds the logout up, and GetInhibitors is not called.
        QTest::newRow("GNOME: a player that only keeps the screen on does not stop it")
            << u"GNOME"_s << QStringList { gnome + u" {\"inhibitors\": [[\"Videos\", \"Плеер\", 8]]}"_s, notifier }
            << QStringList() << logind << u"powerOff"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s, u"org.gnome.SessionManager: Shutdown"_s }
            << u""_s;
        // The two entries without a third item hold the logout up and are named; the one with flag
        // 8 is not, though it is in the same list. Terminal has an empty reason and appears by
        // name only. The calls on the separate inhibitor objects are not among the expected ones,
        // because allCalls() reads the manager's own object path.
        QTest::newRow("GNOME: programs hold the logout up: refused, those of logout named")
            << u"GNOME"_s
            << QStringList { gnome
                       + u" {\"inhibitors\": [[\"org.gnome.TextEditor\", \"Несохранённый документ\"], [\"Terminal\", "
                         u"\"\"], "
                         "[\"Videos\", \"Плеер\", 8]]}"_s,
                   notifier }
            << QStringList() << logind << u"reboot"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s,
                   u"org.gnome.SessionManager: GetInhibitors"_s }
            << rebootFailed
                + u"открытые программы не дают завершить сеанс: org.gnome.TextEditor («Несохранённый документ»), "_s
                  u"Terminal; ничего не закрыто."_s;

        // Answers.
        QTest::newRow("GNOME: an error at once is a refusal")
            << u"GNOME"_s
            << QStringList { gnome + u" {\"reply\": \"org.gnome.SessionManager.NotInRunning\"}"_s, notifier }
            << QStringList() << logind << u"powerOff"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s, u"org.gnome.SessionManager: Shutdown"_s }
            << off + u"сеанс GNOME отклонил запрос (сеанс уже завершается)."_s;
        // The row above has an error that arrives at once and counts as a refusal. Here the answer
        // comes later, once the dialog is closed, and nothing may be printed or shown: the
        // expected result is the same as for success.
        QTest::newRow("GNOME: the user cancels the dialog: no refusal, no second route")
            << u"GNOME"_s << QStringList { gnome + u" {\"reply\": \"cancel\"}"_s, notifier } << QStringList() << logind
            << u"powerOff"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s, u"org.gnome.SessionManager: Shutdown"_s }
            << u""_s;
        QTest::newRow("GNOME: no answer at all: no refusal, no second route")
            << u"GNOME"_s << QStringList { gnome + u" {\"reply\": \"never\"}"_s, notifier } << QStringList() << logind
            << u"reboot"_s
            << QStringList { u"org.gnome.SessionManager: IsInhibited 1"_s, u"org.gnome.SessionManager: Reboot"_s }
            << u""_s;
        QTest::newRow("Xfce busy: refused with its reason")
            << u"XFCE"_s
            << QStringList { u"xfce_session {\"error\": \"org.xfce.SessionManager.Error.Failed\"}"_s, notifier }
            << QStringList() << logind << u"powerOff"_s
            << checkOff + QStringList { u"org.xfce.SessionManager: Shutdown true"_s }
            << off + u"сеанс Xfce отклонил запрос (Session manager must be in idle state)."_s;
        QTest::newRow("logind refuses: no older method tried")
            << u""_s << QStringList { notifier } << QStringList()
            << QVariantMap { { u"refuse"_s,
                   QStringList { u"PowerOffWithFlags=org.freedesktop.DBus.Error.AccessDenied"_s } } }
            << u"powerOff"_s << QStringList { u"logind: PowerOffWithFlags 0"_s }
            << off + u"systemd-logind отклонил запрос (нет прав)."_s;
        // Compare the reason with that of the row above. setUpLogind() raises both errors with the
        // text "Access denied" but under different names, and the messages differ, so the wording
        // follows the error's name and not its text.
        QTest::newRow("older logind refuses a restart")
            << u""_s << QStringList { notifier } << QStringList()
            << QVariantMap { { u"flags"_s, false },
                   { u"refuse"_s, QStringList { u"Reboot=org.freedesktop.login1.BlockedByInhibitorLock"_s } } }
            << u"reboot"_s << QStringList { u"logind: Reboot false"_s }
            << rebootFailed + u"systemd-logind отклонил запрос (мешает блокировка другой программы)."_s;
    }

    void shutdownAndRestart()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, mocks);
        QFETCH(QStringList, activatable);
        QFETCH(QVariantMap, logind);
        QFETCH(QString, action);
        QFETCH(QStringList, calls);
        QFETCH(QString, notification);

        // The order is fixed: the mocks need the bus, and setUpLogind() needs the process id of a
        // mock that is already running.
        startSessionBus(activatable);
        QStringList services;
        for (const QString &entry : mocks) {
            startMock(entry);
            services << entry.section(QLatin1Char(' '), 0, 0);
        }
        // Services that can merely be started are read as well, so that the calls of a helper
        // which the request brings up are found. allCalls() skips them for as long as they are not
        // running.
        services << activatable;
        // The first mock is the session manager whose own locks do not count.
        setUpLogind(logind, m_buses.firstMockPid());
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());

        // Declared before power, so the FILE is still open when DesktopPower is destroyed. Closing
        // a tmpfile() also deletes it.
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        QVERIFY(out);
        auto power = makePower(out.get(), m_buses.sessionAddress(), m_buses.systemAddress());
        request(*power, action);
        // The request returns before anything answers.
        QCOMPARE(contents(out.get()), QString());

        // The longer limit leaves room for Plasma's helper, which the bus has to start as a new
        // Python process before it can record the call.
        QTRY_COMPARE_WITH_TIMEOUT(allCalls(services), calls, 10000);
        // A refusal prints this one line, whatever its reason; the reason goes into the
        // notification. An empty notification column means that nothing is printed either.
        const QString expectedOut = notification.isEmpty() ? QString() : QStringLiteral("Ошибка\n");
        const QStringList expectedNotes
            = notification.isEmpty() ? QStringList() : QStringList { QStringLiteral("Ноктавель | ") + notification };
        QTRY_COMPARE(notifications(), expectedNotes);
        QTRY_COMPARE(contents(out.get()), expectedOut);
        // Late answers (GNOME's come after half a second) change nothing and
        // start no second route.
        QTest::qWait(1000);
        QCOMPARE(allCalls(services), calls);
        QCOMPARE(contents(out.get()), expectedOut);
        QCOMPARE(notifications(), expectedNotes);
        QCOMPARE(m_balloons, QStringList());
        // Plasma's helper runs only when it took the request.
        const bool kdeTookIt = calls.filter(QStringLiteral("org.kde.Shutdown:")).size() > 0;
        QCOMPARE(QFile::exists(activationMarker(QStringLiteral("org.kde.Shutdown"))), kdeTookIt);
        if (services.contains(QLatin1String("lxqt_session"))) {
            // Sent marked as expecting no reply, as LXQt declares the methods.
            const QDBusMessage flags = m_buses.call(m_buses.sessionObserver(), QStringLiteral("org.lxqt.session"),
                QStringLiteral("/LXQtSession"), dbusMockInterface, QStringLiteral("NoReplyFlags"));
            // The mock keeps one flag for each call it received. "[true]" therefore says two
            // things: there was exactly one call, and it was marked as wanting no reply.
            const QString expected
                = calls.filter(QStringLiteral("org.lxqt.session:")).isEmpty() ? u"[]"_s : u"[true]"_s;
            QCOMPARE(renderDBusValue(flags.arguments().value(0)), expected);
        }
    }

    void sleepGoesToLogind_data()
    {
        // clang-format off
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("mocks");
        QTest::addColumn<QVariantMap>("logind");
        QTest::addColumn<QStringList>("calls");

        const QVariantMap logind;
        // The lists compared also cover the running session managers, so this single entry means
        // that none of them was called.
        const QStringList withFlags { u"logind: SuspendWithFlags 0"_s };
        QTest::newRow("GNOME") << u"GNOME"_s << QStringList { u"gnome_session"_s } << logind << withFlags;
        QTest::newRow("Plasma") << u"KDE"_s << QStringList { u"ksmserver"_s, u"kde_shutdown"_s } << logind << withFlags;
        QTest::newRow("Xfce") << u"XFCE"_s << QStringList { u"xfce_session"_s } << logind << withFlags;
        QTest::newRow("MATE") << u"MATE"_s << QStringList { u"gnome_session {\"variant\": \"mate\"}"_s } << logind << withFlags;
        QTest::newRow("Cinnamon") << u"X-Cinnamon"_s << QStringList { u"gnome_session {\"variant\": \"cinnamon\"}"_s } << logind << withFlags;
        QTest::newRow("LXQt") << u"LXQt"_s << QStringList { u"lxqt_session"_s } << logind << withFlags;
        QTest::newRow("no desktop") << u""_s << QStringList() << logind << withFlags;
        QTest::newRow("logind before systemd 248: Suspend(false)")
            << u"GNOME"_s << QStringList { u"gnome_session"_s } << QVariantMap { { u"flags"_s, false } }
            << QStringList { u"logind: Suspend false"_s };
        // The notification service runs in this row on purpose: without it, a message shown by
        // mistake could not appear among the notifications.
        QTest::newRow("a refused sleep stays silent")
            << u"XFCE"_s << QStringList { u"xfce_session"_s, u"notification_daemon"_s }
            << QVariantMap { { u"refuse"_s,
                   QStringList { u"SuspendWithFlags=org.freedesktop.DBus.Error.AccessDenied"_s } } }
            << withFlags;
        // clang-format on
    }

    void sleepGoesToLogind()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, mocks);
        QFETCH(QVariantMap, logind);
        QFETCH(QStringList, calls);

        // No process id is passed, since these rows have no locks. The order of this call and the
        // bus start therefore does not matter here, unlike in shutdownAndRestart().
        setUpLogind(logind);
        startSessionBus({});
        QStringList services;
        for (const QString &entry : mocks) {
            startMock(entry);
            services << entry.section(QLatin1Char(' '), 0, 0);
        }
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        auto power = makePower(out.get(), m_buses.sessionAddress(), m_buses.systemAddress());
        power->suspend();
        QTRY_COMPARE(allCalls(services), calls);
        // An empty output and an empty list of notifications hold from the start, so they mean
        // something only after a wait in which a late message could have come.
        QTest::qWait(500);
        QCOMPARE(allCalls(services), calls);
        QCOMPARE(contents(out.get()), QString());
        QCOMPARE(notifications(), QStringList());
        QCOMPARE(m_balloons, QStringList());
    }

    // Detection reads only what is already running: session managers that the
    // bus could start stay unstarted, whatever the request.
    void detectionStartsNoService_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("shut-down") << u"powerOff"_s;
        QTest::newRow("restart") << u"reboot"_s;
        QTest::newRow("sleep") << u"suspend"_s;
    }

    void detectionStartsNoService()
    {
        QFETCH(QString, action);
        const QStringList startable { u"gnome_session"_s, u"ksmserver"_s, u"kde_shutdown"_s, u"xfce_session"_s,
            u"lxqt_session"_s };
        setUpLogind({});
        startSessionBus(startable);
        // Names a desktop whose services the bus could start, which makes this the tempting case.
        // With nothing running the request must still go to logind.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        auto power = makePower(out.get(), m_buses.sessionAddress(), m_buses.systemAddress());
        request(*power, action);
        // One call exactly: the request itself, with no checks before it, as no session manager is
        // there to hand over to.
        QTRY_COMPARE(m_buses.logindCalls().size(), 1);
        QTest::qWait(500);
        for (const QString &file : startable) {
            const QString name = templateNamed(file).busName;
            // The two checks complement each other. The marker is written before the mock starts,
            // so it also shows a start that failed; the name check shows a service that is up by
            // whatever way.
            QVERIFY2(!QFile::exists(activationMarker(name)), qPrintable(name + u" was started"_s));
            QVERIFY2(!owned(name), qPrintable(name));
        }
        QCOMPARE(contents(out.get()), QString());
    }

    void unreachableBus_data()
    {
        // clang-format off
        QTest::addColumn<bool>("sessionBus");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("notifications");
        QTest::addColumn<QStringList>("balloons");

        const QString gone
            = QStringLiteral("Ноктавель | Не удалось выключить компьютер: нет связи с системной шиной D-Bus.");
        QTest::newRow("no bus at all: refused, told in the tray balloon") << false << u"powerOff"_s << u"Ошибка\n"_s << QStringList() << QStringList { gone };
        // Here the notification service can be reached, so the same text arrives there and the
        // balloon list stays empty. Each refusal is told in one place, not in both.
        QTest::newRow("no system bus: refused, told in a notification") << true << u"powerOff"_s << u"Ошибка\n"_s << QStringList { gone } << QStringList();
        QTest::newRow("no bus at all: a refused sleep stays silent") << false << u"suspend"_s << u""_s << QStringList() << QStringList();
        // clang-format on
    }

    void unreachableBus()
    {
        QFETCH(bool, sessionBus);
        QFETCH(QString, action);
        QFETCH(QString, output);
        QFETCH(QStringList, notifications);
        QFETCH(QStringList, balloons);

        // The address of a socket that does not exist, so opening a connection to it fails.
        const QString nowhere = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus-here"));
        startSessionBus({});
        if (sessionBus)
            startMock(QStringLiteral("notification_daemon"));
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        // A session bus is started for every row, but DesktopPower gets its address only when the
        // row asks for one. The test can therefore look for notifications even in the rows where
        // DesktopPower has no bus.
        auto power = makePower(out.get(), sessionBus ? m_buses.sessionAddress() : nowhere, nowhere);
        request(*power, action);
        // When nothing is to be printed, the comparison would hold at once and wait for nothing.
        // Those rows rely on the wait further down and the comparisons after it.
        if (!output.isEmpty())
            QTRY_COMPARE(contents(out.get()), output);
        // QFETCH declared a local variable of the same name, which hides the method; hence this->.
        QTRY_COMPARE(this->notifications(), notifications);
        QTRY_COMPARE(m_balloons, balloons);
        QTest::qWait(300);
        QCOMPARE(contents(out.get()), output);
        QCOMPARE(this->notifications(), notifications);
        QCOMPARE(m_balloons, balloons);
    }

    // LXQt's call is sent without waiting for a reply, so the only failure it
    // can meet is the session bus gone after the checks on the system bus:
    // the user hears about the session bus, not the system bus.
    void sessionBusGoneBeforeTheHandOver()
    {
        setUpLogind({});
        startSessionBus({});
        startMock(u"lxqt_session"_s);
        // logind keeps the request waiting in its last check, after marking
        // that it was asked, while the session bus goes.
        const QString asked = m_dir.filePath(u"locks-asked"_s);
        // Replaces the plain ListInhibitors that setUpLogind() has just added. The method first
        // creates the file, then sleeps for 2 s before it answers with an empty list. Those 2 s
        // are the time in which the session bus has to be stopped.
        addLogindMethod(u"ListInhibitors"_s, QString(), u"a(ssssuu)"_s,
            u"open('%1', 'w').close()\nimport time\ntime.sleep(2)\nret = dbus.Array([], signature='(ssssuu)')"_s.arg(
                asked));
        qputenv("XDG_CURRENT_DESKTOP", "LXQt");
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        QVERIFY(out);
        auto power = makePower(out.get(), m_buses.sessionAddress(), m_buses.systemAddress());
        power->powerOff();
        // Stopping the bus any earlier could catch the request while it still looks for the
        // session manager, and then another route would be tested. The file proves that the last
        // check has been reached.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(asked), 10000);
        m_buses.stopSessionBus();

        // The message has to come as a balloon: the notification service would be on the session
        // bus, which is gone by now.
        QTRY_COMPARE_WITH_TIMEOUT(m_balloons,
            QStringList { u"Ноктавель | Не удалось выключить компьютер: нет связи с сеансовой шиной D-Bus."_s }, 10000);
        QCOMPARE(contents(out.get()), u"Ошибка\n"_s);
        // The refusal came from the hand-over, not from a check or another route.
        QCOMPARE(m_buses.logindCalls(), (QStringList { u"CanPowerOff"_s, u"ListInhibitors"_s }));
    }

    // The test's session buses can start their own services and nothing of
    // the machine's, whatever desktops are installed on it.
    void sessionBusesStartOnlyTheirOwnServices()
    {
        startSessionBus({ u"gnome_session"_s });
        // The bus lists its own name among the startable ones, so that name is expected in both
        // lists. Sorting makes the comparison independent of the order in which the bus reports
        // them.
        QStringList names = m_buses.sessionObserver().interface()->activatableServiceNames().value();
        names.sort();
        QCOMPARE(names, (QStringList { u"org.freedesktop.DBus"_s, u"org.gnome.SessionManager"_s }));

        // The default session bus gets the same check through a short-lived connection. It has no
        // .service files from startSessionBus(), so the bus's own name is all that may be left.
        const QDBusConnection defaultBus = QDBusConnection::connectToBus(
            m_buses.defaultSessionAddress(), QStringLiteral("nk-default-session-sealed"));
        QVERIFY(defaultBus.isConnected());
        const QStringList defaultNames = defaultBus.interface()->activatableServiceNames().value();
        QDBusConnection::disconnectFromBus(QStringLiteral("nk-default-session-sealed"));
        QCOMPARE(defaultNames, QStringList { u"org.freedesktop.DBus"_s });
    }

    // A reply of another shape than the method's is read as no answer: never
    // demarshalled, never let through.
    void repliesOfTheWrongShape_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("mock"); // the session manager
        QTest::addColumn<QString>("service"); // "logind" or "session": whose method answers wrongly
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("notification");

        // One inhibitor is enough for IsInhibited to answer yes, which is what leads on to
        // GetInhibitors. The rows that replace IsInhibited stop one call earlier.
        const QString gnome = u"gnome_session {\"inhibitors\": [[\"Editor\", \"Unsaved\"]]}"_s;
        const QStringList listed { u"org.gnome.SessionManager: IsInhibited 1"_s,
            u"org.gnome.SessionManager: GetInhibitors"_s };
        // What is lost differs with the method that answers wrongly. If IsInhibited was readable
        // and said yes, the request is refused as held up and merely lacks the names.
        const QString heldUp = u"Не удалось выключить компьютер: открытые программы не дают завершить сеанс; "_s
                               u"ничего не закрыто."_s;
        // If the answer that decides cannot be read, the request is refused as impossible to
        // check. An unreadable answer must not count as a yes.
        const QString unreadable = u"Не удалось выключить компьютер: не удалось проверить, разрешено ли это "_s
                                   u"(служба ответила не так, как положено); ничего не закрыто."_s;
        const QString path = u"dbus.ObjectPath('/org/gnome/SessionManager/Inhibitor1')"_s;
        // The proper answer is an array of object paths, "ao". Several of these come close to it:
        // the right path wrapped in a struct, in a variant or in one more array. The others hold
        // numbers or bytes. The type is kept as a const char pointer because addRow() formats it
        // with %s.
        const struct
        {
            const char *out;
            QString code;
        } inhibitorLists[] {
            { "ai", u"ret = dbus.Array([1, 2, 3], signature='i')"_s },
            { "au", u"ret = dbus.Array([dbus.UInt32(1)], signature='u')"_s },
            { "a(o)", u"ret = dbus.Array([dbus.Struct([%1], signature='o')], signature='(o)')"_s.arg(path) },
            { "av", u"ret = dbus.Array([%1], signature='v')"_s.arg(path) },
            { "aao", u"ret = dbus.Array([dbus.Array([%1], signature='o')], signature='ao')"_s.arg(path) },
            { "a{so}", u"ret = dbus.Dictionary({'Editor': %1}, signature='so')"_s.arg(path) },
            { "aay", u"ret = dbus.Array([dbus.ByteArray(b'/org')], signature='ay')"_s },
        };
        for (const auto &row : inhibitorLists) {
            QTest::addRow("GNOME: GetInhibitors answers %s", row.out)
                << u"GNOME"_s << gnome << u"session"_s << u"GetInhibitors"_s << u""_s << QString::fromLatin1(row.out)
                << row.code << listed << heldUp;
        }
        const QStringList asked { u"org.gnome.SessionManager: IsInhibited 1"_s };
        QTest::newRow("GNOME: IsInhibited answers nothing") << u"GNOME"_s << gnome << u"session"_s << u"IsInhibited"_s
                                                            << u"u"_s << u""_s << u""_s << asked << unreadable;
        QTest::newRow("GNOME: IsInhibited answers as")
            << u"GNOME"_s << gnome << u"session"_s << u"IsInhibited"_s << u"u"_s << u"as"_s << u"ret = ['true']"_s
            << asked << unreadable;
        // The value inside is a real True, as in the variant row that follows. The wrapping alone
        // makes the shape wrong, so a value that could be dug out must not be used.
        QTest::newRow("GNOME: IsInhibited answers (b)")
            << u"GNOME"_s << gnome << u"session"_s << u"IsInhibited"_s << u"u"_s << u"(b)"_s
            << u"ret = dbus.Struct([True], signature='b')"_s << asked << unreadable;
        QTest::newRow("GNOME: IsInhibited answers v") << u"GNOME"_s << gnome << u"session"_s << u"IsInhibited"_s
                                                      << u"u"_s << u"v"_s << u"ret = True"_s << asked << unreadable;

        const QString xfce = u"xfce_session"_s;
        const QStringList checked { u"logind: CanPowerOff"_s, u"logind: ListInhibitors"_s };
        const QString lock = u"('shutdown', 'Editor', 'Unsaved', 'block', dbus.UInt32(1000), dbus.UInt32(4242))"_s;
        QTest::newRow("ListInhibitors answers a(ss)")
            << u"XFCE"_s << xfce << u"logind"_s << u"ListInhibitors"_s << u""_s << u"a(ss)"_s
            << u"ret = dbus.Array([('shutdown', 'Editor')], signature='(ss)')"_s << checked << unreadable;
        QTest::newRow("ListInhibitors answers ai")
            << u"XFCE"_s << xfce << u"logind"_s << u"ListInhibitors"_s << u""_s << u"ai"_s
            << u"ret = dbus.Array([1, 2], signature='i')"_s << checked << unreadable;
        QTest::newRow("ListInhibitors answers as")
            << u"XFCE"_s << xfce << u"logind"_s << u"ListInhibitors"_s << u""_s << u"as"_s
            << u"ret = ['shutdown', 'Editor']"_s << checked << unreadable;
        // Contains a well-formed lock list inside a variant. The message is the one for an
        // unreadable answer and does not name Editor, so the content was not used.
        QTest::newRow("ListInhibitors answers v")
            << u"XFCE"_s << xfce << u"logind"_s << u"ListInhibitors"_s << u""_s << u"v"_s
            << u"ret = dbus.Array([%1], signature='(ssssuu)')"_s.arg(lock) << checked << unreadable;
        // "yes" in a list of strings does not count as "yes". The expected calls end here, so the
        // locks are not read after an unreadable first answer.
        QTest::newRow("CanPowerOff answers as")
            << u"XFCE"_s << xfce << u"logind"_s << u"CanPowerOff"_s << u""_s << u"as"_s << u"ret = ['yes']"_s
            << QStringList { u"logind: CanPowerOff"_s } << unreadable;
    }

    void repliesOfTheWrongShape()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, mock);
        QFETCH(QString, service);
        QFETCH(QString, method);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, code);
        QFETCH(QStringList, calls);
        QFETCH(QString, notification);

        setUpLogind({});
        startSessionBus({});
        startMock(mock);
        startMock(u"notification_daemon"_s);
        const QStringList services { mock.section(QLatin1Char(' '), 0, 0) };
        // The wrong method is added after setUpLogind() and startMock(), so it takes the place of
        // the proper one.
        if (service == QLatin1String("logind")) {
            addLogindMethod(method, in, out, code);
        } else {
            const Template t = templateNamed(services.first());
            // AddMethod takes the interface first, and for these session managers it is the same
            // string as the bus name. The reply is checked because a method that was not replaced
            // would answer properly and test nothing.
            const QDBusMessage added = m_buses.call(m_buses.sessionObserver(), t.busName, t.path, dbusMockInterface,
                QStringLiteral("AddMethod"), { t.busName, method, in, out, code });
            QVERIFY2(added.type() == QDBusMessage::ReplyMessage, qPrintable(added.errorMessage()));
        }
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());

        std::unique_ptr<std::FILE, int (*)(std::FILE *)> printed(std::tmpfile(), &std::fclose);
        QVERIFY(printed);
        // Declared before power and so destroyed after it, which puts the destructor of
        // DesktopPower under watch too. It has to come after the mocks are started, as it takes
        // the list of their process ids when it is built.
        const HangGuard guard(m_buses.processIds());
        auto power = makePower(printed.get(), m_buses.sessionAddress(), m_buses.systemAddress());
        power->powerOff();
        QTRY_COMPARE_WITH_TIMEOUT(notifications(), QStringList { u"Ноктавель | "_s + notification }, 10000);
        QCOMPARE(contents(printed.get()), QStringLiteral("Ошибка\n"));
        QTest::qWait(500);
        QCOMPARE(allCalls(services), calls);
        // The wait before this gives a second message time to arrive; a wrong reply must lead to
        // one refusal and not several.
        QCOMPARE(notifications().size(), 1);
    }

    // Thousands of inhibitors are not all asked for their names, and a few of
    // them are named.
    void manyGnomeInhibitors()
    {
        constexpr int count = 300;
        QJsonArray inhibitors;
        // Counted from 1, so that App1 is the first name in the message and the numbers match the
        // mock's object paths, which begin at Inhibitor1.
        for (int k = 1; k <= count; ++k)
            inhibitors.append(QJsonArray { u"App%1"_s.arg(k), u"Unsaved"_s });
        const QString parameters = QString::fromUtf8(
            QJsonDocument(QJsonObject { { u"inhibitors"_s, inhibitors } }).toJson(QJsonDocument::Compact));
        setUpLogind({});
        startSessionBus({});
        startMock(u"gnome_session "_s + parameters);
        startMock(u"notification_daemon"_s);
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");

        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        QVERIFY(out);
        const HangGuard guard(m_buses.processIds());
        auto power = makePower(out.get(), m_buses.sessionAddress(), m_buses.systemAddress());
        power->reboot();
        // The limit is much longer than elsewhere because the mock has to set up 300 inhibitors,
        // and the names are asked for over the bus.
        QTRY_COMPARE_WITH_TIMEOUT(notifications().size(), 1, 30000);
        const QString prefix
            = u"Ноктавель | Не удалось перезагрузить компьютер: открытые программы не дают завершить "_s
              u"сеанс: App1 («Unsaved»), App2 («Unsaved»), App3 («Unsaved»), App4 («Unsaved»), "_s
              u"App5 («Unsaved») и ещё "_s;
        const QString body = notifications().constFirst();
        QVERIFY2(body.startsWith(prefix), qPrintable(body));
        QVERIFY2(body.endsWith(u"; ничего не закрыто."_s), qPrintable(body));
        // Every inhibitor is counted: the five named and the rest.
        QCOMPARE(body.mid(prefix.size()).section(QLatin1Char(';'), 0, 0).toInt(), count - 5);

        // Each inhibitor is an object of its own, with its own list of calls. Objects that
        // received a call are counted here, however many calls each one got.
        int asked = 0;
        for (int k = 1; k <= count; ++k) {
            if (!m_buses
                     .callsOf(m_buses.sessionObserver(), u"org.gnome.SessionManager"_s,
                         u"/org/gnome/SessionManager/Inhibitor%1"_s.arg(k))
                     .isEmpty())
                ++asked;
        }
        // At least five must have been asked, because five are named in the message. Fewer than
        // 300 shows that the work has a limit and does not grow with the number of inhibitors.
        QVERIFY2(asked >= 5 && asked < count, qPrintable(QString::number(asked)));
    }

    void noNotificationServiceFallsBackToTheBalloon_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("mocks");
        QTest::addColumn<QVariantMap>("logind");
        QTest::addColumn<QString>("balloon");
        QTest::newRow("logind refuses")
            << QString() << QStringList()
            << QVariantMap { { u"refuse"_s,
                   QStringList { u"RebootWithFlags=org.freedesktop.DBus.Error.AccessDenied"_s } } }
            << u"Не удалось перезагрузить компьютер: systemd-logind отклонил запрос (нет прав)."_s;
        // The balloon is plain text: the notification's markup escapes must
        // not show in it.
        QTest::newRow("other programs' words read as they are")
            << u"XFCE"_s << QStringList { u"xfce_session"_s }
            << QVariantMap { { u"inhibitors"_s,
                   QVariantList { QStringList {
                       u"shutdown"_s, u"<b>Tom & Jerry</b>"_s, u"\"x\" < y"_s, u"block"_s, QString() } } } }
            << u"Не удалось перезагрузить компьютер: другие программы не дают это сделать: "
               u"<b>Tom & Jerry</b> («\"x\" < y»); ничего не закрыто."_s;
    }

    void noNotificationServiceFallsBackToTheBalloon()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, mocks);
        QFETCH(QVariantMap, logind);
        QFETCH(QString, balloon);

        startSessionBus({});
        for (const QString &entry : mocks)
            startMock(entry);
        // The first row starts no mock, but it has no lock marked "manager" either, so the process
        // id is not used there.
        setUpLogind(logind, m_buses.firstMockPid());
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        auto power = makePower(out.get(), m_buses.sessionAddress(), m_buses.systemAddress());
        power->reboot();
        QTRY_COMPARE(m_balloons, QStringList { u"Ноктавель | "_s + balloon });
        // Compared without polling: the output has to be written by the time the balloon appears.
        QCOMPARE(contents(out.get()), QStringLiteral("Ошибка\n"));
    }
};

// Runs with a QCoreApplication, so no display is needed. That is enough because balloons are
// caught by the hook and not shown in a tray.
QTEST_GUILESS_MAIN(TestPowerDesktop)
#include "tst_power_desktop.moc"
