/*
 * Drives the sleep hold's decisions as plain calls: SessionInhibit::begin and step return a
 * Transition, a new status plus the commands to carry out, and the tests compare it with expected
 * text. `at` builds a starting Status from a few words and `render` turns a Transition into one
 * line, so a table row reads as state in, event, state and commands out. Time is an argument, so
 * no test waits. The last test feeds each returned status into the next step, which the
 * single-step rows do not.
 */
#include "platform/sleep/sleepinhibit_session.h"

#include <QTest>

// The session side of the sleep hold without a bus: each state and the event
// that moves it on, as the adapter feeds them.

using namespace Qt::StringLiterals;

using Service = SessionInhibit::Service;
using State = SessionInhibit::State;
using Event = SessionInhibit::Event;
using Status = SessionInhibit::Status;

// Test data columns and QFETCH carry values by metatype, so the types used as columns are declared
// here. State needs no declaration because it travels inside a Status.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(Service)

namespace {

constexpr Service pm = Service::PowerManagement;
constexpr Service gnome = Service::GnomeSession;
constexpr Service portal = Service::Portal;
constexpr Service none = Service::None;

// `flags`: any of "sandboxed", "desktop" (a desktop service answered), "left"
// (the asked one's owner left), "arrival" (a name got an owner while asking).
Status at(State state, Service service, const QString &flags = {}, std::int64_t roundStartMs = 0, int retryMs = 100)
{
    // The defaults suit a round that began at 0 and has not paused yet, so a row's time is also
    // the age of its round.
    Status s;
    s.state = state;
    s.service = service;
    // Flags are found by substring, so their order and separator do not matter: "left arrival"
    // sets both ownerLeft and arrival.
    s.sandboxed = flags.contains(u"sandboxed"_s);
    s.desktopServiceOnBus = flags.contains(u"desktop"_s);
    s.ownerLeft = flags.contains(u"left"_s);
    s.arrival = flags.contains(u"arrival"_s);
    s.roundStartMs = roundStartMs;
    s.retryMs = retryMs;
    return s;
}

// "State service [flags] | commands"
QString render(const SessionInhibit::Transition &t)
{
    // The flags come out in this fixed order, which expected strings must follow. sandboxed,
    // roundStartMs and retryMs are not printed; a pause shows up as the number in a Retry command.
    QStringList flags;
    if (t.status.desktopServiceOnBus)
        flags << u"desktop"_s;
    if (t.status.ownerLeft)
        flags << u"left"_s;
    if (t.status.arrival)
        flags << u"arrival"_s;
    QStringList commands;
    for (const SessionInhibit::Command &c : t.commands)
        commands << QString::fromStdString(describe(c));
    QString text = QString::fromStdString(describe(t.status.state) + " " + describe(t.status.service));
    if (!flags.isEmpty())
        text += u" ["_s + flags.join(u' ') + u"]"_s;
    // The bar is written even when there are no commands, so the expected text for a step that
    // asks for nothing ends in "| " with the trailing space.
    return text + u" | "_s + commands.join(u", "_s);
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row. The
// class holds no state, so rows cannot affect each other.
class TestSessionInhibit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void begins_data()
    {
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("outside a sandbox: PowerManagement")
            << false << u"Asking PowerManagement | Ask PowerManagement"_s;
        QTest::newRow("in a sandbox: the portal") << true << u"Asking portal | Ask portal"_s;
    }

    void begins()
    {
        QFETCH(bool, sandboxed);
        QFETCH(QString, expected);
        QCOMPARE(render(SessionInhibit::begin(sandboxed, 0)), expected);
    }

    // One row for each state and event that matters; the time is 1000 ms into
    // a round begun at 0 unless the row says otherwise.
    void transitions_data()
    {
        QTest::addColumn<Status>("from");
        QTest::addColumn<Event>("event");
        QTest::addColumn<Service>("about");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<QString>("expected");
        // Values are streamed in the order of the columns above, with nowMs before expected,
        // although the lambda takes nowMs last so that most rows can leave it out. `about` names
        // the service whose owner came or left; other events pass none.
        const auto row
            = [](const char *name, Status from, Event event, Service about, const QString &expected,
                  qint64 nowMs = 1000) { QTest::newRow(name) << from << event << about << nowMs << expected; };

        // Asking: the chain, in its order.
        row("asking PowerManagement, taken", at(State::Asking, pm), Event::Taken, none,
            u"Held PowerManagement [desktop] | "_s);
        row("asking PowerManagement, missing", at(State::Asking, pm), Event::Missing, none,
            u"Asking gnome-session | Ask gnome-session"_s);
        // A refusal is still an answer, so it sets the desktop flag where Missing leaves it clear.
        // Outside a sandbox that flag later keeps the portal out of the chain.
        row("asking PowerManagement, refused", at(State::Asking, pm), Event::Refused, none,
            u"Asking gnome-session [desktop] | Ask gnome-session"_s);
        row("asking gnome-session, missing, neither answered: the portal", at(State::Asking, gnome), Event::Missing,
            none, u"Asking portal | Ask portal"_s);
        row("asking gnome-session, refused: never the portal", at(State::Asking, gnome), Event::Refused, none,
            u"Waiting none [desktop] | "_s);
        row("asking the portal, missing: the chain's end", at(State::Asking, portal), Event::Missing, none,
            u"Waiting none | "_s);
        // For the portal, Taken means just that the request was made. The hold counts once
        // ResponseHeld follows, whereas PowerManagement is Held straight from Taken.
        row("asking the portal, taken: its Response awaited", at(State::Asking, portal), Event::Taken, none,
            u"AwaitingResponse portal | AwaitResponse portal"_s);
        row("sandboxed, asking the portal, refused: PowerManagement", at(State::Asking, portal, u"sandboxed"_s),
            Event::Refused, none, u"Asking PowerManagement | Ask PowerManagement"_s);
        // In a sandbox the chain is portal, PowerManagement, gnome-session, so gnome-session is
        // the last link here and not the step before the portal.
        row("sandboxed, asking gnome-session, missing: the chain's end", at(State::Asking, gnome, u"sandboxed"_s),
            Event::Missing, none, u"Waiting none | "_s);
        // A service that came while the chain was being asked is asked once
        // the chain is through, from the top.
        row("chain's end after an arrival: a round from the top", at(State::Asking, portal, u"arrival"_s),
            Event::Missing, none, u"Asking PowerManagement | Ask PowerManagement"_s);
        row("asking, a name of the chain gets an owner", at(State::Asking, pm), Event::OwnerCame, gnome,
            u"Asking PowerManagement [arrival] | "_s);
        row("asking, the portal comes where a desktop service answered: not in the chain",
            at(State::Asking, gnome, u"desktop"_s), Event::OwnerCame, portal, u"Asking gnome-session [desktop] | "_s);
        // An owner that leaves before it answers: the next owner is asked.
        row("asking, its owner leaves", at(State::Asking, pm), Event::OwnerLeft, pm,
            u"Asking PowerManagement [left] | "_s);
        row("asking, another name's owner leaves", at(State::Asking, pm), Event::OwnerLeft, gnome,
            u"Asking PowerManagement | "_s);
        // With the owner gone, a refusal says nothing about the next owner, so the round stops in
        // Waiting instead of moving on to gnome-session as a plain refusal does.
        row("owner gone, then its NoReply: waits for the next owner", at(State::Asking, pm, u"left"_s), Event::Refused,
            none, u"Waiting none [desktop] | "_s);
        // Both left and arrival are used up by the new round, so neither may appear in the
        // expected text.
        row("owner gone, a new one came, then the NoReply: asked at once", at(State::Asking, pm, u"left arrival"_s),
            Event::Refused, none, u"Asking PowerManagement [desktop] | Ask PowerManagement"_s);
        row("owner gone, then not ready: lost, not retried", at(State::Asking, pm, u"left"_s), Event::NotReady, none,
            u"Waiting none [desktop] | "_s);
        row("owner gone before the call reached it: the next", at(State::Asking, pm, u"left"_s), Event::Missing, none,
            u"Asking gnome-session | Ask gnome-session"_s);
        // Not ready: asked again after pauses that double, within 5 s of the
        // round's start.
        row("not ready: retried after the first pause", at(State::Asking, pm), Event::NotReady, none,
            u"Retrying PowerManagement [desktop] | Retry PowerManagement 100"_s);
        // The round has 5000 - 4300 = 700 ms left, less than the 1600 ms pause that was due.
        row("not ready late in the round: the pause cut to what is left", at(State::Asking, pm, {}, 0, 1600),
            Event::NotReady, none, u"Retrying PowerManagement [desktop] | Retry PowerManagement 700"_s, 4300);
        row("not ready once the round is 5 s old: the next", at(State::Asking, pm), Event::NotReady, none,
            u"Asking gnome-session [desktop] | Ask gnome-session"_s, 5000);
        // The call is still unanswered and may yet be granted, so no Finish is issued here; the
        // Abandoning rows below settle it when the answer comes.
        row("asking, released: the answer awaited", at(State::Asking, pm), Event::Release, none,
            u"Abandoning PowerManagement | "_s);
        // No command may follow, or the same service would be asked twice at once.
        row("asking, a stale retry", at(State::Asking, pm), Event::RetryDue, none, u"Asking PowerManagement | "_s);

        // The portal's request made.
        row("awaiting, 0: held", at(State::AwaitingResponse, portal), Event::ResponseHeld, none, u"Held portal | "_s);
        row("awaiting, refused: the chain's end", at(State::AwaitingResponse, portal), Event::ResponseRefused, none,
            u"Waiting none | "_s);
        row("sandboxed, awaiting, refused: PowerManagement", at(State::AwaitingResponse, portal, u"sandboxed"_s),
            Event::ResponseRefused, none, u"Asking PowerManagement | Ask PowerManagement"_s);
        // Silence, unlike a refusal, leaves a request open, so Abort comes first and the next
        // service is asked after it.
        row("sandboxed, awaiting, silent: closed, and PowerManagement",
            at(State::AwaitingResponse, portal, u"sandboxed"_s), Event::ResponseTimeout, none,
            u"Asking PowerManagement | Abort portal, Ask PowerManagement"_s);
        row("awaiting, the portal leaves", at(State::AwaitingResponse, portal), Event::OwnerLeft, portal,
            u"Waiting none | "_s);
        row("awaiting, the portal leaves after an arrival", at(State::AwaitingResponse, portal, u"arrival"_s),
            Event::OwnerLeft, portal, u"Asking PowerManagement | Ask PowerManagement"_s);
        row("awaiting, released: the request closed", at(State::AwaitingResponse, portal), Event::Release, none,
            u"Releasing portal | Release portal"_s);

        // Held.
        row("held, the holder leaves", at(State::Held, pm, u"desktop"_s), Event::OwnerLeft, pm,
            u"Waiting none [desktop] | "_s);
        row("held, another name's owner leaves", at(State::Held, pm), Event::OwnerLeft, gnome,
            u"Held PowerManagement | "_s);
        row("held, another service comes: one inhibitor is enough", at(State::Held, gnome), Event::OwnerCame, pm,
            u"Held gnome-session | "_s);
        row("held, released", at(State::Held, gnome), Event::Release, none,
            u"Releasing gnome-session | Release gnome-session"_s);

        // Retrying a service not ready yet.
        row("retrying, the pause over", at(State::Retrying, pm), Event::RetryDue, none,
            u"Asking PowerManagement | Ask PowerManagement"_s);
        // No call is in flight during a pause, so there is no answer to wait for: the state
        // changes at once, where Asking would just note left.
        row("retrying, its owner leaves", at(State::Retrying, pm), Event::OwnerLeft, pm, u"Waiting none | "_s);
        row("retrying, another service comes", at(State::Retrying, pm), Event::OwnerCame, gnome,
            u"Retrying PowerManagement [arrival] | "_s);
        // Nothing is held or pending between two tries, so the release finishes without passing
        // through Releasing.
        row("retrying, released", at(State::Retrying, pm), Event::Release, none, u"Done none | Finish"_s);

        // Waiting for any service to come.
        row("waiting, PowerManagement comes", at(State::Waiting, none), Event::OwnerCame, pm,
            u"Asking PowerManagement | Ask PowerManagement"_s);
        row("waiting, gnome-session comes: from the top", at(State::Waiting, none), Event::OwnerCame, gnome,
            u"Asking PowerManagement | Ask PowerManagement"_s);
        row("sandboxed, waiting, PowerManagement comes: the portal first", at(State::Waiting, none, u"sandboxed"_s),
            Event::OwnerCame, pm, u"Asking portal | Ask portal"_s);
        // The portal's coming starts a whole round, not a direct call to the portal, which is
        // still the last link outside a sandbox.
        row("waiting, the portal comes, neither answered", at(State::Waiting, none), Event::OwnerCame, portal,
            u"Asking PowerManagement | Ask PowerManagement"_s);
        row("waiting, the portal comes where a desktop service refused", at(State::Waiting, none, u"desktop"_s),
            Event::OwnerCame, portal, u"Waiting none [desktop] | "_s);
        row("waiting, an owner leaves", at(State::Waiting, none), Event::OwnerLeft, pm, u"Waiting none | "_s);
        row("waiting, released", at(State::Waiting, none), Event::Release, none, u"Done none | Finish"_s);

        // Released while asking.
        row("abandoning, taken: let go", at(State::Abandoning, pm), Event::Taken, none,
            u"Releasing PowerManagement | Release PowerManagement"_s);
        // The request is closed as soon as it is known to exist, without waiting for its Response.
        row("abandoning, the portal's request: closed", at(State::Abandoning, portal), Event::Taken, none,
            u"Releasing portal | Release portal"_s);
        // Nothing was granted, so there is nothing to release, and gnome-session must not be asked
        // after the release.
        row("abandoning, missing: the chain stops", at(State::Abandoning, pm), Event::Missing, none,
            u"Done none | Finish"_s);
        row("abandoning, refused", at(State::Abandoning, gnome), Event::Refused, none, u"Done none | Finish"_s);
        row("abandoning, a service comes", at(State::Abandoning, pm), Event::OwnerCame, gnome,
            u"Abandoning PowerManagement | "_s);

        // Releasing.
        row("releasing, answered", at(State::Releasing, pm), Event::Released, none, u"Done none | Finish"_s);
        // Finish waits for Released, so the owner's leaving must not issue it as well.
        row("releasing, its owner leaves: the answer still comes", at(State::Releasing, pm), Event::OwnerLeft, pm,
            u"Releasing PowerManagement | "_s);
        row("releasing, a service comes", at(State::Releasing, pm), Event::OwnerCame, gnome,
            u"Releasing PowerManagement | "_s);
        row("done, a service comes", at(State::Done, none), Event::OwnerCame, pm, u"Done none | "_s);
        // Done stays put without commands, so a late event cannot bring a second Finish or a new
        // hold.
        row("done, a late answer", at(State::Done, none), Event::Taken, none, u"Done none | "_s);
    }

    void transitions()
    {
        QFETCH(Status, from);
        QFETCH(Event, event);
        QFETCH(Service, about);
        QFETCH(qint64, nowMs);
        QFETCH(QString, expected);
        QCOMPARE(render(SessionInhibit::step(from, event, about, nowMs)), expected);
    }

    // The round a newcomer starts is timed from its coming: a service that
    // stays not ready is asked at pauses of 100, 200, 400 ... ms, none past
    // 5 s from then, and then passed over.
    void retriesDoubleWithinTheRound()
    {
        // The starting status has its round at 0. Were it not reset to 60000 here, the first
        // NotReady would find the round far older than 5 s and skip PowerManagement without one
        // pause.
        SessionInhibit::Transition t = SessionInhibit::step(at(State::Waiting, none), Event::OwnerCame, pm, 60000);
        qint64 now = 60000;
        QStringList pauses;
        // The bound of 10 ends the loop even if the retries never stop.
        for (int i = 0; i < 10 && t.status.state == State::Asking && t.status.service == pm; ++i) {
            t = SessionInhibit::step(t.status, Event::NotReady, none, now);
            // Once the time is used up, step moves to the next service; breaking here keeps that
            // transition in `t` for the last comparison.
            if (t.status.state != State::Retrying)
                break;
            const int pause = t.commands.at(0).delayMs;
            pauses << QString::number(pause);
            now += pause;
            t = SessionInhibit::step(t.status, Event::RetryDue, none, now);
        }
        // The first five pauses add up to 3100 ms, so the sixth is cut from 3200 to 1900. That
        // brings the clock to 65000, exactly 5 s into the round, where the next NotReady passes on
        // to gnome-session.
        QCOMPARE(pauses.join(u' '), u"100 200 400 800 1600 1900"_s);
        QCOMPARE(render(t), u"Asking gnome-session [desktop] | Ask gnome-session"_s);
    }
};

// The tests need no GUI or display. The moc file is included below because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestSessionInhibit)
#include "tst_sleepinhibit_session.moc"
