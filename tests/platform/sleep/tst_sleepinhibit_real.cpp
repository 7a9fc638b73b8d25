#include "platform/sleep/sleepinhibit_linux.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

// The hold in a Flatpak or Snap sandbox, where the portal is the way in, against
// the real xdg-desktop-portal, its backend and the desktop's own service behind
// it, run on private buses by tests/support/realdesktop.py.

using namespace Qt::StringLiterals;

namespace {

const QString python = u"/usr/bin/python3"_s;
const QString rigScript = QStringLiteral(NK_REALDESKTOP);
const QString reason = u"Идёт отсчёт до выключения"_s;

// What is asked of the service behind the portal.
enum class Query { PowerManagementHeld, PowerdevilInhibitions };

} // namespace

class TestSleepInhibitReal : public QObject
{
    Q_OBJECT

    QProcess m_rig;
    QString m_sessionAddress;
    QString m_systemAddress;
    int m_connections = 0;

    QDBusConnection observer() const { return QDBusConnection(u"nk-real-observer"_s); }

    QDBusMessage ask(const QString &name, const QString &path, const QString &interface, const QString &method) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(name, path, interface, method);
        call.setAutoStartService(false);
        return observer().call(call, QDBus::Block, 20000);
    }

    // What the service says it holds, in words, so that a failure shows it.
    QString held(Query query) const
    {
        if (query == Query::PowerManagementHeld) {
            const QDBusMessage reply
                = ask(u"org.freedesktop.PowerManagement"_s, u"/org/freedesktop/PowerManagement/Inhibit"_s,
                    u"org.freedesktop.PowerManagement.Inhibit"_s, u"HasInhibit"_s);
            if (reply.type() != QDBusMessage::ReplyMessage)
                return u"no answer: "_s + reply.errorMessage();
            return reply.arguments().value(0).toBool() ? u"inhibited"_s : u"not inhibited"_s;
        }
        const QDBusMessage reply
            = ask(u"org.kde.Solid.PowerManagement"_s, u"/org/kde/Solid/PowerManagement/PolicyAgent"_s,
                u"org.kde.Solid.PowerManagement.PolicyAgent"_s, u"ListInhibitions"_s);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return u"no answer: "_s + reply.errorMessage();
        QStringList items;
        const auto array = reply.arguments().value(0).value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString who, why;
            array.beginStructure();
            array >> who >> why;
            array.endStructure();
            // The portal's kde backend passes an inhibit on without a name.
            items << (who.isEmpty() ? u"(no name)"_s : who) + u": "_s + why;
        }
        array.endArray();
        return items.isEmpty() ? u"not inhibited"_s : u"inhibited: "_s + items.join(u", "_s);
    }

    // Starts the real services on buses of the rig's own; false (with the
    // rig's reason as a warning) when they do not come up. `missing` gets the
    // programs the machine does not have.
    bool startDesktop(const QStringList &services, const QString &desktop, QStringList &missing)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : env.keys()) {
            if (name.startsWith(u"DBUS_"_s))
                env.remove(name);
        }
        m_rig.setProcessEnvironment(env);
        m_rig.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_rig.start(python, QStringList { rigScript } + services + QStringList { u"--desktop"_s, desktop });
        if (!m_rig.waitForStarted(20000))
            return false;
        // Real daemons on a busy machine: a generous wait for the first line.
        QByteArray line;
        while (!line.endsWith('\n') && m_rig.state() == QProcess::Running && m_rig.waitForReadyRead(180000))
            line += m_rig.readLine();
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        for (const QJsonValue &program : reply.value(u"missing"_s).toArray())
            missing << program.toString();
        if (!missing.isEmpty())
            return false;
        m_sessionAddress = reply.value(u"session"_s).toString();
        m_systemAddress = reply.value(u"system"_s).toString();
        if (m_sessionAddress.isEmpty() || m_systemAddress.isEmpty()) {
            qWarning("%s", line.isEmpty() ? "the rig said nothing" : line.constData());
            return false;
        }
        return QDBusConnection::connectToBus(m_sessionAddress, u"nk-real-observer"_s).isConnected();
    }

    void stopDesktop()
    {
        QDBusConnection::disconnectFromBus(u"nk-real-observer"_s);
        if (m_rig.state() == QProcess::NotRunning)
            return;
        // A closed standard input ends the rig and every service it started;
        // so does SIGTERM. SIGKILL would leave the services running.
        m_rig.closeWriteChannel();
        if (!m_rig.waitForFinished(60000)) {
            m_rig.terminate();
            if (!m_rig.waitForFinished(60000)) {
                m_rig.kill();
                m_rig.waitForFinished(10000);
            }
        }
    }

    std::unique_ptr<DesktopSleepInhibitor> makeSandboxedInhibitor()
    {
        const int n = ++m_connections;
        SleepInhibitBuses buses;
        const QString session = m_sessionAddress;
        const QString system = m_systemAddress;
        buses.session = [session, n] { return QDBusConnection::connectToBus(session, u"nk-session-%1"_s.arg(n)); };
        buses.system = [system, n] { return QDBusConnection::connectToBus(system, u"nk-system-%1"_s.arg(n)); };
        buses.sandboxed = [] { return true; };
        return std::make_unique<DesktopSleepInhibitor>(buses);
    }

private Q_SLOTS:
    void cleanup() { stopDesktop(); }

    // The hold is what the service behind the portal says it holds, and it is
    // gone once the release's `then` has come. The gtk backend refuses the
    // suspend flag under Xfce (its Response is 2, not an error), so the
    // program must read the Response and go on to the desktop's own service.
    void heldThroughThePortalOrBehindIt_data()
    {
        QTest::addColumn<QStringList>("services");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<int>("query");
        QTest::addColumn<QString>("whileHeld");

        QTest::newRow("Plasma: the kde backend passes it on to powerdevil")
            << QStringList { u"powerdevil"_s, u"portal-kde"_s } << u"KDE"_s << int(Query::PowerdevilInhibitions)
            << u"inhibited: (no name): "_s + reason;
        QTest::newRow("Xfce: the gtk backend refuses, xfce4-power-manager takes it itself")
            << QStringList { u"xfce4-power-manager"_s, u"portal-gtk"_s } << u"XFCE"_s << int(Query::PowerManagementHeld)
            << u"inhibited"_s;
    }

    void heldThroughThePortalOrBehindIt()
    {
        QFETCH(QStringList, services);
        QFETCH(QString, desktop);
        QFETCH(int, query);
        QFETCH(QString, whileHeld);
        QStringList missing;
        const bool started = startDesktop(services, desktop, missing);
        if (!missing.isEmpty())
            QSKIP(qPrintable(
                u"not installed: "_s + missing.join(u", "_s) + u" (scripts/deps.sh --test installs them)"_s));
        QVERIFY2(started, "the real services did not start; see the warning above");
        const auto q = Query(query);
        QCOMPARE(held(q), u"not inhibited"_s);

        auto inhibitor = makeSandboxedInhibitor();
        inhibitor->hold(reason.toStdString());
        // powerdevil counts an inhibit only once it has lasted five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(held(q), whileHeld, 60000);

        int thens = 0;
        inhibitor->release([&] { ++thens; });
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(held(q), u"not inhibited"_s, 30000);
    }
};

QTEST_GUILESS_MAIN(TestSleepInhibitReal)
#include "tst_sleepinhibit_real.moc"
