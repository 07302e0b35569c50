// The messenger at scale: delayed posting with many messages waiting, sends among thousands of
// ports, attach and detach on a port with 1,000 handlers, names at 64,000, and posting past
// the ring's room; each against a peer doing the same work in the same run.
//
// [SECTION] Delayed post and delivery
// [SECTION] Sends among 4,000 ports
// [SECTION] Attach and detach, 1,000 handlers
// [SECTION] Names at 64,000
// [SECTION] Posting past the ring's room
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "orvane/platform/clock.h"

#if ORVANE_BENCH_BOOST
#include "boost_signal.h"
#endif
#if ORVANE_BENCH_SIGC
#include <sigc++/sigc++.h>
#endif
#if ORVANE_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

constexpr uint32_t kStart = 1000;
constexpr uint32_t kSeed = 20261221;

void PerItem(benchmark::State& state, int64_t itemsPerIteration = 1) {
    state.SetItemsProcessed(state.iterations() * itemsPerIteration);
    benchmark::DoNotOptimize(bench::HandlerSink());
}

// ---- [SECTION] Delayed post and delivery ----------------------------------------------------
//
// A steady state with n messages waiting, due 1 ms apart: each step posts one more due n ms
// from now (behind every waiting one), moves the clock on by 1 ms and delivers the one that is
// due then.

void WaitingCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("waiting")->Arg(10)->Arg(1000)->Arg(10000)->Arg(50000);
}

// Delivers every waiting message, so that the next run starts with none.
void DrainDelayed() {
    PlatformSetClock(UINT32_MAX / 2);
    while (OVPORTTIMESLIVER() > 0) {
    }
}

void OVPORTPOST_Delayed(benchmark::State& state) {
    PlatformUseVirtualClock(kStart);
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    const auto waiting = static_cast<uint32_t>(state.range(0));
    for (uint32_t delay = 1; delay <= waiting; ++delay) {
        OVPORTPOST(ports.port(), &message, delay);
    }
    const uint64_t allocations = bench::AllocationCount();
    for (auto _ : state) {
        OVPORTPOST(ports.port(), &message, waiting + 1);
        PlatformAdvanceClock(1);
        OVPORTTIMESLICE();
    }
    state.counters["allocs_per_message"] =
        static_cast<double>(bench::AllocationCount() - allocations) /
        static_cast<double>(state.iterations());
    PerItem(state);
    DrainDelayed();
    PlatformUseRealClock();
}
BENCHMARK(OVPORTPOST_Delayed)
    ->Name("scale/delayed/OVPORTPOST+OVPORTTIMESLICE")
    ->Apply(WaitingCounts);

// The same steady state in a binary heap of (due time, sequence) over copies kept in a ring
// of reused slots, delivered with OVPORTSEND.
void BinaryHeap(benchmark::State& state) {
    PlatformUseVirtualClock(kStart);
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    struct Due {
        uint64_t key;  // due time, then sequence
        uint32_t slot;
        bool operator>(const Due& other) const { return key > other.key; }
    };
    const auto waiting = static_cast<uint32_t>(state.range(0));
    std::vector<Message> copies(waiting + 2);
    std::vector<Due> storage;
    storage.reserve(waiting + 2);
    std::priority_queue<Due, std::vector<Due>, std::greater<>> heap(std::greater<>{},
                                                                    std::move(storage));
    uint64_t sequence = 0;
    auto post = [&](uint32_t delay) {
        const uint32_t due = timeGetTime() + delay;
        const auto slot = static_cast<uint32_t>(sequence % copies.size());
        copies[slot] = message;
        copies[slot].time = due;
        heap.push({uint64_t{due} << 32 | (sequence++ & 0xFFFFFFFF), slot});
    };
    for (uint32_t delay = 1; delay <= waiting; ++delay) {
        post(delay);
    }
    for (auto _ : state) {
        post(waiting + 1);
        PlatformAdvanceClock(1);
        const uint32_t now = timeGetTime();
        while (!heap.empty() && (heap.top().key >> 32) <= now) {
            OVPORTSEND(ports.port(), &copies[heap.top().slot]);
            heap.pop();
        }
    }
    PerItem(state);
    PlatformUseRealClock();
}
BENCHMARK(BinaryHeap)->Name("scale/delayed/binary_heap+OVPORTSEND")->Apply(WaitingCounts);

// ---- [SECTION] Sends among 4,000 ports ------------------------------------------------------

constexpr int kPorts = 4000;
constexpr size_t kPicks = 4096;  // a power of two: picks cycle with a mask

struct PortSet {
    std::vector<PortId> used;    // in random order
    std::vector<PortId> unused;  // ids no port has
};

const PortSet& Ports4000() {
    static const PortSet set = [] {
        std::mt19937 random(kSeed);
        std::vector<PortId> ids(0xFFFF);
        for (size_t i = 0; i < ids.size(); ++i) {
            ids[i] = static_cast<PortId>(i + 1);
        }
        std::shuffle(ids.begin(), ids.end(), random);
        PortSet s;
        s.used.assign(ids.begin(), ids.begin() + kPorts);
        s.unused.assign(ids.begin() + kPorts, ids.begin() + kPorts + kPicks);
        while (s.used.size() < kPicks) {
            s.used.push_back(s.used[s.used.size() % kPorts]);
        }
        return s;
    }();
    return set;
}

void OVPORTSEND_4000(benchmark::State& state) {
    bench::OpenPorts open;
    const PortSet& set = Ports4000();
    for (int i = 0; i < kPorts; ++i) {
        OVPORTATTACH(set.used[i], bench::kHandlers[0]);
    }
    const std::vector<PortId>& picks = state.range(0) != 0 ? set.used : set.unused;
    Message message = bench::RequestMessage();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OVPORTSEND(picks[i++ & (kPicks - 1)], &message));
        benchmark::ClobberMemory();
    }
    PerItem(state);
}
BENCHMARK(OVPORTSEND_4000)
    ->Name("scale/send_4000_ports/OVPORTSEND")
    ->ArgName("hit")
    ->Arg(1)
    ->Arg(0);

#if ORVANE_BENCH_ABSL
// A hash map from port to its handlers; a hit stamps the message as a send does and calls them.
void AbslSend(benchmark::State& state) {
    const PortSet& set = Ports4000();
    absl::flat_hash_map<PortId, std::vector<PortHandler>> table;
    for (int i = 0; i < kPorts; ++i) {
        table[set.used[i]].push_back(bench::kHandlers[0]);
    }
    const NameId portName = ZMNAMEGET("PORTNAME");
    const std::vector<PortId>& picks = state.range(0) != 0 ? set.used : set.unused;
    Message message = bench::RequestMessage();
    size_t i = 0;
    for (auto _ : state) {
        const PortId port = picks[i++ & (kPicks - 1)];
        const auto found = table.find(port);
        if (found != table.end()) {
            message.time = timeGetTime();
            MessageSetShort(&message, portName, port);
            for (PortHandler handler : found->second) {
                handler(&message);
            }
        }
        benchmark::DoNotOptimize(found);
        benchmark::ClobberMemory();
    }
    PerItem(state);
}
BENCHMARK(AbslSend)
    ->Name("scale/send_4000_ports/absl_flat_hash_map")
    ->ArgName("hit")
    ->Arg(1)
    ->Arg(0);
#endif

// ---- [SECTION] Attach and detach, 1,000 handlers --------------------------------------------
//
// 1,000 distinct handlers on one port; each step detaches the one attached longest ago and
// attaches it again (behind the others), so the port keeps 1,000.

constexpr int kManyHandlers = 1000;

template <int N>
uint16_t Counted(Message*) {
    return 1;
}

template <int... N>
constexpr std::array<PortHandler, sizeof...(N)> MakeHandlers(std::integer_sequence<int, N...>) {
    return {Counted<N>...};
}

constexpr auto kMany = MakeHandlers(std::make_integer_sequence<int, kManyHandlers>{});

void DetachAttach(benchmark::State& state) {
    bench::OpenPorts ports;
    for (PortHandler handler : kMany) {
        OVPORTATTACH(ports.port(), handler);
    }
    int oldest = 0;
    for (auto _ : state) {
        OVPORTDETACH(ports.port(), kMany[oldest]);
        OVPORTATTACH(ports.port(), kMany[oldest]);
        oldest = oldest + 1 == kManyHandlers ? 0 : oldest + 1;
    }
    PerItem(state);
}
BENCHMARK(DetachAttach)->Name("scale/1000_handlers/OVPORTDETACH+OVPORTATTACH");

#if ORVANE_BENCH_BOOST
void BoostDetachAttach(benchmark::State& state) {
    bench::BoostSignal signal;
    std::deque<boost::signals2::connection> connections;
    for (PortHandler handler : kMany) {
        connections.push_back(signal.connect(handler));
    }
    int oldest = 0;
    for (auto _ : state) {
        connections.front().disconnect();
        connections.pop_front();
        connections.push_back(signal.connect(kMany[oldest]));
        oldest = oldest + 1 == kManyHandlers ? 0 : oldest + 1;
    }
    PerItem(state);
}
BENCHMARK(BoostDetachAttach)->Name("scale/1000_handlers/boost_signals2_disconnect+connect");
#endif

#if ORVANE_BENCH_SIGC
void SigcDetachAttach(benchmark::State& state) {
    sigc::signal<uint16_t(Message*)> signal;
    std::deque<sigc::connection> connections;
    for (PortHandler handler : kMany) {
        connections.push_back(signal.connect(sigc::ptr_fun(handler)));
    }
    int oldest = 0;
    for (auto _ : state) {
        connections.front().disconnect();
        connections.pop_front();
        connections.push_back(signal.connect(sigc::ptr_fun(kMany[oldest])));
        oldest = oldest + 1 == kManyHandlers ? 0 : oldest + 1;
    }
    PerItem(state);
}
BENCHMARK(SigcDetachAttach)->Name("scale/1000_handlers/sigc++_disconnect+connect");
#endif

// ---- [SECTION] Names at 64,000 --------------------------------------------------------------
//
// 64,000 names like those of a large host ("zm.object.12345.name"), registered once, then
// lookups of known ones in random order, and registrations of 1,000 new ones. Registration
// only ever adds, so it runs its fixed number of steps once per process (64,000 names to
// 65,000).

constexpr int kNames = 64000;
constexpr int kRegistrations = 1000;

std::vector<std::string> Texts(const char* kind, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(std::string("zm.") + kind + "." + std::to_string(i) + ".name");
    }
    return texts;
}

const std::vector<std::string>& KnownTexts() {
    static const std::vector<std::string> texts = Texts("object", kNames);
    return texts;
}

const std::vector<std::string>& NewTexts() {
    static const std::vector<std::string> texts = Texts("fresh", kRegistrations);
    return texts;
}

// Positions of the known names in random order.
const std::vector<uint32_t>& LookupOrder() {
    static const std::vector<uint32_t> order = [] {
        std::vector<uint32_t> all(kNames);
        for (uint32_t i = 0; i < all.size(); ++i) {
            all[i] = i;
        }
        std::shuffle(all.begin(), all.end(), std::mt19937(kSeed));
        return all;
    }();
    return order;
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks and mmapped ones
}

// Registers the known names with register(text) once and gives the heap they took per name.
template <class Register>
double BytesPerName(Register registerName) {
    const std::vector<std::string>& texts = KnownTexts();  // made before the count starts
    const size_t before = HeapInUse();
    for (const std::string& text : texts) {
        registerName(text);
    }
    return static_cast<double>(HeapInUse() - before) / kNames;
}

double LibraryNames() {
    static const double bytes =
        BytesPerName([](const std::string& text) { ZMNAMEGET(text.c_str()); });
    return bytes;
}

void ZMNAMEGET_Known(benchmark::State& state) {
    const double bytes = LibraryNames();
    const std::vector<std::string>& texts = KnownTexts();
    const std::vector<uint32_t>& order = LookupOrder();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZMNAMEGET(texts[order[i]].c_str()));
        i = i + 1 == order.size() ? 0 : i + 1;
    }
    state.counters["bytes_per_name"] = bytes;
    PerItem(state);
}
BENCHMARK(ZMNAMEGET_Known)->Name("scale/names_64000/ZMNAMEGET_known");

void ZMNAMEGET_New(benchmark::State& state) {
    LibraryNames();
    const std::vector<std::string>& texts = NewTexts();
    static size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZMNAMEGET(texts[next++ % texts.size()].c_str()));
    }
    PerItem(state);
}
BENCHMARK(ZMNAMEGET_New)
    ->Name("scale/names_64000/ZMNAMEGET_new")
    ->Iterations(kRegistrations)
    ->Repetitions(1);

#if ORVANE_BENCH_ABSL
// Two maps, text to id and id to text, over texts copied into an arena of 64 KB blocks: what a
// name service built on absl would keep.
class AbslNames {
  public:
    uint16_t Get(std::string_view text) {
        const auto found = ids_.find(text);
        if (found != ids_.end()) {
            return found->second;
        }
        const std::string_view stored = Store(text);
        const auto id = static_cast<uint16_t>(ids_.size() + 1);
        ids_.emplace(stored, id);
        texts_.emplace(id, stored);
        return id;
    }

  private:
    static constexpr size_t kBlock = 65536;
    std::string_view Store(std::string_view text) {
        if (blocks_.empty() || used_ + text.size() > kBlock) {
            blocks_.emplace_back(new char[kBlock]);
            used_ = 0;
        }
        char* copy = blocks_.back().get() + used_;
        std::copy(text.begin(), text.end(), copy);
        used_ += text.size();
        return {copy, text.size()};
    }
    absl::flat_hash_map<std::string_view, uint16_t> ids_;
    absl::flat_hash_map<uint16_t, std::string_view> texts_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
};

AbslNames& AbslFilled(double* bytes = nullptr) {
    static AbslNames* names = nullptr;
    static double perName = 0;
    if (names == nullptr) {
        perName = BytesPerName([](const std::string& text) {
            if (names == nullptr) {
                names = new AbslNames;
            }
            names->Get(text);
        });
    }
    if (bytes != nullptr) {
        *bytes = perName;
    }
    return *names;
}

void AbslKnown(benchmark::State& state) {
    double bytes = 0;
    AbslNames& names = AbslFilled(&bytes);
    const std::vector<std::string>& texts = KnownTexts();
    const std::vector<uint32_t>& order = LookupOrder();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names.Get(texts[order[i]]));
        i = i + 1 == order.size() ? 0 : i + 1;
    }
    state.counters["bytes_per_name"] = bytes;
    PerItem(state);
}
BENCHMARK(AbslKnown)->Name("scale/names_64000/absl_known");

void AbslNew(benchmark::State& state) {
    AbslNames& names = AbslFilled();
    const std::vector<std::string>& texts = NewTexts();
    static size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names.Get(texts[next++ % texts.size()]));
    }
    PerItem(state);
}
BENCHMARK(AbslNew)->Name("scale/names_64000/absl_new")->Iterations(kRegistrations)->Repetitions(1);
#endif

// ---- [SECTION] Posting past the ring's room -------------------------------------------------
//
// 128 posts, then slices until all are delivered: 32 go into the ring, 96 overflow and wait.

constexpr int kOverflowBatch = 128;

void OVPORTPOST_Overflow(benchmark::State& state) {
    PlatformUseVirtualClock(kStart);
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    const uint64_t allocations = bench::AllocationCount();
    for (auto _ : state) {
        for (int i = 0; i < kOverflowBatch; ++i) {
            OVPORTPOST(ports.port(), &message, 0);
        }
        for (int slice = 0; slice < kOverflowBatch / 32; ++slice) {
            OVPORTTIMESLICE();
        }
    }
    state.counters["allocs_per_message"] =
        static_cast<double>(bench::AllocationCount() - allocations) /
        static_cast<double>(state.iterations() * kOverflowBatch);
    PerItem(state, kOverflowBatch);
    PlatformUseRealClock();
}
BENCHMARK(OVPORTPOST_Overflow)->Name("scale/overflow_128/OVPORTPOST+OVPORTTIMESLICE");

// A ring that never fills: a deque of copies, delivered front first with OVPORTSEND. On the
// virtual clock as the posts are, so both read the same clock.
void DequeOverflow(benchmark::State& state) {
    PlatformUseVirtualClock(kStart);
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    std::deque<Message> queue;
    for (auto _ : state) {
        for (int i = 0; i < kOverflowBatch; ++i) {
            queue.push_back(message);
            queue.back().time = timeGetTime();
        }
        while (!queue.empty()) {
            OVPORTSEND(ports.port(), &queue.front());
            queue.pop_front();
        }
    }
    PerItem(state, kOverflowBatch);
    PlatformUseRealClock();
}
BENCHMARK(DequeOverflow)->Name("scale/overflow_128/std_deque+OVPORTSEND");

}  // namespace
