/*
 * Decides, one event at a time, which session bus service is asked to hold off sleep and what is
 * let go when the hold ends. begin() starts a round with an Ask for the top of the chain; step()
 * turns a status and an event into a new status and the commands to carry out, working on a copy
 * inside a Builder. The constructor and handle() keep the latest status between events and append
 * the commands to the caller's list. The time is passed in as nowMs, so equal input gives equal
 * results. The describe() overloads put the values into words.
 */
#include "platform/sleep/sleepinhibit_session.h"

#include <algorithm>
#include <utility>

using Service = SessionInhibit::Service;
using State = SessionInhibit::State;
using Event = SessionInhibit::Event;
using Command = SessionInhibit::Command;
using Kind = SessionInhibit::Command::Kind;
using Status = SessionInhibit::Status;
using Transition = SessionInhibit::Transition;

namespace {

Service top(const Status &s)
{
    return s.sandboxed ? Service::Portal : Service::PowerManagement;
}

// With nothing on the bus outside a sandbox this walks PowerManagement, gnome-session, portal,
// None. If PowerManagement refused, desktopServiceOnBus is set and gnome-session is the last. In a
// sandbox the portal came first, so the walk must end after gnome-session or it would go round in
// a circle.
Service next(const Status &s, Service service)
{
    switch (service) {
    case Service::Portal:
        return s.sandboxed ? Service::PowerManagement : Service::None;
    case Service::PowerManagement:
        return Service::GnomeSession;
    case Service::GnomeSession:
        // The portal stands in for them only where neither is there: its
        // backends pass the request on to them, and may say yes where they
        // fail.
        return s.sandboxed || s.desktopServiceOnBus ? Service::None : Service::Portal;
    case Service::None:
        break;
    }
    return Service::None;
}

// Whether a new owner of the service's name would be asked in a new round.
bool inChain(const Status &s, Service service)
{
    // Must agree with next(): were the portal counted after a desktop service had answered, its
    // arrival would start a round that never gets to it.
    return service == Service::PowerManagement || service == Service::GnomeSession
        || (service == Service::Portal && (s.sandboxed || !s.desktopServiceOnBus));
}

// Holds the transition being made. Each step changes the status and appends its commands, so their
// order in the list is the order of the calls here.
class Builder
{
public:
    explicit Builder(Status status)
        : t { std::move(status), {} }
    { }

    // Moves the result out, so this is the last call on a Builder.
    Transition done() { return std::move(t); }

    void ask(Service service)
    {
        t.status.state = State::Asking;
        t.status.service = service;
        // The mark belongs to the service asked before; left set, it would make a refusal by this
        // one count as a lost owner.
        t.status.ownerLeft = false;
        t.commands.push_back({ Kind::Ask, service });
    }

    void round(std::int64_t nowMs)
    {
        // The not-ready window and the pauses belong to the round, not to a service: advance() and
        // a retry leave both running.
        t.status.roundStartMs = nowMs;
        t.status.retryMs = SessionInhibit::firstRetryMs;
        // Cleared before asking, so that one arrival brings one new round and not an endless run
        // of them.
        t.status.arrival = false;
        ask(top(t.status));
    }

    // Nothing more in the chain, or the holder gone: whoever came meanwhile
    // is asked now, else the next one to come.
    void wait(std::int64_t nowMs)
    {
        if (t.status.arrival) {
            round(nowMs);
            return;
        }
        t.status.state = State::Waiting;
        t.status.service = Service::None;
        t.status.ownerLeft = false;
    }

    void advance(std::int64_t nowMs)
    {
        const Service after = next(t.status, t.status.service);
        if (after == Service::None)
            wait(nowMs);
        else
            ask(after);
    }

    void to(State state, Kind kind)
    {
        t.status.state = state;
        // The command takes its service from the status, so a caller that wants None in it must
        // set that before the call.
        t.commands.push_back({ kind, t.status.service });
    }

    Status &s() { return t.status; }
    std::vector<Command> &commands() { return t.commands; }

private:
    Transition t;
};

Transition asking(Builder b, Event event, Service about, std::int64_t nowMs)
{
    Status &s = b.s();
    // Worked out before the switch, because advance() and wait() change s.service through the same
    // reference.
    const bool desktop = s.service != Service::Portal;
    switch (event) {
    case Event::Taken:
        if (desktop) {
            // Stays set for the rest of the hold, through later rounds too, and so keeps the
            // portal out of the chain outside a sandbox.
            s.desktopServiceOnBus = true;
            s.state = State::Held;
            s.ownerLeft = false;
            // An arrival from before the hold is spent; kept, it would start a round at once when
            // the holder leaves, instead of Waiting.
            s.arrival = false;
        } else {
            // The arrival mark is kept here, since the portal may still refuse and wait() would
            // then need it.
            b.to(State::AwaitingResponse, Kind::AwaitResponse);
        }
        break;
    case Event::Missing:
        b.advance(nowMs);
        break;
    case Event::NotReady:
        if (desktop)
            s.desktopServiceOnBus = true;
        // With instant answers the pauses are 100, 200, 400, 800 and 1600 ms, which makes 3100.
        // The next would be 3200 but is cut to the 1900 left, and a NotReady at 5000 counts as a
        // refusal.
        if (!s.ownerLeft && nowMs - s.roundStartMs < SessionInhibit::notReadyForMs) {
            const std::int64_t left = SessionInhibit::notReadyForMs - (nowMs - s.roundStartMs);
            s.state = State::Retrying;
            b.commands().push_back({ Kind::Retry, s.service, int(std::min<std::int64_t>(s.retryMs, left)) });
            s.retryMs *= 2;
            break;
        }
        [[fallthrough]];
    case Event::Refused:
        if (desktop)
            s.desktopServiceOnBus = true;
        // An owner that left before it answered took nothing with it: the
        // next owner of its name is the one to ask.
        if (s.ownerLeft)
            b.wait(nowMs);
        else
            b.advance(nowMs);
        break;
    // The call is still unanswered, so the state stays and its answer decides. If the same name
    // gets a new owner before a refusal comes, arrival is set as well and wait() starts a new
    // round at once.
    case Event::OwnerLeft:
        if (about == s.service)
            s.ownerLeft = true;
        break;
    case Event::OwnerCame:
        if (inChain(s, about))
            s.arrival = true;
        break;
    case Event::Release:
        // No command yet: until the answer comes it is not known whether there is anything to
        // release. The service is kept for that Release.
        s.state = State::Abandoning;
        break;
    default:
        break;
    }
    return b.done();
}

Transition awaitingResponse(Builder b, Event event, Service about, std::int64_t nowMs)
{
    Status &s = b.s();
    switch (event) {
    case Event::ResponseHeld:
        s.state = State::Held;
        s.arrival = false;
        break;
    case Event::ResponseRefused:
        // The portal has ended the request itself.
        b.advance(nowMs);
        break;
    case Event::ResponseTimeout:
        // Closed, so that a late yes leaves nothing held.
        b.commands().push_back({ Kind::Abort, Service::Portal });
        b.advance(nowMs);
        break;
    case Event::OwnerLeft:
        if (about == Service::Portal)
            b.wait(nowMs);
        break;
    case Event::OwnerCame:
        if (inChain(s, about))
            s.arrival = true;
        break;
    case Event::Release:
        // A request still waiting for its answer is closed all the same.
        b.to(State::Releasing, Kind::Release);
        break;
    default:
        break;
    }
    return b.done();
}

} // namespace

Transition SessionInhibit::begin(bool sandboxed, std::int64_t nowMs)
{
    Status status;
    status.sandboxed = sandboxed;
    Builder b(status);
    b.round(nowMs);
    return b.done();
}

// An event that the current state has no use for returns the status as it was and no commands, so
// late answers and signals may be passed in freely.
Transition SessionInhibit::step(const Status &status, Event event, Service about, std::int64_t nowMs)
{
    Builder b(status);
    Status &s = b.s();
    switch (status.state) {
    case State::Asking:
        return asking(std::move(b), event, about, nowMs);
    case State::AwaitingResponse:
        return awaitingResponse(std::move(b), event, about, nowMs);
    case State::Held:
        if (event == Event::OwnerLeft && about == s.service)
            b.wait(nowMs); // the holder took its inhibitors along
        else if (event == Event::Release)
            b.to(State::Releasing, Kind::Release);
        break;
    case State::Retrying:
        if (event == Event::RetryDue) {
            // Asks the same service again without starting a round, so the 5000 ms still count
            // from the round's start.
            b.ask(s.service);
        } else if (event == Event::OwnerLeft && about == s.service) {
            b.wait(nowMs);
        } else if (event == Event::OwnerCame && inChain(s, about)) {
            s.arrival = true;
        } else if (event == Event::Release) {
            // Nothing is held between two tries, so the hold ends without a Release.
            s.service = Service::None;
            b.to(State::Done, Kind::Finish);
        }
        break;
    case State::Waiting:
        if (event == Event::OwnerCame && inChain(s, about))
            b.round(nowMs);
        else if (event == Event::Release)
            b.to(State::Done, Kind::Finish);
        break;
    case State::Abandoning:
        if (event == Event::Taken) {
            // The call succeeded after the hold was given up, so what it brought is released
            // before Finish.
            b.to(State::Releasing, Kind::Release);
        } else if (event == Event::Missing || event == Event::NotReady || event == Event::Refused) {
            s.service = Service::None;
            b.to(State::Done, Kind::Finish);
        }
        break;
    case State::Releasing:
        // The service stays in the status until this answer; an owner that leaves meanwhile
        // changes nothing here.
        if (event == Event::Released) {
            s.service = Service::None;
            b.to(State::Done, Kind::Finish);
        }
        break;
    case State::Done:
        break;
    }
    return b.done();
}

SessionInhibit::SessionInhibit(bool sandboxed, std::int64_t nowMs, std::vector<Command> &commands)
{
    Transition t = begin(sandboxed, nowMs);
    m_status = t.status;
    commands.insert(commands.end(), t.commands.begin(), t.commands.end());
}

void SessionInhibit::handle(Event event, Service about, std::int64_t nowMs, std::vector<Command> &commands)
{
    // The new status is stored before the caller sees the commands, so events that come from
    // carrying them out meet the new state.
    Transition t = step(m_status, event, about, nowMs);
    m_status = t.status;
    commands.insert(commands.end(), t.commands.begin(), t.commands.end());
}

std::string describe(Service service)
{
    switch (service) {
    case Service::Portal:
        return "portal";
    case Service::PowerManagement:
        return "PowerManagement";
    case Service::GnomeSession:
        return "gnome-session";
    case Service::None:
        break;
    }
    return "none";
}

std::string describe(State state)
{
    switch (state) {
    case State::Asking:
        return "Asking";
    case State::AwaitingResponse:
        return "AwaitingResponse";
    case State::Held:
        return "Held";
    case State::Retrying:
        return "Retrying";
    case State::Waiting:
        return "Waiting";
    case State::Abandoning:
        return "Abandoning";
    case State::Releasing:
        return "Releasing";
    case State::Done:
        return "Done";
    }
    return "?";
}

std::string describe(Event event)
{
    switch (event) {
    case Event::Taken:
        return "Taken";
    case Event::Missing:
        return "Missing";
    case Event::NotReady:
        return "NotReady";
    case Event::Refused:
        return "Refused";
    case Event::ResponseHeld:
        return "ResponseHeld";
    case Event::ResponseRefused:
        return "ResponseRefused";
    case Event::ResponseTimeout:
        return "ResponseTimeout";
    case Event::RetryDue:
        return "RetryDue";
    case Event::OwnerLeft:
        return "OwnerLeft";
    case Event::OwnerCame:
        return "OwnerCame";
    case Event::Release:
        return "Release";
    case Event::Released:
        return "Released";
    }
    return "?";
}

std::string describe(const Command &command)
{
    std::string kind;
    switch (command.kind) {
    case Kind::Ask:
        kind = "Ask";
        break;
    case Kind::AwaitResponse:
        kind = "AwaitResponse";
        break;
    case Kind::Retry:
        kind = "Retry";
        break;
    case Kind::Abort:
        kind = "Abort";
        break;
    case Kind::Release:
        kind = "Release";
        break;
    case Kind::Finish:
        // Names no service, as Finish is made with None.
        return "Finish";
    }
    std::string text = kind + " " + describe(command.service);
    // The pause comes last, as in "Retry PowerManagement 200".
    if (command.kind == Kind::Retry)
        text += " " + std::to_string(command.delayMs);
    return text;
}
