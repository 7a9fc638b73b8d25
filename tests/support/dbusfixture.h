#pragma once

// The D-Bus tests' rig: a private system bus with python3-dbusmock's logind on
// it, a private session bus for the mocks of the desktops' services, and the
// questions a test asks those mocks. Nothing here can reach the machine's buses.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

inline const QString dbusMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// One call a mock recorded.
struct MockCall
{
    QString method;
    QVariantList args;
};

// A value as the tests compare it: booleans as true/false, arrays as [a,b],
// maps as {key=value,...}, anything else as its string.
QString renderDBusValue(const QVariant &value);

class MockBuses
{
public:
    MockBuses() = default;
    ~MockBuses();
    MockBuses(const MockBuses &) = delete;
    MockBuses &operator=(const MockBuses &) = delete;

    // Starts, in `folder`, the system bus with the mock logind on it and a
    // default session bus that starts no service; makes both this process's
    // defaults, whatever the environment held. "" once they run, else why not.
    QString start(const QString &folder);
    // start() failed only because dbus-daemon is not installed: a reason to skip.
    bool daemonMissing() const { return m_daemonMissing; }
    // Ends the mocks, logind and the buses.
    void stop();

    // Every bus this process could use by default is one started here.
    bool onPrivateBuses() const;

    // A fresh session bus for the mocks in place of the one before, which
    // starts only the services of `serviceDir` (none when empty); its
    // configuration goes in `folder`. "" once it runs, else why not.
    QString startSessionBus(const QString &folder, const QString &serviceDir = {});
    // Ends the mocks and that bus; the mocks go back to the default one.
    void stopSessionBus();

    QString systemAddress() const { return m_systemAddress; }
    QString defaultSessionAddress() const { return m_defaultSessionAddress; }
    // The bus the mocks are on.
    QString sessionAddress() const;
    QDBusConnection systemObserver() const;
    QDBusConnection sessionObserver() const; // on sessionAddress()

    // Whether a mock that ends by itself, cleanly, counts as started: one that
    // dies once it is asked may be gone before its name is seen.
    enum class EndsOnItsOwn { Failed, Allowed };
    // dbusmock with `templateArgument` (a stock template's name or a file)
    // and its JSON `parameters` on the mocks' session bus; true once it owns
    // `busName` there, or as `ends` allows.
    bool startTemplate(const QString &templateArgument, const QString &busName, const QString &parameters = {},
        EndsOnItsOwn ends = EndsOnItsOwn::Failed);
    // Ends the mocks; true once their names are gone from the bus.
    bool stopTemplates();
    // The process ids of every bus and mock running now.
    QList<qint64> processIds() const;
    // The process id of the first mock started, 0 when none runs.
    qint64 firstMockPid() const;

    // A call that starts nothing and waits at most 10 s.
    QDBusMessage call(const QDBusConnection &bus, const QString &name, const QString &path, const QString &interface,
        const QString &method, const QVariantList &args = {}) const;
    // A method of the mock logind's own interface (Reset, AddMethod, ClearCalls...).
    QDBusMessage logindMock(const QString &method, const QVariantList &args = {}) const;
    // Adds or replaces a method of org.freedesktop.login1.Manager; "" or the error.
    QString addLogindMethod(const QString &method, const QString &in, const QString &out, const QString &code) const;

    // The calls the mock at name/path recorded, oldest first.
    QList<MockCall> mockCalls(const QDBusConnection &bus, const QString &name, const QString &path) const;
    // The same as "Method arg arg", leaving out the methods in `skip`.
    QStringList callsOf(
        const QDBusConnection &bus, const QString &name, const QString &path, const QStringList &skip = {}) const;
    // The calls on logind, as callsOf gives them.
    QStringList logindCalls() const;

private:
    QProcessEnvironment mockEnvironment() const;
    bool owned(const QString &name) const;

    QProcess m_systemBus;
    QProcess m_defaultSessionBus;
    QProcess m_sessionBus; // a session bus of startSessionBus()'s, when one runs
    QProcess m_logind;
    QString m_systemAddress;
    QString m_defaultSessionAddress;
    QString m_sessionAddress;
    bool m_daemonMissing = false;
    struct Mock
    {
        std::unique_ptr<QProcess> process;
        QString busName;
    };
    std::vector<Mock> m_mocks;
};
