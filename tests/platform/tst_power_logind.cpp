/*
 * Checks which logind method LogindPower calls, with what arguments, and what it prints when
 * refused, without touching the machine's own logind. A private bus daemon is started first, its
 * address goes into the environment, and a python-dbusmock logind then joins that bus. The tests
 * send requests through LogindPower and read back what the mock recorded over a second, named
 * connection. The address must be in the environment before the first request, and the mock's
 * methods and call log are reset before each test.
 */
#include "platform/power_logind_linux.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

const QString logindName = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString observerName = QStringLiteral("nk-observer");

// A system bus of our own: the requests below must never reach the machine's.
const char busConfig[] = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>system</type>\n"
                         "  <listen>unix:tmpdir=/tmp</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "    <allow user=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n";

// One entry of the mock's call log; the timestamp that comes with it is dropped because no test
// compares it.
struct Call
{
    QString method;
    QVariantList args;
};

} // namespace

// Qt Test runs the test slots in the order they are declared, and init() runs before each function
// and each data row. Both processes and the observer connection live from initTestCase() to
// cleanupTestCase(), so the tests share one mock and depend on init() to forget earlier calls.
class TestPowerLogind : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_logind;
    // Stays empty until the daemon has reported an address that passed the checks in
    // initTestCase().
    QString m_address;

    // Refuses to go on unless the system bus this process would use is the
    // private one started here.
    bool onPrivateBus() const
    {
        const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        // The test for empty is needed: with the variable unset and no bus started, both strings
        // are empty and would compare equal.
        return !m_address.isEmpty() && address == m_address;
    }

    // Looks up by name the connection opened in initTestCase(); it does not open one itself.
    QDBusConnection observer() const { return QDBusConnection(observerName); }

    // Blocks until the mock answers. A failure comes back as a message of another type, so callers
    // compare type() with ReplyMessage before using the contents.
    QDBusMessage mock(const QString &method, const QVariantList &args = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(logindName, logindPath, mockInterface, method);
        call.setArguments(args);
        return observer().call(call);
    }

    // Decodes the GetCalls reply, an array of (time, method name, array of variants). A failed
    // call gives an empty list, which the polling comparisons treat as "not yet" and try again.
    QList<Call> calls() const
    {
        const QDBusMessage reply = mock(QStringLiteral("GetCalls"));
        QList<Call> result;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return result;
        const auto array = reply.arguments().at(0).value<QDBusArgument>();
        // atEnd() speaks of the container opened last, so each begin must be matched by its end
        // before the outer loop tests it again.
        array.beginArray();
        while (!array.atEnd()) {
            Call call;
            // Read just to move past the field; the values must be taken out in the order they
            // were sent.
            quint64 time = 0;
            array.beginStructure();
            array >> time >> call.method;
            array.beginArray();
            while (!array.atEnd()) {
                QDBusVariant value;
                array >> value;
                // Unwrapped here so that the tests can compare with plain values such as false.
                call.args << value.variant();
            }
            array.endArray();
            array.endStructure();
            result << call;
        }
        array.endArray();
        return result;
    }

    // Redefines one Manager method on the mock: it takes a boolean, returns nothing and runs the
    // given Python code. A refused method raises AccessDenied, yet the call is still recorded, so
    // the refused rows also expect one call.
    void setRefused(const QString &method, bool refused)
    {
        const QString code = refused ? QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                                                      "name='org.freedesktop.DBus.Error.AccessDenied')")
                                     : QString();
        const QDBusMessage reply
            = mock(QStringLiteral("AddMethod"), { managerInterface, method, QStringLiteral("b"), QString(), code });
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    // Reads the whole stream from the start, after flushing what has been written. It leaves the
    // position at the end: C requires a reposition between reading and writing, and later output
    // must follow the earlier text, not overwrite it.
    static QString contents(std::FILE *f)
    {
        std::fflush(f);
        std::rewind(f);
        QByteArray bytes;
        char buffer[256];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, qsizetype(n));
        std::fseek(f, 0, SEEK_END);
        return QString::fromUtf8(bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Whatever the environment held, only the bus started below may be used.
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        QVERIFY(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("system-bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(busConfig);
        // Closing writes out the buffered text, so the daemon started next finds a complete file.
        file.close();

        // With --nofork the daemon remains our direct child, so cleanupTestCase() can stop it;
        // --print-address=1 sends the address to the standard output read below.
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                QStringLiteral("--config-file=") + config });
        // A skip in initTestCase() skips the whole test, so a machine without the daemon reports
        // no failure.
        if (!m_bus.waitForStarted())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(m_bus.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY2(address.startsWith(QStringLiteral("unix:")), qPrintable(address));
        QVERIFY(!address.contains(QStringLiteral("/run/dbus/system_bus_socket")));
        m_address = address;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
        QVERIFY(onPrivateBus());

        // The environment set on a QProcess replaces the inherited one as a whole, so it starts as
        // a copy with the bus address put in.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_logind.setProcessEnvironment(env);
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_logind.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                QStringLiteral("--template"), QStringLiteral("logind") });
        QVERIFY(m_logind.waitForStarted());

        // The test's own view of the bus, apart from the connection under test.
        const QDBusConnection connection = QDBusConnection::connectToBus(m_address, observerName);
        QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
        // A started process is not yet a ready service: the mock can be called only once it has
        // claimed logind's name, which may take Python some seconds.
        QTRY_VERIFY_WITH_TIMEOUT(connection.interface()->isServiceRegistered(logindName), 20000);
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(observerName);
        // The mock goes before the bus it is connected to. A process that never started, as after
        // a skip, is passed over; one that ignores terminate() for five seconds is killed.
        for (QProcess *p : { &m_logind, &m_bus }) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void init()
    {
        // A failure here keeps the test function from running, so no power request is sent to
        // another bus.
        QVERIFY2(onPrivateBus(), "refusing to run: DBUS_SYSTEM_BUS_ADDRESS is not the private bus of this test");
        // An earlier row may have left a method refusing, and the mock keeps its definitions
        // between tests.
        for (const QString &method :
            { QStringLiteral("PowerOff"), QStringLiteral("Reboot"), QStringLiteral("Suspend") })
            setRefused(method, false);
        // With the log empty, a count of 1 later means exactly one request from the current test.
        // Calls to the mock's own interface, such as AddMethod from setRefused(), do not add to
        // it.
        QCOMPARE(mock(QStringLiteral("ClearCalls")).type(), QDBusMessage::ReplyMessage);
    }

    // Must run first: nothing in this process has used the system bus yet.
    void connectsOnlyAtTheFirstRequest()
    {
        // Every connection has a unique name on the bus, and those names are in this list, so a
        // new connection raises the count. The observer is counted both times and cancels out.
        const auto peers = [this] { return observer().interface()->registeredServiceNames().value().size(); };
        const int before = peers();
        auto power = std::make_unique<LogindPower>(stdout);
        // Gives a connection put off to the event loop the chance to show up before the count is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(peers(), before);

        power->suspend();
        QTRY_COMPARE(calls().size(), 1);
        QVERIFY(peers() > before);
    }

    // Each of the three actions is tried granted and refused. The error line is expected for a
    // refused shut-down or restart, but not for a refused sleep.
    void request_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("output");

        const QString error = QStringLiteral("Ошибка\n");
        QTest::newRow("shut-down asks PowerOff") << "powerOff" << false << "PowerOff" << QString();
        QTest::newRow("restart asks Reboot") << "reboot" << false << "Reboot" << QString();
        QTest::newRow("sleep asks Suspend") << "suspend" << false << "Suspend" << QString();
        QTest::newRow("refused shut-down prints the error line once") << "powerOff" << true << "PowerOff" << error;
        QTest::newRow("refused restart prints the error line once") << "reboot" << true << "Reboot" << error;
        QTest::newRow("refused sleep is not reported") << "suspend" << true << "Suspend" << QString();
    }

    void request()
    {
        QFETCH(QString, action);
        QFETCH(bool, refused);
        QFETCH(QString, method);
        QFETCH(QString, output);
        setRefused(method, refused);
        // Declared before the LogindPower that gets the raw pointer, so it is destroyed after it
        // and the stream stays open for as long as that object exists.
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::tmpfile(), &std::fclose);
        QVERIFY(out);
        LogindPower power(out.get());

        // Checked again right before the request, the one step that could switch off a real
        // machine.
        QVERIFY(onPrivateBus());
        if (action == QLatin1String("powerOff"))
            power.powerOff();
        else if (action == QLatin1String("reboot"))
            power.reboot();
        else
            power.suspend();
        // The request returns before logind answers: the answer comes through
        // the event loop, so nothing can have been printed yet.
        QCOMPARE(contents(out.get()), QString());

        // Polling runs the event loop, which also lets the answer reach LogindPower.
        QTRY_COMPARE(calls().size(), 1);
        const Call call = calls().at(0);
        QCOMPARE(call.method, method);
        // interactive = false: nobody is there to answer a password dialog.
        QCOMPARE(call.args, QVariantList { false });
        // Comparing variants can treat a number 0 as equal to false, so the type is checked on its
        // own.
        QCOMPARE(call.args.at(0).typeId(), QMetaType::Bool);

        if (output.isEmpty()) {
            // Give a wrongly reported reply the time to arrive before the check.
            QTest::qWait(300);
            QCOMPARE(contents(out.get()), output);
        } else {
            // First wait for the line, then wait on and compare again: the whole contents are
            // compared, so a line printed twice fails the second check.
            QTRY_COMPARE(contents(out.get()), output);
            QTest::qWait(300);
            QCOMPARE(contents(out.get()), output);
        }
        // A refused request must not be sent again, and a granted one must not be doubled.
        QCOMPARE(calls().size(), 1);
    }
};

// Creates a QCoreApplication, whose event loop delivers the D-Bus answers, and needs no display.
QTEST_GUILESS_MAIN(TestPowerLogind)
#include "tst_power_logind.moc"
