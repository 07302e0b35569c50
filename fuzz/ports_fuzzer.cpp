// Fuzz target: the port system. A fresh PortSystem per input on a virtual clock that the input
// moves, then arbitrary sequences of every port operation; a handler that is called runs the
// operations that follow it in the input (detach itself or others, attach, send, post, slice,
// sliver, initialise, close, lock), nested a few levels deep. Checked against a model of the
// attachments and the lock table:
//   - results: attach, detach, send, sliver, full, the lock calls;
//   - every dispatch calls each handler that stays attached for the whole dispatch exactly
//     once, in attachment order, and calls no handler that was never attached;
//   - a posted message is delivered at most once, to its port, intact, not before it is due
//     (while the clock has not wrapped);
//   - the port table holds what the model holds, and nothing leaks when the system goes.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opcodes.h"
#include "orvane/platform/clock.h"
#include "ports/port_system.h"
#include "ports/port_system_probe.h"

namespace {

using fuzz::PortsOp;

constexpr NameId kPortName = 1;   // stamped into every delivered message
constexpr NameId kSerialKey = 2;  // a field holding the message's serial number
constexpr NameId kPayloadKey = 3;
constexpr int kHandlers = 8;
constexpr int kNull = -1;  // the handler argument "null"
constexpr PortId kSmallPorts = 6;
constexpr int kMaxOperations = 3000;  // nested ones included
constexpr int kMaxDepth = 4;          // handlers inside handlers
constexpr int kMaxNested = 4;         // operations one handler runs
constexpr uint64_t kClockRange = uint64_t{1} << 32;

template <int N>
uint16_t Handler(Message* message);

constexpr std::array<PortHandler, kHandlers> kHandler = {
    Handler<0>, Handler<1>, Handler<2>, Handler<3>, Handler<4>, Handler<5>, Handler<6>, Handler<7>};

PortHandler HandlerOf(int h) {
    return h == kNull ? nullptr : kHandler[h];
}

uint32_t Payload(uint32_t serial) {
    return serial * 2654435761u;
}

// One dispatch in progress: who was attached when it began, who left or joined meanwhile,
// and whom it called.
struct Frame {
    uint32_t serial;
    PortId port;
    std::vector<int> start;
    std::array<bool, kHandlers> left{};
    std::array<bool, kHandlers> joined{};
    std::vector<int> calls;
    bool inHandler = false;
};

struct PostedMessage {
    PortId port;
    uint32_t due;
    bool delivered = false;
};

struct Lock {
    PortId port = 0;
    int handler = kNull;
    bool Free() const { return port == 0 || handler == kNull; }
};

struct Run {
    explicit Run(fuzz::Input& input) : in(input) {}

    fuzz::Input& in;
    zm::PortSystem ports{kPortName};
    bool initialised = false;
    std::map<PortId, std::vector<int>> attached;
    std::array<Lock, zm::PortSystem::kLockEntries> locks{};
    std::vector<Frame> frames;
    std::map<uint32_t, PostedMessage> posted;
    uint32_t nextSerial = 1;
    int operations = 0;
    int depth = 0;
    uint64_t clockStart = 0;
    uint64_t clockMoved = 0;
    bool Wrapped() const { return clockStart + clockMoved >= kClockRange; }
};

Run* gRun = nullptr;

// ---- Checking dispatches ----------------------------------------------------------------------

void Finish(const Frame& frame) {
    std::vector<int> required;
    for (int h : frame.start) {
        if (!frame.left[h]) {
            required.push_back(h);
        }
    }
    std::vector<int> seen;
    for (int h : frame.calls) {
        FUZZ_CHECK(std::count(frame.start.begin(), frame.start.end(), h) > 0 || frame.joined[h]);
        if (std::count(required.begin(), required.end(), h) > 0) {
            seen.push_back(h);
        }
    }
    FUZZ_CHECK(seen == required);  // each once, in order
}

// Ends the dispatches that began above depth.
void FinishAbove(Run& run, size_t depth) {
    while (run.frames.size() > depth) {
        Finish(run.frames.back());
        run.frames.pop_back();
    }
}

// The dispatch a handler call belongs to: the innermost one, when it delivers this message
// and no handler of it is running; otherwise a new one, nested or following.
size_t EnterFrame(Run& run, const Message& message) {
    const auto serial = static_cast<uint32_t>(MessageGetLong(&message, kSerialKey));
    while (!run.frames.empty() && !run.frames.back().inHandler &&
           run.frames.back().serial != serial) {
        FinishAbove(run, run.frames.size() - 1);
    }
    if (!run.frames.empty() && !run.frames.back().inHandler) {
        return run.frames.size() - 1;
    }
    const PortId port = MessageGetShort(&message, kPortName);
    FUZZ_CHECK(MessageGetLong(&message, kPayloadKey) == static_cast<int32_t>(Payload(serial)));
    if (auto found = run.posted.find(serial); found != run.posted.end()) {
        PostedMessage& posted = found->second;
        FUZZ_CHECK(!posted.delivered);
        posted.delivered = true;
        FUZZ_CHECK(posted.port == port);
        FUZZ_CHECK(run.Wrapped() || message.time >= posted.due);
    }
    Frame frame{serial, port, run.attached[port], {}, {}, {}, false};
    run.frames.push_back(frame);
    return run.frames.size() - 1;
}

void NoteLeft(Run& run, PortId port, int h) {
    for (Frame& frame : run.frames) {
        if (frame.port == port) {
            frame.left[h] = true;
        }
    }
}

// ---- The model's side of each operation ---------------------------------------------------

uint16_t ModelAttach(Run& run, PortId port, int h) {
    if (!run.initialised || h == kNull) {
        return 0;  // a null handler is refused
    }
    if (port == 0) {
        return 1;
    }
    std::vector<int>& list = run.attached[port];
    if (std::count(list.begin(), list.end(), h) == 0) {
        list.push_back(h);
        for (Frame& frame : run.frames) {
            frame.joined[h] = frame.joined[h] || frame.port == port;
        }
    }
    return 1;
}

uint16_t ModelDetach(Run& run, PortId port, int h) {
    if (!run.initialised) {
        return 0;
    }
    if (h != kNull) {
        std::vector<int>& list = run.attached[port];
        list.erase(std::remove(list.begin(), list.end(), h), list.end());
        NoteLeft(run, port, h);
    }
    return 1;
}

void ModelDropAll(Run& run) {
    run.attached.clear();
    for (Frame& frame : run.frames) {
        frame.left.fill(true);
    }
}

void ModelInitialize(Run& run) {
    ModelDropAll(run);
    run.initialised = true;
    for (const Lock& lock : run.locks) {
        if (!lock.Free()) {
            ModelAttach(run, lock.port, lock.handler);
        }
    }
}

uint16_t ModelAttachLock(Run& run, PortId port, int h) {
    if (port == 0) {
        return 0;
    }
    for (Lock& lock : run.locks) {
        if (lock.Free()) {
            lock = {port, h};
            return 1;
        }
    }
    return 0;
}

uint16_t ModelDetachLock(Run& run, PortId port, int h) {
    if (port == 0) {
        return 0;
    }
    for (Lock& lock : run.locks) {
        if (lock.port == port && lock.handler == h) {
            lock = {};
            return 1;
        }
    }
    return 0;
}

// The port table against the model.
void CheckTable(const Run& run) {
    const zm::PortTable* table = zm::PortSystemProbe::Table(run.ports);
    FUZZ_CHECK((table != nullptr) == run.initialised);
    if (table == nullptr) {
        return;
    }
    for (const auto& [port, model] : run.attached) {
        const zm::HandlerList* list = table->Find(port);
        FUZZ_CHECK(model.empty() ? list == nullptr || list->count() == 0 : list != nullptr);
        // The order shows in every dispatch; here the number of handlers.
        FUZZ_CHECK(list == nullptr || list->count() == model.size());
    }
}

// ---- Decoding and running operations ------------------------------------------------------

PortId Port(fuzz::Input& in) {
    const uint8_t b = in.U8();
    return b < fuzz::kWideBelow ? static_cast<PortId>(b % (kSmallPorts + 1)) : in.U16();
}

int HandlerArg(fuzz::Input& in) {
    const uint8_t b = in.U8() % (kHandlers + 1);
    return b == kHandlers ? kNull : b;
}

Message NewMessage(Run& run, uint32_t* serial) {
    *serial = run.nextSerial++;
    Message message;
    MessageInit(&message);
    MessageSetLong(&message, kSerialKey, static_cast<int32_t>(*serial));
    MessageSetLong(&message, kPayloadKey, static_cast<int32_t>(Payload(*serial)));
    return message;
}

void Send(Run& run, PortId port) {
    uint32_t serial = 0;
    Message message = NewMessage(run, &serial);
    const Message before = message;
    const bool open = run.initialised && port != 0 && !run.attached[port].empty();
    const uint32_t now = timeGetTime();
    const uint16_t result = run.ports.Send(port, &message);
    FUZZ_CHECK(result == (open ? 1 : 0));
    if (open) {
        FUZZ_CHECK(message.time == now && MessageGetShort(&message, kPortName) == port);
    } else {
        FUZZ_CHECK(std::memcmp(&before, &message, sizeof message) == 0);
    }
}

void Post(Run& run, PortId port) {
    uint32_t serial = 0;
    Message message = NewMessage(run, &serial);
    uint32_t delay = 0;
    switch (run.in.U8() % 5) {
        case 0:
            break;
        case 1:
            delay = run.in.U8();
            break;
        case 2:
            delay = run.in.U32();
            break;
        case 3:
            FUZZ_CHECK(run.ports.TimeStamp(&message, run.in.U16()) == message.time);
            break;
        default:
            message.time = run.in.U32();  // an absolute time, maybe past
            break;
    }
    const uint32_t now = timeGetTime();
    const uint32_t when = delay != 0 ? now + delay : message.time;
    const uint32_t due = when > now ? when : now;
    run.posted[serial] = {port, due};
    FUZZ_CHECK(run.ports.Post(port, &message, delay) == 1);
    FUZZ_CHECK(message.time == due);
}

void AdvanceClock(Run& run) {
    uint32_t ms = 0;
    switch (run.in.U8() % 3) {
        case 0:
            ms = run.in.U8();
            break;
        case 1:
            ms = run.in.U16();
            break;
        default:
            ms = run.in.U32();
            break;
    }
    run.clockMoved += ms;
    PlatformAdvanceClock(ms);
}

// One operation; selfPort and self name the running handler (self is kNull outside one).
void Operate(Run& run, PortId selfPort, int self) {
    fuzz::Input& in = run.in;
    ++run.operations;
    const size_t depth = run.frames.size();
    const auto op = static_cast<PortsOp>(in.U8() % static_cast<uint8_t>(PortsOp::kCount));
    switch (op) {
        case PortsOp::kAttach: {
            const PortId port = Port(in);
            const int h = HandlerArg(in);
            const uint16_t expected = ModelAttach(run, port, h);
            const uint16_t result = run.ports.Attach(port, HandlerOf(h));
            // Port 0 with a null handler: either refusal is right.
            FUZZ_CHECK(result == expected || (port == 0 && h == kNull));
            break;
        }
        case PortsOp::kDetach:
        case PortsOp::kDetachSelf: {
            PortId port = selfPort;
            int h = self;
            if (op == PortsOp::kDetach || self == kNull) {
                port = Port(in);
                h = HandlerArg(in);
            }
            const uint16_t expected = ModelDetach(run, port, h);
            FUZZ_CHECK(run.ports.Detach(port, HandlerOf(h)) == expected);
            break;
        }
        case PortsOp::kSend:
            Send(run, Port(in));
            break;
        case PortsOp::kPost:
            Post(run, Port(in));
            break;
        case PortsOp::kTimeStamp: {
            Message message;
            MessageInit(&message);
            const uint32_t offset = in.U32();
            const uint32_t expected = timeGetTime() + offset;
            FUZZ_CHECK(run.ports.TimeStamp(&message, offset) == expected);
            FUZZ_CHECK(message.time == expected);
            break;
        }
        case PortsOp::kFull:
            FUZZ_CHECK(run.ports.Full() <= (run.initialised ? 1 : 0));
            break;
        case PortsOp::kSlice:
            run.ports.TimeSlice();
            break;
        case PortsOp::kSliver: {
            const bool ring = run.initialised;  // a handler may close meanwhile
            const int16_t result = run.ports.TimeSliver();
            FUZZ_CHECK(ring ? result == 0 || result == 1 : result == -1);
            break;
        }
        case PortsOp::kInitialize:
            ModelInitialize(run);
            FUZZ_CHECK(run.ports.Initialize() == 1);
            break;
        case PortsOp::kClose:
            ModelDropAll(run);
            run.initialised = false;
            FUZZ_CHECK(run.ports.Close() == 1);
            break;
        case PortsOp::kAttachLock: {
            const PortId port = Port(in);
            const int h = HandlerArg(in);
            FUZZ_CHECK(run.ports.AttachLock(port, HandlerOf(h)) == ModelAttachLock(run, port, h));
            break;
        }
        case PortsOp::kDetachLock: {
            const PortId port = Port(in);
            const int h = HandlerArg(in);
            FUZZ_CHECK(run.ports.DetachLock(port, HandlerOf(h)) == ModelDetachLock(run, port, h));
            break;
        }
        case PortsOp::kAdvanceClock:
            AdvanceClock(run);
            break;
        case PortsOp::kCount:
            break;
    }
    FinishAbove(run, depth);
}

template <int N>
uint16_t Handler(Message* message) {
    Run& run = *gRun;
    const size_t frame = EnterFrame(run, *message);
    run.frames[frame].calls.push_back(N);
    run.frames[frame].inHandler = true;
    const PortId port = run.frames[frame].port;
    const int nested = run.depth < kMaxDepth ? run.in.U8() % (kMaxNested + 1) : 0;
    ++run.depth;
    for (int i = 0; i < nested && run.operations < kMaxOperations && !run.in.Empty(); ++i) {
        Operate(run, port, N);
    }
    --run.depth;
    run.frames[frame].inHandler = false;
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint32_t start = std::max<uint32_t>(in.U32(), 1);  // a clock at 0 moves every message
    PlatformUseVirtualClock(start);
    Run run(in);
    run.clockStart = start;
    gRun = &run;
    while (run.operations < kMaxOperations && !in.Empty()) {
        Operate(run, 0, kNull);
        FUZZ_CHECK(run.frames.empty());
        CheckTable(run);
    }
    gRun = nullptr;
    return 0;
}
