#include "dbusfixture.h"
#include "platform/sleep/sleepinhibit_linux.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The automatic sleep held off through each desktop's service, against
// python3-dbusmock (logind, and the local templates in tests/support/dbus) on a
// private session bus and a private system bus started here.

using namespace Qt::StringLiterals;

namespace {

const QString logindName = u"org.freedesktop.login1"_s;
const QString logindPath = u"/org/freedesktop/login1"_s;
const QString logindManager = u"org.freedesktop.login1.Manager"_s;
const QString templates = QStringLiteral(NK_DBUS_TEMPLATES);
const QString reason = u"Идёт отсчёт до выключения"_s;

struct Service
{
    QString file; // the template in tests/support/dbus
    QString busName;
    QString path;
    QString interface;
};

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

Service serviceNamed(const QString &file)
{
    for (const Service &s : services()) {
        if (s.file == file)
            return s;
    }
    return {};
}

QString pmHold()
{
    return u"power_management: Inhibit Ноктавель "_s + reason;
}

} // namespace

class TestSleepInhibit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    MockBuses m_buses;
    int m_connections = 0;

    // "Method arg arg" for each call the mock at name/path recorded, leaving out
    // the questions this test asks itself.
    QStringList callsOf(const QDBusConnection &bus, const QString &name, const QString &path) const
    {
        QStringList calls
            = m_buses.callsOf(bus, name, path, { u"ListInhibitors"_s, u"IsInhibited"_s, u"RequestPaths"_s });
        // The token changes with every request; the portal's path shows
        // whether it was used.
        static const QRegularExpression token(u"handle_token=[^,}]+"_s);
        for (QString &call : calls)
            call.replace(token, u"handle_token=…"_s);
        return calls;
    }

    // Every call on the session services that run, "file: Method args"; after
    // the portal's own, those on its request objects, "request N: Method", in
    // the order the portal made them.
    QStringList sessionCalls() const
    {
        QStringList result;
        for (const Service &s : services()) {
            for (const QString &call : callsOf(m_buses.sessionObserver(), s.busName, s.path))
                result << s.file + u": "_s + call;
            if (s.file != QLatin1String("inhibit_portal"))
                continue;
            const QDBusMessage reply
                = m_buses.call(m_buses.sessionObserver(), s.busName, s.path, s.interface, u"RequestPaths"_s);
            if (reply.type() != QDBusMessage::ReplyMessage)
                continue;
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
            for (qsizetype i = 0; i < paths.size(); ++i) {
                for (const QString &call : callsOf(m_buses.sessionObserver(), s.busName, paths[i].path()))
                    result << u"request %1: "_s.arg(i + 1) + call;
            }
        }
        return result;
    }

    // The services on the session bus that still hold an inhibitor of ours.
    QStringList inhibitedBy() const
    {
        QStringList result;
        for (const Service &s : services()) {
            QVariantList args;
            if (s.file == QLatin1String("gnome_session_inhibitor"))
                args << 4u;
            const QDBusMessage reply
                = m_buses.call(m_buses.sessionObserver(), s.busName, s.path, s.interface, u"IsInhibited"_s, args);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
                result << s.file;
        }
        return result;
    }

    // logind's locks, "what who why mode".
    QStringList logindLocks() const
    {
        const QDBusMessage reply
            = m_buses.call(m_buses.systemObserver(), logindName, logindPath, logindManager, u"ListInhibitors"_s);
        QStringList result;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return { u"no answer: "_s + reply.errorMessage() };
        const auto array = reply.arguments().at(0).value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString what, who, why, mode;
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
        const QString file = entry.section(u' ', 0, 0);
        const Service s = serviceNamed(file);
        QVERIFY2(!s.busName.isEmpty(), qPrintable(entry));
        // One that ends by itself once asked may be gone before it is seen.
        QVERIFY2(m_buses.startTemplate(templates + u'/' + file + u".py"_s, s.busName, entry.section(u' ', 1),
                     MockBuses::EndsOnItsOwn::Allowed),
            qPrintable(entry));
    }

    // An inhibitor on this test's buses, each opened by its own name; an empty
    // address stands for a bus that cannot be reached.
    std::unique_ptr<DesktopSleepInhibitor> makeInhibitor(QString session, QString system, bool sandboxed = false)
    {
        const int n = ++m_connections;
        if (session.isEmpty())
            session = u"unix:path=/nonexistent/nk-session"_s;
        if (system.isEmpty())
            system = u"unix:path=/nonexistent/nk-system"_s;
        SleepInhibitBuses buses;
        buses.session = [session, n] { return QDBusConnection::connectToBus(session, u"nk-session-%1"_s.arg(n)); };
        buses.system = [system, n] { return QDBusConnection::connectToBus(system, u"nk-system-%1"_s.arg(n)); };
        buses.sandboxed = [sandboxed] { return sandboxed; };
        return std::make_unique<DesktopSleepInhibitor>(buses);
    }

    // Every answer that reached the inhibitor's connections (number n) before
    // now is handed to it: a round trip on each, then the events they posted.
    void answersDelivered(int n) const
    {
        for (const QString &name : { u"nk-session-%1"_s.arg(n), u"nk-system-%1"_s.arg(n) })
            m_buses.call(QDBusConnection(name), u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                u"org.freedesktop.DBus"_s, u"GetId"_s);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString failed = m_buses.start(m_dir.path());
        if (m_buses.daemonMissing())
            QSKIP("dbus-daemon is not installed");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(m_buses.onPrivateBuses());
    }

    void cleanupTestCase() { m_buses.stop(); }

    void init()
    {
        QVERIFY2(m_buses.onPrivateBuses(), "refusing to run: the default buses are not the private ones of this test");
        QCOMPARE(m_buses.logindMock(u"ClearCalls"_s).type(), QDBusMessage::ReplyMessage);
    }

    void cleanup() { QVERIFY(m_buses.stopTemplates()); }

    // One hold takes exactly one inhibitor on the session bus and logind's
    // idle lock. Outside a sandbox: PowerManagement, then gnome-session, and
    // the portal only when neither is on the bus; in a sandbox the portal
    // first. The portal holds only once its request answers 0. The release
    // lets go of both, and its `then` comes only once the session's inhibitor
    // is gone.
    void holdsOneInhibitorAndTheIdleLock_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("mocks");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QStringList>("held"); // the calls after the hold
        QTest::addColumn<QString>("holder"); // the mock that holds; "" for none
        QTest::addColumn<QStringList>("released"); // the calls added by the release

        const QString portal = u"inhibit_portal"_s;
        const QString pm = u"power_management"_s;
        const QString gnome = u"gnome_session_inhibitor"_s;
        const QString refused = u" {\"refuse\": \"org.freedesktop.DBus.Error.AccessDenied\"}"_s;
        const QString portalHold = u"inhibit_portal: Inhibit  4 {handle_token=…,reason="_s + reason + u"}"_s;
        const QString pmHold = u"power_management: Inhibit Ноктавель "_s + reason;
        const QString gnomeHold = u"gnome_session_inhibitor: Inhibit noktavel 0 "_s + reason + u" 4"_s;
        const QString close = u"request 1: Close"_s;
        const QString pmRelease = u"power_management: UnInhibit 1001"_s;
        const QString gnomeRelease = u"gnome_session_inhibitor: Uninhibit 2001"_s;

        // GNOME's portal passes the request on to gnome-session in a shape it
        // refuses, and still answers 0: the desktop's own service is asked.
        QTest::newRow("PowerManagement first, though the portal and gnome-session run")
            << QStringList { portal, pm, gnome } << false << QStringList { pmHold } << pm << QStringList { pmRelease };
        QTest::newRow("gnome-session without PowerManagement, though the portal runs") << QStringList { portal,
            gnome } << false << QStringList { gnomeHold } << gnome << QStringList { gnomeRelease };
        QTest::newRow("gnome-session when PowerManagement refuses")
            << QStringList { pm + refused, gnome } << false << QStringList { pmHold, gnomeHold } << gnome
            << QStringList { gnomeRelease };
        QTest::newRow("both there and refusing: the portal is not asked")
            << QStringList { portal, pm + refused, gnome + refused } << false << QStringList { pmHold, gnomeHold }
            << QString() << QStringList {};
        QTest::newRow("the portal when neither is on the bus")
            << QStringList { portal } << false << QStringList { portalHold } << portal << QStringList { close };
        QTest::newRow("the portal answering before its reply comes")
            << QStringList { portal + u" {\"response_first\": true}"_s } << false << QStringList { portalHold }
            << portal << QStringList { close };
        // Its path is known only from the reply, so its Response must come a
        // while after it to be heard at all.
        QTest::newRow("an older portal's own request path")
            << QStringList { portal + u" {\"old_handle\": true, \"response_delay\": 1}"_s } << false
            << QStringList { portalHold } << portal << QStringList { close };
        // Xfce's portal answers 2 within milliseconds.
        QTest::newRow("the portal answering 2: nothing held")
            << QStringList { portal + u" {\"response\": 2}"_s } << false << QStringList { portalHold } << QString()
            << QStringList {};
        QTest::newRow("the portal never answering: refused, and its request closed")
            << QStringList { portal + u" {\"response\": null}"_s } << false << QStringList { portalHold, close }
            << QString() << QStringList {};
        QTest::newRow("sandboxed: the portal first") << QStringList { portal, pm, gnome } << true
                                                     << QStringList { portalHold } << portal << QStringList { close };
        QTest::newRow("sandboxed: PowerManagement when the portal answers 2")
            << QStringList { portal + u" {\"response\": 2}"_s, pm, gnome } << true << QStringList { portalHold, pmHold }
            << pm << QStringList { pmRelease };
        QTest::newRow("sandboxed: PowerManagement when the portal never answers")
            << QStringList { portal + u" {\"response\": null}"_s, pm } << true
            << QStringList { portalHold, close, pmHold } << pm << QStringList { pmRelease };
        QTest::newRow("sandboxed: PowerManagement when the portal refuses the call") << QStringList { portal + refused,
            pm, gnome } << true << QStringList { portalHold, pmHold } << pm << QStringList { pmRelease };
        // Any program may own the portal's name.
        QTest::newRow("sandboxed: PowerManagement when the portal answers with the wrong shape")
            << QStringList { portal + u" {\"wrong_shape\": true}"_s, pm, gnome } << true
            << QStringList { u"inhibit_portal: Inhibit  4 {handle_token=…,reason="_s + reason + u"}"_s, pmHold } << pm
            << QStringList { pmRelease };
        QTest::newRow("sandboxed: gnome-session, the portal missing")
            << QStringList { gnome } << true << QStringList { gnomeHold } << gnome << QStringList { gnomeRelease };
        QTest::newRow("a gnome-session slow to release: the release still comes first")
            << QStringList { gnome + u" {\"release_delay\": 1.5}"_s } << false << QStringList { gnomeHold } << gnome
            << QStringList { gnomeRelease };
        QTest::newRow("nothing on the session bus takes it: logind's lock alone")
            << QStringList { pm + refused } << false << QStringList { pmHold } << QString() << QStringList {};
        QTest::newRow("nothing on the session bus at all") << QStringList {} << false << QStringList {} << QString() << QStringList {};
        // clang-format on
    }

    void holdsOneInhibitorAndTheIdleLock()
    {
        QFETCH(QStringList, mocks);
        QFETCH(bool, sandboxed);
        QFETCH(QStringList, held);
        QFETCH(QString, holder);
        QFETCH(QStringList, released);
        for (const QString &mock : mocks)
            startMock(mock);

        auto inhibitor = makeInhibitor(m_buses.sessionAddress(), m_buses.systemAddress(), sandboxed);
        inhibitor->hold(reason.toStdString());
        const QStringList idleLock { u"idle Ноктавель "_s + reason + u" block"_s };
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), idleLock, 10000);
        // A portal that never answers is given up on after a while.
        QTRY_COMPARE_WITH_TIMEOUT(sessionCalls(), held, 30000);
        const QStringList holders = holder.isEmpty() ? QStringList() : QStringList { holder };
        QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), holders, 10000);
        QCOMPARE(callsOf(m_buses.systemObserver(), logindName, logindPath),
            QStringList { u"Inhibit idle Ноктавель "_s + reason + u" block"_s });
        // Nothing more is asked while it is held; a portal that holds is still
        // held once the time its answer is waited for (5 s) is long past.
        QTest::qWait(holder == QLatin1String("inhibit_portal") ? 8000 : 300);
        QCOMPARE(sessionCalls(), held);
        QCOMPARE(inhibitedBy(), holders);

        int thens = 0;
        QStringList callsAtThen;
        QStringList inhibitedAtThen { u"not yet asked"_s };
        inhibitor->release([&] {
            ++thens;
            callsAtThen = sessionCalls();
            inhibitedAtThen = inhibitedBy();
        });
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        QCOMPARE(callsAtThen, held + released);
        QCOMPARE(inhibitedAtThen, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), QStringList(), 10000);
        QTest::qWait(300);
        QCOMPARE(thens, 1);
        QCOMPARE(sessionCalls(), held + released);
    }

    // A countdown that ends at once: the release comes before any answer to the
    // hold, or between the portal's reply and its Response. What the answers
    // bring is let go as it comes, and `then` waits for it.
    void releaseBeforeTheHoldIsAnswered_data()
    {
        // clang-format off
        QTest::addColumn<QString>("mock");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<bool>("afterTheReply"); // released once the portal's reply is in
        QTest::addColumn<QStringList>("calls");
        const QStringList portalCalls { u"inhibit_portal: Inhibit  4 {handle_token=…,reason="_s + reason + u"}"_s,
            u"request 1: Close"_s };
        QTest::newRow("the portal's inhibitor comes and goes") << u"inhibit_portal"_s << true << false << portalCalls;
        QTest::newRow("the portal's request closed before it answers") << u"inhibit_portal {\"response\": null}"_s << true << true << portalCalls;
        // The missing PowerManagement answers first; the next one is not asked.
        QTest::newRow("the chain stops at the release") << u"gnome_session_inhibitor"_s << false << false << QStringList {};
        // clang-format on
    }

    void releaseBeforeTheHoldIsAnswered()
    {
        QFETCH(QString, mock);
        QFETCH(bool, sandboxed);
        QFETCH(bool, afterTheReply);
        QFETCH(QStringList, calls);
        startMock(mock);
        auto inhibitor = makeInhibitor(m_buses.sessionAddress(), m_buses.systemAddress(), sandboxed);
        int thens = 0;
        QStringList inhibitedAtThen { u"not yet asked"_s };
        inhibitor->hold(reason.toStdString());
        if (afterTheReply) {
            QTRY_COMPARE_WITH_TIMEOUT(sessionCalls(), calls.mid(0, 1), 10000);
            answersDelivered(m_connections);
        }
        inhibitor->release([&] {
            ++thens;
            inhibitedAtThen = inhibitedBy();
        });
        QCOMPARE(thens, 0);
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        QCOMPARE(inhibitedAtThen, QStringList());
        QCOMPARE(sessionCalls(), calls);
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(m_buses.systemObserver(), logindName, logindPath).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), QStringList(), 10000);
        QTest::qWait(300);
        QCOMPARE(thens, 1);
        QCOMPARE(sessionCalls(), calls);
    }

    // The holding service leaves the bus mid-countdown and comes back: the
    // hold went with it, and the newcomer is asked once, holds, and is the
    // one the release goes to. One that owns its name before its inhibitors
    // are there is asked again until they are.
    void aServiceThatComesBackIsAskedAgain_data()
    {
        // clang-format off
        QTest::addColumn<QString>("mock");
        QTest::addColumn<QString>("again"); // the mock that comes back
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QStringList>("held"); // the newcomer's calls once it holds
        QTest::addColumn<QStringList>("released"); // and those the release adds
        const QString pm = u"power_management"_s;
        const QString pmHold = u"power_management: Inhibit Ноктавель "_s + reason;
        const QString gnome = u"gnome_session_inhibitor"_s;
        const QString portal = u"inhibit_portal"_s;
        QTest::newRow("PowerManagement") << pm << pm << false << QStringList { pmHold } << QStringList { u"power_management: UnInhibit 1001"_s };
        QTest::newRow("PowerManagement not ready at once, as Xfce's")
            << pm << pm + u" {\"unready_for\": 1}"_s << false << QStringList { pmHold }
            << QStringList { u"power_management: UnInhibit 1001"_s };
        QTest::newRow("gnome-session") << gnome << gnome << false
                                       << QStringList { u"gnome_session_inhibitor: Inhibit noktavel 0 "_s + reason
                                              + u" 4"_s }
                                       << QStringList { u"gnome_session_inhibitor: Uninhibit 2001"_s };
        QTest::newRow("the portal") << portal << portal << true
                                    << QStringList { u"inhibit_portal: Inhibit  4 {handle_token=…,reason="_s + reason
                                           + u"}"_s }
                                    << QStringList { u"request 1: Close"_s };
        // clang-format on
    }

    void aServiceThatComesBackIsAskedAgain()
    {
        QFETCH(QString, mock);
        QFETCH(QString, again);
        QFETCH(bool, sandboxed);
        QFETCH(QStringList, held);
        QFETCH(QStringList, released);
        startMock(mock);
        auto inhibitor = makeInhibitor(m_buses.sessionAddress(), m_buses.systemAddress(), sandboxed);
        inhibitor->hold(reason.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), QStringList { mock }, 10000);
        answersDelivered(m_connections);

        QVERIFY(m_buses.stopTemplates());
        startMock(again);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), QStringList { mock }, 10000);
        // Asked once, not again and again; one not ready at first is asked
        // (the same) until it takes it, and then no more.
        const bool unready = again.contains(u"unready_for"_s);
        const auto newcomerCalls = [&] {
            QStringList calls = sessionCalls();
            if (unready)
                calls.removeDuplicates();
            return calls;
        };
        if (unready)
            QVERIFY(sessionCalls().count(held.value(0)) >= 2);
        QTest::qWait(500);
        QCOMPARE(newcomerCalls(), held);
        const qsizetype asked = sessionCalls().size();
        QTest::qWait(500);
        QCOMPARE(sessionCalls().size(), asked);

        int thens = 0;
        QStringList inhibitedAtThen { u"not yet asked"_s };
        inhibitor->release([&] {
            ++thens;
            inhibitedAtThen = inhibitedBy();
        });
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        QCOMPARE(inhibitedAtThen, QStringList());
        QCOMPARE(newcomerCalls(), held + released);
    }

    // A login with the countdown in autostart: the desktop's service takes
    // its name only after the hold began, once the chain has ended with
    // nothing held. It is asked when it comes, from the top of the chain, and
    // one not ready at first is asked again until it is.
    void aServiceThatComesLaterIsAsked_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("before"); // on the bus when the hold begins
        QTest::addColumn<QStringList>("first"); // the calls of those that answer before `later` comes
        QTest::addColumn<QString>("later"); // comes 1 s after the chain ended
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QStringList>("held"); // all the calls once it holds
        QTest::addColumn<QString>("holder"); // "" for none
        QTest::addColumn<QStringList>("released");
        const QString pm = u"power_management"_s;
        const QString gnome = u"gnome_session_inhibitor"_s;
        const QString portal = u"inhibit_portal"_s;
        const QString refused = u" {\"refuse\": \"org.freedesktop.DBus.Error.AccessDenied\"}"_s;
        const QString pmHold = u"power_management: Inhibit Ноктавель "_s + reason;
        const QString gnomeHold = u"gnome_session_inhibitor: Inhibit noktavel 0 "_s + reason + u" 4"_s;
        const QString portalHold = u"inhibit_portal: Inhibit  4 {handle_token=…,reason="_s + reason + u"}"_s;
        const QStringList pmRelease { u"power_management: UnInhibit 1001"_s };
        QTest::newRow("PowerManagement") << QStringList {} << QStringList {} << pm << false << QStringList { pmHold } << pm << pmRelease;
        QTest::newRow("PowerManagement not ready at first, as Xfce's")
            << QStringList {} << QStringList {} << pm + u" {\"unready_for\": 1}"_s << false << QStringList { pmHold }
            << pm << pmRelease;
        QTest::newRow("gnome-session") << QStringList {} << QStringList {} << gnome << false
                                       << QStringList { gnomeHold } << gnome
                                       << QStringList { u"gnome_session_inhibitor: Uninhibit 2001"_s };
        QTest::newRow("sandboxed: the portal")
            << QStringList {} << QStringList {} << portal << true << QStringList { portalHold } << portal
            << QStringList { u"request 1: Close"_s };
        // gnome-session was there and refused: the newcomer still gets asked,
        // from the top, and takes it.
        QTest::newRow("PowerManagement after gnome-session refused")
            << QStringList { gnome + refused } << QStringList { gnomeHold } << pm << false
            << QStringList { pmHold, gnomeHold } << pm << pmRelease;
        // A desktop service is on the bus: the portal is no stand-in for it.
        QTest::newRow("the portal after PowerManagement refused: not asked")
            << QStringList { pm + refused } << QStringList { pmHold } << portal << false << QStringList { pmHold }
            << QString() << QStringList {};
        // clang-format on
    }

    void aServiceThatComesLaterIsAsked()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, first);
        QFETCH(QString, later);
        QFETCH(bool, sandboxed);
        QFETCH(QStringList, held);
        QFETCH(QString, holder);
        QFETCH(QStringList, released);
        for (const QString &mock : before)
            startMock(mock);
        auto inhibitor = makeInhibitor(m_buses.sessionAddress(), m_buses.systemAddress(), sandboxed);
        inhibitor->hold(reason.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sessionCalls(), first, 10000);
        // Every answer of the chain is in, and nothing holds.
        answersDelivered(m_connections);
        QTest::qWait(1000);
        QCOMPARE(inhibitedBy(), QStringList());

        startMock(later);
        QElapsedTimer came;
        came.start();
        const QStringList holders = holder.isEmpty() ? QStringList() : QStringList { holder };
        if (!holder.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), holders, 10000);
            qInfo("held %lld ms after %s was on the bus", came.elapsed(), qPrintable(later));
        }
        QTest::qWait(1000);
        QStringList calls = sessionCalls();
        if (later.contains(u"unready_for"_s)) {
            QVERIFY(calls.count(pmHold()) >= 2);
            calls.removeDuplicates();
        }
        QCOMPARE(calls, held);
        QCOMPARE(inhibitedBy(), holders);

        int thens = 0;
        QStringList inhibitedAtThen { u"not yet asked"_s };
        inhibitor->release([&] {
            ++thens;
            inhibitedAtThen = inhibitedBy();
        });
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        QCOMPARE(inhibitedAtThen, QStringList());
        // Listed service by service, so the release sits beside its hold.
        calls = sessionCalls();
        calls.removeDuplicates();
        QStringList expected = held + released;
        calls.sort();
        expected.sort();
        QCOMPARE(calls, expected);
    }

    // An owner of PowerManagement's name that goes before it answers the
    // countdown's Inhibit (its call ends with NoReply) held nothing; its
    // next owner is asked when it comes, or at once if it came first. Each
    // owner in `owners` comes once the one before is off the bus: one that
    // dies on the call does so by itself, one that holds is stopped.
    void anOwnerThatLeavesWhileAskedIsLost_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("owners");
        const QString pm = u"power_management"_s;
        QTest::newRow("dies before it answers the first Inhibit") << QStringList { pm + u" {\"die_on_inhibit\": 0}"_s, pm };
        QTest::newRow("leaves its name and dies 3 s later: the next owner came before the NoReply") << QStringList { pm + u" {\"die_on_inhibit\": 3}"_s, pm };
        QTest::newRow("dies while it is asked after a restart") << QStringList { pm, pm + u" {\"die_on_inhibit\": 0}"_s, pm };
        // clang-format on
    }

    void anOwnerThatLeavesWhileAskedIsLost()
    {
        QFETCH(QStringList, owners);
        const QString name = serviceNamed(u"power_management"_s).busName;
        startMock(owners.first());
        auto inhibitor = makeInhibitor(m_buses.sessionAddress(), m_buses.systemAddress());
        inhibitor->hold(reason.toStdString());
        for (qsizetype i = 0; i + 1 < owners.size(); ++i) {
            if (!owners[i].contains(u"die_on_inhibit"_s)) {
                QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), QStringList { u"power_management"_s }, 10000);
                answersDelivered(m_connections);
                QVERIFY(m_buses.stopTemplates());
            }
            QTRY_VERIFY_WITH_TIMEOUT(!m_buses.sessionObserver().interface()->isServiceRegistered(name), 10000);
            startMock(owners[i + 1]);
        }
        QElapsedTimer came;
        came.start();
        QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), QStringList { u"power_management"_s }, 10000);
        qInfo("held %lld ms after the last owner was on the bus", came.elapsed());
        // Asked once: the last owner's are the only calls of a live mock.
        QTest::qWait(500);
        QCOMPARE(sessionCalls(), QStringList { pmHold() });

        int thens = 0;
        inhibitor->release([&] { ++thens; });
        QTRY_COMPARE_WITH_TIMEOUT(thens, 1, 10000);
        QCOMPARE(inhibitedBy(), QStringList());
        QCOMPARE(sessionCalls(), (QStringList { pmHold(), u"power_management: UnInhibit 1001"_s }));
    }

    // Without buses, nothing is held and nothing fails; a release's `then`
    // still comes, once.
    void unreachableBusesAreSilent()
    {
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
        auto inhibitor = makeInhibitor(m_buses.sessionAddress(), m_buses.systemAddress());
        inhibitor->hold(reason.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), QStringList { u"power_management"_s }, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 1, 10000);
        // The mocks took them; now the answers reach the inhibitor too.
        answersDelivered(m_connections);
        if (releasedFirst)
            inhibitor->release({});
        inhibitor.reset();
        QTRY_COMPARE_WITH_TIMEOUT(inhibitedBy(), QStringList(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks(), QStringList(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestSleepInhibit)
#include "tst_sleepinhibit.moc"
