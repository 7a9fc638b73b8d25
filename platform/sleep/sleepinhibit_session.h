// Only for platform/sleep/ and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one countdown's hold does on the session bus, as one state and the
// transitions each event makes from it. Nothing here touches a bus: the Linux
// adapter makes the calls the commands ask for and turns their answers, the
// owner changes of the services' names and its timers into events.
//
// The chain: PowerManagement, gnome-session, and the portal only where
// neither of them has answered (its backends pass the request on to them);
// in a sandbox the portal first, then the other two.
//
//   state            event                      next state, commands
//   Asking s         Taken                      Held s; portal: AwaitingResponse (AwaitResponse)
//                    Missing                    the next in the chain (Ask), or chain's end
//                    NotReady, round < 5 s old  Retrying s (Retry after a pause that doubles)
//                    Refused, NotReady          owner of s left meanwhile: lost; else the next
//                    OwnerLeft s                Asking s, owner marked gone
//                    OwnerCame any              Asking s, arrival marked
//                    Release                    Abandoning s
//   AwaitingResponse ResponseHeld               Held portal
//                    ResponseRefused            the next in the chain
//                    ResponseTimeout            the next (Abort: the request closed unheard)
//                    OwnerLeft portal           lost
//                    OwnerCame any              arrival marked
//                    Release                    Releasing (Release)
//   Held s           OwnerLeft s                lost
//                    Release                    Releasing (Release)
//   Retrying s       RetryDue                   Asking s (Ask)
//                    OwnerLeft s                lost
//                    OwnerCame any              arrival marked
//                    Release                    Done (Finish)
//   Waiting          OwnerCame any              a round from the top (Ask)
//                    Release                    Done (Finish)
//   Abandoning s     Taken                      Releasing (Release)
//                    any other answer           Done (Finish)
//   Releasing s      Released                   Done (Finish)
//   any              anything else              unchanged, nothing done
//
// "lost": a round from the top at once when a name of the chain got an owner
// meanwhile, else Waiting. The chain's end: the same. So a service that comes
// after the countdown started, or a new owner after one that left before it
// answered, is always asked. OwnerCame counts only for a name in the chain.
class SessionInhibit
{
public:
    enum class Service { Portal, PowerManagement, GnomeSession, None };
    enum class State {
        Asking, // an Inhibit call to `service` unanswered
        AwaitingResponse, // the portal's request made, its Response not yet come
        Held, // `service` holds
        Retrying, // `service` owns its name but is not ready yet: asked again soon
        Waiting, // nothing held; the next owner of a name in the chain is asked
        Abandoning, // released while asking: what the answer brings is let go
        Releasing, // the release of what `service` held unanswered
        Done,
    };
    enum class Event {
        Taken, // a cookie; from the portal, its request
        Missing, // nobody owns the name
        NotReady, // the name owned, the objects not there yet
        Refused, // any other error, NoReply included
        ResponseHeld, // the portal's Response 0
        ResponseRefused, // any other Response
        ResponseTimeout,
        RetryDue,
        OwnerLeft, // of the name of `about`
        OwnerCame, // of the name of `about`
        Release,
        Released, // the release call answered, whatever it said
    };
    struct Command
    {
        enum class Kind {
            Ask, // send Inhibit to `service`
            AwaitResponse, // wait for the portal's Response, within the usual bound
            Retry, // RetryDue after `delayMs`
            Abort, // close the portal's request, the answer not awaited
            Release, // let go of what `service` holds; Released follows
            Finish, // nothing is held on the session bus any more
        };
        Kind kind;
        Service service = Service::None;
        int delayMs = 0;
        bool operator==(const Command &) const = default;
    };

    // Everything the next transition depends on.
    struct Status
    {
        State state = State::Waiting;
        Service service = Service::None; // asked, holding, or being released
        bool sandboxed = false;
        bool desktopServiceOnBus = false; // PowerManagement or gnome-session answered
        bool ownerLeft = false; // the owner of `service` left while it was asked
        bool arrival = false; // a name of the chain got an owner while asking
        std::int64_t roundStartMs = 0; // when the chain was last begun from the top
        int retryMs = 0; // the next pause before a not-ready service is asked again
        bool operator==(const Status &) const = default;
    };
    struct Transition
    {
        Status status;
        std::vector<Command> commands;
    };

    // A service not ready yet is asked again for this long from the start of
    // its round, first after firstRetryMs.
    static constexpr int notReadyForMs = 5000;
    static constexpr int firstRetryMs = 100;

    static Transition begin(bool sandboxed, std::int64_t nowMs);
    static Transition step(const Status &status, Event event, Service about, std::int64_t nowMs);

    explicit SessionInhibit(bool sandboxed, std::int64_t nowMs, std::vector<Command> &commands);
    // One that stands still in `status` (a hold with no session bus).
    explicit SessionInhibit(Status status)
        : m_status(status)
    { }
    // Applies the event; the commands to carry out are appended to `commands`.
    void handle(Event event, Service about, std::int64_t nowMs, std::vector<Command> &commands);
    const Status &status() const { return m_status; }

private:
    Status m_status;
};

// For test failures: "Asking PowerManagement", "Ask gnome-session" and so on.
std::string describe(SessionInhibit::Service service);
std::string describe(SessionInhibit::State state);
std::string describe(SessionInhibit::Event event);
std::string describe(const SessionInhibit::Command &command);
