// The port system against a plain model of it: seeded random operations, handlers that act
// again on the system while they run, and a virtual clock. Both sides log every handler call
// (handler, message, its time and PORTNAME) and every result; the logs must be identical.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "messenger/ports/port_system.h"
#include "orvane/platform/clock.h"

namespace {

// Drives the real port system and a model of plain containers with the same random actions and
// compares what they log. Operations draws a top-level action and a short script; Execute runs the
// action on each side, and a handler call takes the next scripted action through Execute again, so
// calls nest. Port state carries over from step to step, while logs and scripts are renewed for
// each. The clock moves only before the two sides run, so both see the same time within a step.
constexpr NameId kPortName = 1;  // stamped into every delivered message
constexpr NameId kTagKey = 2;    // the field that tells the messages apart
constexpr uint32_t kStart = 1000;
constexpr int kHandlers = 8;
constexpr int kNullHandler = -1;
constexpr size_t kRingSlots = 32;
constexpr size_t kLockEntries = 32;
constexpr int kSteps = 100000;
// Port ids: 0 (never a port), neighbours, and ids sharing a home slot in a 256-slot table.
constexpr std::array<PortId, 8> kPorts = {0, 1, 2, 3, 4, 40, 257, 513};

// ---- Actions ----------------------------------------------------------------------------------

enum class Kind {
    Attach,
    Detach,
    DetachSelf,  // a handler detaches itself from the port it is called for
    Send,
    SendCurrent,  // a handler sends the message it was given on
    Post,
    PostCurrent,  // a handler posts the message it was given
    Burst,        // several posts in a row: ring overflow
    Slice,
    Sliver,
    Full,
    Initialize,
    Close,
    AttachLock,
    DetachLock,
    Advance,  // the clock moves; top level only
};

struct Action {
    Kind kind;
    PortId port = 0;
    int handler = 0;
    uint32_t delay = 0;
    bool stamped = false;  // OVTIMESTAMP with offset before a post with delay 0
    uint32_t offset = 0;
    uint32_t tag = 0;
    uint32_t count = 0;
};

std::string Describe(const Action& a) {
    // Indexed by the value of Kind, so the order must follow the enum.
    static const char* const kNames[] = {
        "attach",       "detach",      "detach-self", "send",   "send-current", "post",
        "post-current", "burst",       "slice",       "sliver", "full",         "initialize",
        "close",        "attach-lock", "detach-lock", "advance"};
    std::ostringstream out;
    out << kNames[static_cast<int>(a.kind)] << " port " << a.port << " handler " << a.handler
        << " delay " << a.delay << (a.stamped ? " stamped +" : " offset ") << a.offset << " tag "
        << a.tag << " count " << a.count;
    return out.str();
}

// ---- Logs ------------------------------------------------------------------------------------

struct Event {
    char what;  // 'c': a handler call; 'r': a result
    // The handler number for a call, the Kind for a result, or -1 for the ring check that ends
    // each step.
    int32_t a;
    // Tag, time and PORTNAME for a call; for a result b holds the value and the other two stay 0.
    uint32_t b, c, d;
    bool operator==(const Event&) const = default;
};

std::string Describe(const Event& e) {
    std::ostringstream out;
    if (e.what == 'c') {
        out << "call handler " << e.a << " tag " << e.b << " time " << e.c << " PORTNAME " << e.d;
    } else {
        // Values are stored unsigned; the cast back prints the -1 of a sliver without a ring as -1
        // and not as 4294967295.
        out << "result of kind " << e.a << ": " << static_cast<int32_t>(e.b);
    }
    return out.str();
}

using Log = std::vector<Event>;

// The handler actions of one step, taken in call order by whichever side runs.
struct Script {
    std::vector<Action> actions;
    size_t next = 0;
};

// Runs one action on either side; current is the message a running handler was given (null at
// the top level), self that handler.
template <class Side>
void Execute(Side& side, const Action& a, typename Side::Msg* current, int self) {
    Log& log = side.log;
    // The call on the side returns before its result is logged, so whatever nested handlers log
    // stands ahead of the result of the action that set them off.
    auto result = [&](int32_t value) {
        log.push_back({'r', static_cast<int32_t>(a.kind), static_cast<uint32_t>(value), 0, 0});
    };
    auto post = [&](uint32_t tag, uint32_t delay, bool stamped, uint32_t offset) {
        typename Side::Msg message = Side::Make(tag);
        if (stamped) {
            result(static_cast<int32_t>(side.TimeStamp(&message, offset)));
        }
        result(side.Post(a.port, &message, delay));
    };
    switch (a.kind) {
        case Kind::Attach:
            result(side.Attach(a.port, a.handler));
            break;
        case Kind::Detach:
            result(side.Detach(a.port, a.handler));
            break;
        case Kind::DetachSelf:
            // Without a given message the kinds that need one log nothing, on either side alike.
            // TopLevel does not draw them.
            if (current != nullptr) {
                result(side.Detach(Side::PortOf(*current), self));
            }
            break;
        case Kind::Send: {
            typename Side::Msg message = Side::Make(a.tag);
            result(side.Send(a.port, &message));
            break;
        }
        case Kind::SendCurrent:
            if (current != nullptr) {
                result(side.Send(a.port, current));
            }
            break;
        case Kind::Post:
            post(a.tag, a.delay, a.stamped, a.offset);
            break;
        case Kind::PostCurrent:
            if (current != nullptr) {
                result(side.Post(a.port, current, a.delay));
            }
            break;
        case Kind::Burst:
            for (uint32_t i = 0; i < a.count; ++i) {
                post(a.tag + i, 0, false, 0);
            }
            break;
        case Kind::Slice:
            // There is no result to log; a slice shows only in the handler calls it makes and the
            // state it leaves behind.
            side.TimeSlice();
            break;
        case Kind::Sliver:
            result(side.TimeSliver());
            break;
        case Kind::Full:
            result(side.Full());
            break;
        case Kind::Initialize:
            result(side.Initialize());
            break;
        case Kind::Close:
            result(side.Close());
            break;
        case Kind::AttachLock:
            result(side.AttachLock(a.port, a.handler));
            break;
        case Kind::DetachLock:
            result(side.DetachLock(a.port, a.handler));
            break;
        case Kind::Advance:
            break;  // done once, outside both sides
    }
}

// What a handler does when called: log the call, then take the script's next action.
template <class Side>
void HandlerCalled(Side& side, int handler, typename Side::Msg* message) {
    side.log.push_back(
        {'c', handler, Side::TagOf(*message), message->time, Side::PortOf(*message)});
    Script& script = side.script;
    if (script.next < script.actions.size()) {
        // The index moves on before Execute, because the action may call further handlers that
        // read the same script. They take the following actions, and once the script is used up
        // handlers only log, which ends any chain of sends.
        const Action& action = script.actions[script.next++];
        Execute(side, action, message, handler);
    }
}

// ---- The system under test ---------------------------------------------------------------

struct RealSide;
// A PortHandler gets only the message, so the handlers find their side through this pointer. It
// must be set before the first action runs.
RealSide* gReal = nullptr;

template <int N>
uint16_t RealHandler(Message* message);

constexpr std::array<PortHandler, kHandlers> kRealHandlers = {
    RealHandler<0>, RealHandler<1>, RealHandler<2>, RealHandler<3>,
    RealHandler<4>, RealHandler<5>, RealHandler<6>, RealHandler<7>};

struct RealSide {
    using Msg = Message;
    static Msg Make(uint32_t tag) {
        Message message;
        MessageInit(&message);
        MessageSetLong(&message, kTagKey, static_cast<int32_t>(tag));
        return message;
    }
    static uint32_t TagOf(const Msg& m) {
        return static_cast<uint32_t>(MessageGetLong(&m, kTagKey));
    }
    static PortId PortOf(const Msg& m) { return MessageGetShort(&m, kPortName); }
    // The check comes first because kNullHandler is -1 and cannot index the array.
    static PortHandler Handler(int h) { return h == kNullHandler ? nullptr : kRealHandlers[h]; }

    uint16_t Attach(PortId p, int h) { return ports.Attach(p, Handler(h)); }
    uint16_t Detach(PortId p, int h) { return ports.Detach(p, Handler(h)); }
    uint16_t Send(PortId p, Msg* m) { return ports.Send(p, m); }
    uint16_t Post(PortId p, Msg* m, uint32_t delay) { return ports.Post(p, m, delay); }
    uint32_t TimeStamp(Msg* m, uint32_t offset) { return ports.TimeStamp(m, offset); }
    uint16_t Full() const { return ports.Full(); }
    void TimeSlice() { ports.TimeSlice(); }
    int16_t TimeSliver() { return ports.TimeSliver(); }
    uint16_t Initialize() { return ports.Initialize(); }
    uint16_t Close() { return ports.Close(); }
    uint16_t AttachLock(PortId p, int h) { return ports.AttachLock(p, Handler(h)); }
    uint16_t DetachLock(PortId p, int h) { return ports.DetachLock(p, Handler(h)); }

    zm::PortSystem ports{kPortName};
    Log log;
    Script script;
};

template <int N>
uint16_t RealHandler(Message* message) {
    HandlerCalled(*gReal, N, message);
    return 1;
}

// ---- The model -------------------------------------------------------------------------------

// Plain containers, no cleverness: handler lists are vectors that every running dispatch keeps
// a cursor into, the ring a deque of at most 32, the delayed list a list kept in order by the
// insertion rule, the lock table 32 pairs.
struct ModelSide {
    struct Msg {
        uint32_t tag;
        uint32_t time;
        PortId portField;
    };
    static Msg Make(uint32_t tag) { return {tag, 0, 0}; }
    static uint32_t TagOf(const Msg& m) { return m.tag; }
    static PortId PortOf(const Msg& m) { return m.portField; }

    // One port's handlers in calling order. Attach creates it together with its first handler, and
    // Detach drops it from the table with the last, so a list in the table is not left empty.
    struct List {
        std::vector<int> handlers;
        std::vector<size_t*> cursors;  // of the dispatches running over it
    };
    struct Queued {
        PortId port;
        std::shared_ptr<Msg> message;
    };
    struct Waiting {
        PortId port;
        Msg message;
    };
    using Ring = std::deque<Queued>;

    uint16_t Attach(PortId port, int handler) {
        // The order of the checks decides the result: a null handler is refused with 0 even for
        // port 0, while a real handler on port 0 gets 1 and nothing is stored.
        if (!initialised || handler == kNullHandler) {
            return 0;
        }
        if (port == 0) {
            return 1;
        }
        std::shared_ptr<List>& list = table[port];
        if (list == nullptr) {
            list = std::make_shared<List>();
        }
        // A handler already in the list keeps its place and is not added again, yet the result is
        // still 1.
        if (std::find(list->handlers.begin(), list->handlers.end(), handler) ==
            list->handlers.end()) {
            list->handlers.push_back(handler);
        }
        return 1;
    }

    uint16_t Detach(PortId port, int handler) {
        if (!initialised) {
            return 0;
        }
        auto found = table.find(port);
        // A port without handlers, or a handler that is not in the list, still counts as success;
        // only an uninitialised system gives 0.
        if (found == table.end()) {
            return 1;
        }
        List& list = *found->second;
        auto at = std::find(list.handlers.begin(), list.handlers.end(), handler);
        if (at != list.handlers.end()) {
            const auto removed = static_cast<size_t>(at - list.handlers.begin());
            list.handlers.erase(at);
            // A cursor points at the next handler to call, so removing one before it must pull it
            // back. With handlers 2, 5, 7 and 5 running, the cursor is 2; if 5 detaches itself,
            // index 1 is removed, the cursor becomes 1 and 7 is called next. Removing 7 instead
            // leaves the cursor at 2, now the end.
            for (size_t* cursor : list.cursors) {
                if (removed < *cursor) {
                    --*cursor;
                }
            }
        }
        // With the last handler gone, messages still waiting for the port are turned over to port
        // 0. They keep their places but are dropped on delivery, so a later attach to the same
        // port does not receive them. The ring exists here because it is set and cleared together
        // with initialised.
        if (list.handlers.empty()) {
            for (Queued& queued : *ring) {
                queued.port = queued.port == port ? 0 : queued.port;
            }
            for (Waiting& waiting : delayed) {
                waiting.port = waiting.port == port ? 0 : waiting.port;
            }
            table.erase(found);
        }
        return 1;
    }

    uint16_t Send(PortId port, Msg* message) {
        if (!initialised || port == 0 || table.count(port) == 0) {
            return 0;
        }
        // If a handler detaches the last one and attaches again, the table gets a new list. This
        // dispatch stays on the old one and does not call the newcomer.
        const std::shared_ptr<List> list = table[port];  // kept while its dispatch runs
        message->time = timeGetTime();
        // Time and port are written into the caller's message. When a handler on port 1 sends its
        // message on to an attached port 2, the handlers still to come on port 1 see PORTNAME 2.
        message->portField = port;
        size_t cursor = 0;
        list->cursors.push_back(&cursor);
        // The size is read anew each time, so a handler attached during the dispatch is still
        // reached. The cursor moves on before the call, which lets Detach treat the running
        // handler as already passed.
        while (cursor < list->handlers.size()) {
            const int handler = list->handlers[cursor++];
            HandlerCalled(*this, handler, message);
        }
        // Dispatches nest strictly, so an inner one on the same list has removed its cursor by now
        // and the last entry is this one's.
        list->cursors.pop_back();
        return 1;
    }

    void InsertByTime(PortId port, const Msg& message) {
        const uint32_t due = message.time;
        // Only a strictly later first entry is displaced. Otherwise the search starts at the
        // second entry and stops at the first that is not earlier, so equal times do not queue in
        // order of arrival: A, B and C, all due at 10, end up as A, C, B.
        if (delayed.empty() || delayed.front().message.time > due) {
            delayed.push_front({port, message});
            return;
        }
        auto at = std::next(delayed.begin());
        while (at != delayed.end() && at->message.time < due) {
            ++at;
        }
        delayed.insert(at, {port, message});
    }

    // Does not ask whether the system is initialised or the port attached; it always returns 1. At
    // time 1000 a delay of 5 makes the message due at 1005. With delay 0 the time in the message
    // counts: 1002 waits, while 997 is raised to 1000 and goes to the ring.
    uint16_t Post(PortId port, Msg* message, uint32_t delay) {
        const uint32_t now = timeGetTime();
        if (delay != 0) {
            message->time = now + delay;
        }
        if (message->time > now) {
            InsertByTime(port, *message);
            return 1;
        }
        message->time = now;
        // A due message with no room waits in the delayed list instead of being lost. A burst of
        // 40 into an empty ring puts 32 there and 8 in the list.
        if (ring == nullptr || ring->size() == kRingSlots) {
            InsertByTime(port, *message);
        } else {
            ring->push_back({port, std::make_shared<Msg>(*message)});
        }
        return 1;
    }

    uint32_t TimeStamp(Msg* message, uint32_t offset) {
        message->time = timeGetTime() + offset;
        return message->time;
    }

    uint16_t Full() const { return ring != nullptr && ring->size() == kRingSlots ? 1 : 0; }

    // Moves the earliest waiting message if it is due. The test for a full ring is what ends the
    // loop in MoveAllDue: without it, Post would put the message straight back into the delayed
    // list, still due, and the loop would never stop.
    bool MoveDue(uint32_t now) {
        if (delayed.empty() || ring == nullptr || delayed.front().message.time > now ||
            ring->size() == kRingSlots) {
            return false;
        }
        Waiting first = delayed.front();
        delayed.pop_front();
        Post(first.port, &first.message, 0);
        return true;
    }

    void MoveAllDue() {
        const uint32_t now = timeGetTime();
        while (MoveDue(now)) {
        }
    }

    // Takes one message off the ring. True means a slot was used up, even if the port was 0 or had
    // no handlers and nobody was called. While a delivery is running, a nested attempt gets false.
    bool DeliverOne() {
        if (ring == nullptr || ring->empty() || delivering) {
            return false;
        }
        const std::shared_ptr<Ring> from = ring;  // a handler may discard it meanwhile
        const Queued head = from->front();
        if (head.port != 0) {
            delivering = true;
            Send(head.port, head.message.get());
            delivering = false;
        }
        // The head leaves only after its handlers return, so it fills one of the 32 slots while
        // they run, and a post into a full ring goes to the delayed list. Meanwhile posts add only
        // at the back and nested deliveries are refused, so the front is still this message.
        from->pop_front();
        return true;
    }

    void TimeSlice() {
        // A slice started by a handler inside another slice does nothing at all, not even moving
        // due messages.
        if (++nesting != 1) {
            --nesting;
            return;
        }
        MoveAllDue();
        if (ring != nullptr) {
            const std::shared_ptr<Ring> current = ring;
            // The count is fixed at the start, so messages posted by handlers during the slice
            // wait for a later one. If a handler closes or initialises the system, the ring is no
            // longer the one counted and the slice ends.
            for (size_t n = ring->size(); n > 0 && ring == current; --n) {
                if (!DeliverOne()) {
                    break;
                }
            }
        }
        --nesting;
    }

    int16_t TimeSliver() {
        // Due messages move even when called from within a delivery, where DeliverOne then refuses
        // and the result is 0. Without a ring the result is -1 and the delayed list stays as it
        // was.
        MoveAllDue();
        if (ring == nullptr) {
            return -1;
        }
        return DeliverOne() ? 1 : 0;
    }

    // Also works on a running system, whose handlers and queued messages are dropped, while
    // delayed messages and locks stay. The flag must be set before the loop because Attach refuses
    // otherwise. Locks are attached in table order, which sets the calling order, and a pair
    // locked twice is attached once.
    uint16_t Initialize() {
        table.clear();
        ring = std::make_shared<Ring>();
        initialised = true;
        for (const auto& [port, handler] : locks) {
            if (port != 0 && handler != kNullHandler) {
                Attach(port, handler);
            }
        }
        return 1;
    }

    uint16_t Close() {
        table.clear();
        ring = nullptr;
        initialised = false;
        return 1;
    }

    // Only records the pair; the handler is attached at the next Initialize. It works before
    // initialisation too. The same pair can fill several entries, and 0 is returned once no entry
    // is free.
    uint16_t AttachLock(PortId port, int handler) {
        if (port == 0) {
            return 0;
        }
        for (auto& lock : locks) {
            // An entry with a null handler counts as free. Locking port 5 with a null handler
            // therefore returns 1, but the next lock may overwrite it.
            if (lock.first == 0 || lock.second == kNullHandler) {
                lock = {port, handler};
                return 1;
            }
        }
        return 0;
    }

    uint16_t DetachLock(PortId port, int handler) {
        if (port == 0) {
            return 0;
        }
        // Clears the first match only, so a pair locked twice needs two calls. A handler already
        // attached to the port stays attached.
        for (auto& lock : locks) {
            if (lock.first == port && lock.second == handler) {
                lock = {0, kNullHandler};
                return 1;
            }
        }
        return 0;
    }

    bool initialised = false;
    std::map<PortId, std::shared_ptr<List>> table;
    std::shared_ptr<Ring> ring;  // a new object for every initialisation
    // Survives Close and Initialize, so a message posted before a restart can still be delivered
    // after it.
    std::list<Waiting> delayed;
    std::array<std::pair<PortId, int>, kLockEntries> locks{};
    int nesting = 0;
    // Not reset by Close or Initialize: a ring made by a running handler delivers nothing until
    // that handler's delivery has returned.
    bool delivering = false;
    Log log;
    Script script;

    // A free entry is port 0 with kNullHandler, the form DetachLock restores. Zeroed entries would
    // name handler 0, which is a real one.
    ModelSide() { locks.fill({0, kNullHandler}); }
};

// ---- Random operations ---------------------------------------------------------------------

class Operations {
  public:
    explicit Operations(uint32_t seed) : random_(seed) {}

    Action TopLevel() {
        // Weights: attach 14, detach 7, send 9, post 16, burst 3, slice 12, sliver 5, full 2,
        // initialise 1, close 1, locks 2 + 2, advance 12.
        static const std::array<std::pair<Kind, int>, 13> kWeights = {{{Kind::Attach, 14},
                                                                       {Kind::Detach, 7},
                                                                       {Kind::Send, 9},
                                                                       {Kind::Post, 16},
                                                                       {Kind::Burst, 3},
                                                                       {Kind::Slice, 12},
                                                                       {Kind::Sliver, 5},
                                                                       {Kind::Full, 2},
                                                                       {Kind::Initialize, 1},
                                                                       {Kind::Close, 1},
                                                                       {Kind::AttachLock, 2},
                                                                       {Kind::DetachLock, 2},
                                                                       {Kind::Advance, 12}}};
        return Make(Pick(kWeights));
    }

    Action InHandler() {
        static const std::array<std::pair<Kind, int>, 14> kWeights = {{{Kind::Attach, 10},
                                                                       {Kind::Detach, 8},
                                                                       {Kind::DetachSelf, 8},
                                                                       {Kind::Send, 6},
                                                                       {Kind::SendCurrent, 4},
                                                                       {Kind::Post, 10},
                                                                       {Kind::PostCurrent, 5},
                                                                       {Kind::Burst, 1},
                                                                       {Kind::Slice, 3},
                                                                       {Kind::Sliver, 4},
                                                                       {Kind::Initialize, 1},
                                                                       {Kind::Close, 1},
                                                                       {Kind::AttachLock, 1},
                                                                       {Kind::DetachLock, 1}}};
        return Make(Pick(kWeights));
    }

    // How many handler calls of a step act: mostly none or one, sometimes a chain.
    int HandlerActions() {
        // Of the ten rolls, 0 to 3 give no action, 4 to 6 one, 7 and 8 two, and 9 gives three to
        // six.
        const int roll = Uniform(0, 9);
        return roll < 4 ? 0 : roll < 7 ? 1 : roll < 9 ? 2 : Uniform(3, 6);
    }

    uint32_t Advance() {
        // Small steps make many equal due times; now and then a jump empties the list.
        return Uniform(0, 19) == 0 ? static_cast<uint32_t>(Uniform(100, 3000))
                                   : static_cast<uint32_t>(Uniform(0, 4));
    }

  private:
    template <size_t N>
    Kind Pick(const std::array<std::pair<Kind, int>, N>& weights) {
        int total = 0;
        for (const auto& w : weights) {
            total += w.second;
        }
        // The roll walks along the weights, taking off each one it passes. At the top level the
        // total is 86; a roll of 20 passes attach (14), leaving 6, which is below 7 and picks
        // detach. The roll is always below the total, so the loop finds an entry.
        int roll = Uniform(0, total - 1);
        for (const auto& w : weights) {
            if (roll < w.second) {
                return w.first;
            }
            roll -= w.second;
        }
        return weights.back().first;
    }

    Action Make(Kind kind) {
        Action a{kind};
        a.port = kPorts[static_cast<size_t>(Uniform(0, static_cast<int>(kPorts.size()) - 1))];
        // One action in 25 gets the null handler, to exercise the refusals.
        a.handler = Uniform(0, 24) == 0 ? kNullHandler : Uniform(0, kHandlers - 1);
        const int delayKind = Uniform(0, 9);
        a.delay = delayKind < 4   ? 0
                  : delayKind < 8 ? static_cast<uint32_t>(Uniform(1, 5))
                                  : static_cast<uint32_t>(Uniform(6, 2000));
        // Only posts with delay 0 can be stamped, since any other delay would overwrite the stamp.
        a.stamped = a.delay == 0 && Uniform(0, 2) == 0;
        // A negative offset becomes a large unsigned number, and the addition wraps: -3 at time
        // 1000 gives 997.
        a.offset = static_cast<uint32_t>(Uniform(-3, 6));  // in the past, now, or ahead
        a.tag = nextTag_;
        a.count = kind == Kind::Burst ? static_cast<uint32_t>(Uniform(1, 40)) : 1;
        // A burst uses up one tag per message, so a burst of 3 starting at tag 10 takes 10 to 12
        // and the next action gets 13.
        nextTag_ += a.count;
        return a;
    }

    // All draws come from the one seeded engine, so adding, removing or reordering a call changes
    // every later step of a seed. The distribution's algorithm is left to the standard library, so
    // a seed may give other steps with another one.
    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }

    std::mt19937 random_;
    uint32_t nextTag_ = 1;
};

// ---- The run ------------------------------------------------------------------------------

// Index of the first event where the logs differ, or -1.
long FirstDifference(const Log& real, const Log& model) {
    // If one log is the start of the other, the difference lies at the shorter length: 3 events
    // against 5 give index 3, which Report shows as "(nothing)" for the shorter side.
    const size_t common = std::min(real.size(), model.size());
    for (size_t i = 0; i < common; ++i) {
        if (!(real[i] == model[i])) {
            return static_cast<long>(i);
        }
    }
    return real.size() == model.size() ? -1 : static_cast<long>(common);
}

std::string Report(uint32_t seed, int step, const Action& top, const Script& script,
                   const Log& real, const Log& model, long at) {
    std::ostringstream out;
    out << "seed " << seed << ", step " << step << ": " << Describe(top) << "\n";
    for (const Action& a : script.actions) {
        out << "  handler action: " << Describe(a) << "\n";
    }
    auto show = [&](const char* who, const Log& log) {
        out << who << ": "
            << (static_cast<size_t>(at) < log.size() ? Describe(log[static_cast<size_t>(at)])
                                                     : "(nothing)")
            << " (" << log.size() << " events)\n";
    };
    out << "first difference at event " << at << "\n";
    show("system", real);
    show("model ", model);
    return out.str();
}

class PortModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PortModel, RandomOperationsMatchTheModel) {
    const uint32_t seed = GetParam();
    PlatformUseVirtualClock(kStart);
    RealSide real;
    ModelSide model;
    gReal = &real;
    Operations operations(seed);

    for (int step = 0; step < kSteps; ++step) {
        const Action top = operations.TopLevel();
        Script script;
        for (int i = operations.HandlerActions(); i > 0; --i) {
            script.actions.push_back(operations.InHandler());
        }
        if (top.kind == Kind::Advance) {
            // Moved here once for both sides; inside Execute the second side would run at a later
            // time than the first.
            PlatformAdvanceClock(operations.Advance());
        }
        real.log.clear();
        model.log.clear();
        // Each side gets its own copy with next at 0, so both take the same actions at the same
        // handler calls. Actions left over from the last step are dropped.
        real.script = script;
        model.script = script;
        Execute(real, top, nullptr, 0);
        Execute(model, top, nullptr, 0);
        // Compares the fullness of the rings after every step, so a mismatch there shows even when
        // no action asked for it. Kind -1 keeps it apart from the result of a Full action.
        real.log.push_back({'r', -1, real.Full(), 0, 0});
        model.log.push_back({'r', -1, model.Full(), 0, 0});
        const long at = FirstDifference(real.log, model.log);
        if (at >= 0) {
            FAIL() << Report(seed, step, top, script, real.log, model.log, at);
        }
    }
    gReal = nullptr;
    PlatformUseRealClock();
}

// Each seed is a test of its own with new sides, a new generator and the clock set back to kStart.
INSTANTIATE_TEST_SUITE_P(Seeds, PortModel, ::testing::Values(1u, 20260401u, 77001u, 424242u));

}  // namespace
