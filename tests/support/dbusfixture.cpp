/*
 * Gives a test private system and session buses with a mock logind on the system bus, and turns
 * the calls the mocks recorded into plain text. start comes before the rest: it fills the
 * addresses that mockEnvironment hands to the mocks and opens the two named connections that the
 * observers look up. startSessionBus puts a second session bus in front of the default one, and
 * stopSessionBus moves the session observer back. Recorded calls pass from mockCalls through
 * callsOf to renderDBusValue.
 */
#include "dbusfixture.h"

#include "privatebus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QTest>

namespace {

const QString python = QStringLiteral("/usr/bin/python3");
const QString logindName = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString systemObserverName = QStringLiteral("nk-system-observer");
const QString sessionObserverName = QStringLiteral("nk-session-observer");
// dbusmock takes a while to come up on a busy machine.
constexpr int mockStartMs = 20000;

// Reads each entry as a string key and a variant, so it fits maps of type a{sv}. A map of a to
// true and b to 3 becomes {a=true,b=3}, in the order of the message.
QString renderMap(const QDBusArgument &map)
{
    QStringList items;
    map.beginMap();
    while (!map.atEnd()) {
        QString key;
        QDBusVariant item;
        map.beginMapEntry();
        map >> key >> item;
        map.endMapEntry();
        items << key + QLatin1Char('=') + renderDBusValue(item.variant());
    }
    map.endMap();
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

// asVariant takes one element and moves on, which is what ends the loop. A nested container comes
// back as another QDBusArgument and goes through renderDBusValue again.
QString renderArray(const QDBusArgument &array)
{
    QStringList items;
    array.beginArray();
    while (!array.atEnd())
        items << renderDBusValue(array.asVariant());
    array.endArray();
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

QVariantList readVariants(const QDBusArgument &array)
{
    QVariantList values;
    array.beginArray();
    while (!array.atEnd()) {
        QDBusVariant value;
        array >> value;
        values << value.variant();
    }
    array.endArray();
    return values;
}

// Connects `name` to `address`, in place of any connection of that name.
bool observe(const QString &address, const QString &name)
{
    // connectToBus hands back a connection that already exists under the name, whatever the
    // address, so without this the observer would stay on the earlier bus.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name).isConnected();
}

} // namespace

// QtDBus leaves containers it has no ready type for as a QDBusArgument, which is walked here by
// kind; one that is neither map nor array shows as []. An array of strings arrives already
// converted to a QStringList, hence its own case, and a and b give [a,b] either way.
QString renderDBusValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.canConvert<QDBusArgument>()) {
        const auto arg = value.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::MapType)
            return renderMap(arg);
        if (arg.currentType() == QDBusArgument::ArrayType)
            return renderArray(arg);
        return QStringLiteral("[]");
    }
    if (value.typeId() == QMetaType::QStringList)
        return QLatin1Char('[') + value.toStringList().join(QLatin1Char(',')) + QLatin1Char(']');
    return value.toString();
}

MockBuses::~MockBuses()
{
    stop();
}

QString MockBuses::start(const QString &folder)
{
    // Cleared before anything can fail, so that an early return does not leave this process
    // pointing at the buses it was started under. The two starter variables are not set again, and
    // onPrivateBuses insists that DBUS_STARTER_ADDRESS is absent.
    for (const char *name :
        { "DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE" })
        qunsetenv(name);
    const QString noServices = folder + QStringLiteral("/default-services");
    const QString systemConfig
        = writePrivateBusConfig(folder + QStringLiteral("/system-bus.conf"), QStringLiteral("system"));
    const QString sessionConfig = writePrivateBusConfig(
        folder + QStringLiteral("/default-session-bus.conf"), QStringLiteral("session"), noServices);
    if (!QDir().mkpath(noServices) || systemConfig.isEmpty() || sessionConfig.isEmpty())
        return QStringLiteral("the buses' configuration could not be written in ") + folder;
    m_systemAddress = startPrivateBus(m_systemBus, systemConfig);
    // FailedToStart means the daemon could not be launched at all, as opposed to one that ran but
    // yielded no address.
    m_daemonMissing = m_systemAddress.isEmpty() && m_systemBus.error() == QProcess::FailedToStart;
    if (m_systemAddress.isEmpty())
        return QStringLiteral("the private system bus did not start");
    m_defaultSessionAddress = startPrivateBus(m_defaultSessionBus, sessionConfig);
    if (m_defaultSessionAddress.isEmpty())
        return QStringLiteral("the private session bus did not start");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemAddress.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_defaultSessionAddress.toUtf8());
    if (!observe(m_systemAddress, systemObserverName) || !observe(m_defaultSessionAddress, sessionObserverName))
        return QStringLiteral("the test's own connections to the private buses failed");

    // mockEnvironment copies both bus addresses, so this has to follow the start of both buses.
    m_logind.setProcessEnvironment(mockEnvironment());
    m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_logind.setStandardOutputFile(QProcess::nullDevice());
    m_logind.start(python,
        { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
            QStringLiteral("logind") });
    // waitForStarted only shows that python runs. The mock can be called once its name is on the
    // bus, so that is what is waited for.
    if (!m_logind.waitForStarted()
        || !QTest::qWaitFor(
            [this] { return systemObserver().interface()->isServiceRegistered(logindName); }, mockStartMs))
        return QStringLiteral("the mock logind did not come up");
    return {};
}

// The order matters: stopSessionBus still asks the session bus whether names are gone, and may
// reconnect the session observer to the default bus, so the observers are disconnected after it.
// The mock logind ends before the bus it sits on.
void MockBuses::stop()
{
    stopSessionBus();
    QDBusConnection::disconnectFromBus(systemObserverName);
    QDBusConnection::disconnectFromBus(sessionObserverName);
    stopProcess(m_logind);
    stopProcess(m_defaultSessionBus);
    stopProcess(m_systemBus);
}

// The isEmpty tests keep a fixture that was not started from passing: an unset variable reads as
// an empty string and would equal an empty address. The session variable is compared with the
// default bus because startSessionBus leaves this process's environment alone.
bool MockBuses::onPrivateBuses() const
{
    return !m_systemAddress.isEmpty() && qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS") == m_systemAddress
        && !m_defaultSessionAddress.isEmpty()
        && qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") == m_defaultSessionAddress
        && !qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS");
}

QString MockBuses::startSessionBus(const QString &folder, const QString &serviceDir)
{
    stopSessionBus();
    const QString config
        = writePrivateBusConfig(folder + QStringLiteral("/session-bus.conf"), QStringLiteral("session"), serviceDir);
    if (config.isEmpty())
        return QStringLiteral("the session bus's configuration could not be written in ") + folder;
    // The services it starts find the system bus as the test's mocks do.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemAddress);
    // The inherited value is the address of the default session bus, and services of this new bus
    // must not be led there.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_sessionAddress = startPrivateBus(m_sessionBus, config, env);
    if (m_sessionAddress.isEmpty())
        return QStringLiteral("the private session bus did not start");
    // From here sessionObserver, and with it owned, asks the new bus, the same one that
    // sessionAddress now gives to mocks.
    if (!observe(m_sessionAddress, sessionObserverName))
        return QStringLiteral("the test's own connection to the session bus failed");
    return {};
}

void MockBuses::stopSessionBus()
{
    // Comes first because it waits for the mocks' names to vanish, which it can only ask while the
    // bus and its observer are up. It also runs when only the default session bus is in use.
    stopTemplates();
    if (m_sessionAddress.isEmpty())
        return;
    // Mocks the bus started on demand end with it.
    stopProcess(m_sessionBus);
    m_sessionAddress.clear();
    if (!m_defaultSessionAddress.isEmpty())
        observe(m_defaultSessionAddress, sessionObserverName);
}

QString MockBuses::sessionAddress() const
{
    return m_sessionAddress.isEmpty() ? m_defaultSessionAddress : m_sessionAddress;
}

QDBusConnection MockBuses::systemObserver() const
{
    return QDBusConnection(systemObserverName);
}

QDBusConnection MockBuses::sessionObserver() const
{
    return QDBusConnection(sessionObserverName);
}

// The session address is set explicitly because this process's own variable keeps naming the
// default bus while a second one runs.
QProcessEnvironment MockBuses::mockEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress());
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemAddress);
    return env;
}

bool MockBuses::owned(const QString &name) const
{
    return sessionObserver().interface()->isServiceRegistered(name);
}

bool MockBuses::startTemplate(
    const QString &templateArgument, const QString &busName, const QString &parameters, EndsOnItsOwn ends)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(mockEnvironment());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    QStringList args { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
        QStringLiteral("-t"), templateArgument };
    if (!parameters.isEmpty())
        args << QStringLiteral("-p") << parameters;
    process->start(python, args);
    const bool started = process->waitForStarted();
    // Taken before the move below; the QProcess itself stays where it is, so the pointer holds
    // until m_mocks is cleared.
    const QProcess *mock = process.get();
    // Recorded even when the start failed, so that stopTemplates cleans up after a failure too.
    m_mocks.push_back({ std::move(process), busName });
    // With EndsOnItsOwn::Allowed, a mock that has already exited with code 0 counts as started,
    // though its name may never be seen. A crash or another exit code does not count, and the wait
    // then runs to its limit.
    const auto endedCleanly = [mock] {
        return mock->state() == QProcess::NotRunning && mock->exitStatus() == QProcess::NormalExit
            && mock->exitCode() == 0;
    };
    return started
        && QTest::qWaitFor(
            [&] { return owned(busName) || (ends == EndsOnItsOwn::Allowed && endedCleanly()); }, mockStartMs);
}

// Stops all the mocks before waiting for any name, then gives each name up to 10 s to leave the
// bus. With no mocks it returns true without touching the bus, so it may run before there is an
// observer.
bool MockBuses::stopTemplates()
{
    for (Mock &mock : m_mocks)
        stopProcess(*mock.process);
    bool gone = true;
    // The wait stands left of && so that it still happens for the remaining names after one has
    // failed.
    for (const Mock &mock : m_mocks)
        gone = QTest::qWaitFor([this, &mock] { return !owned(mock.busName); }, 10000) && gone;
    m_mocks.clear();
    return gone;
}

QList<qint64> MockBuses::processIds() const
{
    QList<qint64> pids;
    for (const QProcess *p : { &m_systemBus, &m_defaultSessionBus, &m_logind, &m_sessionBus }) {
        // processId is 0 for a process that is not running, and such entries are left out.
        if (p->processId() > 0)
            pids << p->processId();
    }
    for (const Mock &mock : m_mocks) {
        if (mock.process->processId() > 0)
            pids << mock.process->processId();
    }
    return pids;
}

qint64 MockBuses::firstMockPid() const
{
    return m_mocks.empty() ? 0 : m_mocks.front().process->processId();
}

QDBusMessage MockBuses::call(const QDBusConnection &bus, const QString &name, const QString &path,
    const QString &interface, const QString &method, const QVariantList &args) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(name, path, interface, method);
    message.setArguments(args);
    // A call to a name nobody owns must fail rather than make the bus start a service for it,
    // which would change what the test observes.
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, 10000);
}

QDBusMessage MockBuses::logindMock(const QString &method, const QVariantList &args) const
{
    return call(systemObserver(), logindName, logindPath, dbusMockInterface, method, args);
}

// Returns an empty string on success, otherwise the method's name and the bus's error, ready to be
// shown by the test.
QString MockBuses::addLogindMethod(
    const QString &method, const QString &in, const QString &out, const QString &code) const
{
    const QDBusMessage reply = logindMock(
        QStringLiteral("AddMethod"), { QStringLiteral("org.freedesktop.login1.Manager"), method, in, out, code });
    return reply.type() == QDBusMessage::ReplyMessage ? QString()
                                                      : method + QStringLiteral(": ") + reply.errorMessage();
}

// Each record is a structure of time, method name and an array of variants, and must be read in
// that order. A failed GetCalls gives an empty list, the same as a mock that was not called.
QList<MockCall> MockBuses::mockCalls(const QDBusConnection &bus, const QString &name, const QString &path) const
{
    const QDBusMessage reply = call(bus, name, path, dbusMockInterface, QStringLiteral("GetCalls"));
    QList<MockCall> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const auto array = reply.arguments().at(0).value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        quint64 time = 0;
        MockCall recorded;
        array.beginStructure();
        // The time is read only to get past it to the method name.
        array >> time >> recorded.method;
        recorded.args = readVariants(array);
        array.endStructure();
        calls << recorded;
    }
    array.endArray();
    return calls;
}

// Gives one line per call, in recorded order: a method Foo called with bar and true becomes "Foo
// bar true". skip is matched against the bare method name, whatever the arguments.
QStringList MockBuses::callsOf(
    const QDBusConnection &bus, const QString &name, const QString &path, const QStringList &skip) const
{
    QStringList result;
    for (const MockCall &recorded : mockCalls(bus, name, path)) {
        if (skip.contains(recorded.method))
            continue;
        QStringList parts { recorded.method };
        for (const QVariant &arg : recorded.args)
            parts << renderDBusValue(arg);
        result << parts.join(QLatin1Char(' '));
    }
    return result;
}

QStringList MockBuses::logindCalls() const
{
    return callsOf(systemObserver(), logindName, logindPath);
}
