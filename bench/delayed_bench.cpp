// Delayed posting: 1,000 messages posted with random delays, then delivered in due order,
// against ordered containers doing the same. The virtual clock makes every run the same.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <vector>

#include "bench_support.h"
#include "orvane/platform/clock.h"

namespace {

// Times three ways of holding messages until they are due: the port system's own delayed post, a
// multimap keyed by due time, and a binary heap over an array of messages. Each round queues one
// message per entry of Delays(), advances the virtual clock until the whole round is due and
// delivers until nothing is left, so the next round starts empty. Finish turns the run into
// per-message figures.
constexpr int kMessages = 1000;
constexpr uint32_t kMaxDelay = 1000;  // milliseconds
constexpr uint32_t kStart = 1000;
constexpr uint32_t kSeed = 19930401;

const std::vector<uint32_t>& Delays() {
    // Built on the first call and then shared, so the three benchmarks queue identical delays in
    // identical order.
    static const std::vector<uint32_t> delays = [] {
        std::mt19937 random(kSeed);
        std::uniform_int_distribution<uint32_t> delay(1, kMaxDelay);
        std::vector<uint32_t> all(kMessages);
        for (uint32_t& d : all) {
            d = delay(random);
        }
        return all;
    }();
    return delays;
}

void Finish(benchmark::State& state, uint64_t allocationsBefore) {
    // Counted first: filling in the counters allocates.
    const auto allocations = static_cast<double>(bench::AllocationCount() - allocationsBefore);
    const auto messages = static_cast<double>(state.iterations() * kMessages);
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    // An inverted rate is time per message: 1,000 messages in 50 microseconds show as 50
    // nanoseconds.
    state.counters["per_message"] =
        benchmark::Counter(messages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_message"] = allocations / messages;
    benchmark::DoNotOptimize(bench::HandlerSink());
}

void OVPORTPOST_Delayed(benchmark::State& state) {
    PlatformUseVirtualClock(kStart);
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    const uint64_t allocations = bench::AllocationCount();
    for (auto _ : state) {
        for (uint32_t delay : Delays()) {
            OVPORTPOST(ports.port(), &message, delay);
        }
        // No delay exceeds kMaxDelay, so this one step makes the whole round due: posted at 1000,
        // messages fall due between 1001 and 2000, and the clock lands on 2000.
        PlatformAdvanceClock(kMaxDelay);
        // Each slice moves what fits into the ring and delivers it.
        const uint64_t delivered = bench::HandlerCalls() + kMessages;
        // One handler is attached, so one call is one message; with more handlers the target would
        // be reached too early.
        while (bench::HandlerCalls() < delivered) {
            OVPORTTIMESLICE();
        }
    }
    Finish(state, allocations);
    PlatformUseRealClock();
}
BENCHMARK(OVPORTPOST_Delayed)->Name("delayed/OVPORTPOST+OVPORTTIMESLICE");

// A multimap by due time (equal times in insertion order), delivered front to back.
void StdMultimap(benchmark::State& state) {
    PlatformUseVirtualClock(kStart);
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    std::multimap<uint32_t, Message> waiting;
    const uint64_t allocations = bench::AllocationCount();
    for (auto _ : state) {
        for (uint32_t delay : Delays()) {
            message.time = timeGetTime() + delay;
            waiting.emplace(message.time, message);
        }
        PlatformAdvanceClock(kMaxDelay);
        while (!waiting.empty()) {
            // The message is sent from inside its map node, so the erase has to come after the
            // send. The key is a separate copy of the due time, so a change to the message's time
            // cannot disturb the order.
            OVPORTSEND(ports.port(), &waiting.begin()->second);
            waiting.erase(waiting.begin());
        }
    }
    Finish(state, allocations);
    PlatformUseRealClock();
}
BENCHMARK(StdMultimap)->Name("delayed/std_multimap+OVPORTSEND");

// A binary heap of (due time, sequence) over message copies kept in a reused vector.
void StdPriorityQueue(benchmark::State& state) {
    PlatformUseVirtualClock(kStart);
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    struct Due {
        uint32_t time;
        uint32_t sequence;
        bool operator>(const Due& other) const {
            // std::greater puts the smallest entry on top, and the sequence breaks ties in posting
            // order: (1500, 3) leaves before (1500, 7).
            return time != other.time ? time > other.time : sequence > other.sequence;
        }
    };
    std::vector<Message> copies(kMessages);
    std::vector<Due> storage;
    storage.reserve(kMessages);
    // Moving the reserved vector in hands its capacity to the queue, so pushing up to kMessages
    // entries does not allocate.
    std::priority_queue<Due, std::vector<Due>, std::greater<>> waiting(std::greater<>{},
                                                                       std::move(storage));
    const uint64_t allocations = bench::AllocationCount();
    for (auto _ : state) {
        // The sequence is also the index into copies, so the heap shifts small entries and not
        // messages. It can restart at 0 because the previous round emptied the queue.
        uint32_t sequence = 0;
        for (uint32_t delay : Delays()) {
            message.time = timeGetTime() + delay;
            copies[sequence] = message;
            waiting.push({message.time, sequence++});
        }
        PlatformAdvanceClock(kMaxDelay);
        while (!waiting.empty()) {
            OVPORTSEND(ports.port(), &copies[waiting.top().sequence]);
            waiting.pop();
        }
    }
    Finish(state, allocations);
    PlatformUseRealClock();
}
BENCHMARK(StdPriorityQueue)->Name("delayed/std_priority_queue+OVPORTSEND");

}  // namespace
