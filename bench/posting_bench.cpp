// Posting: OVPORTPOST of due messages (the ring has room) and their delivery by
// OVPORTTIMESLICE, per message, against a std::deque of messages delivered the same way.
#include <benchmark/benchmark.h>

#include <deque>

#include "bench_support.h"

namespace {

// Messages posted before each slice: one, a few, and a full ring.
void BatchSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("batch")->Arg(1)->Arg(8)->Arg(32);
}

// Reports the time and the allocations per message.
void Finish(benchmark::State& state, uint64_t allocationsBefore) {
    // Counted first: filling in the counters allocates.
    const auto allocations = static_cast<double>(bench::AllocationCount() - allocationsBefore);
    const auto messages = static_cast<double>(state.iterations() * state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    state.counters["per_message"] =
        benchmark::Counter(messages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_message"] = allocations / messages;
    benchmark::DoNotOptimize(bench::HandlerSink());
}

void OVPORTPOST_Slice(benchmark::State& state) {
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    const auto batch = state.range(0);
    const uint64_t allocations = bench::AllocationCount();
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            OVPORTPOST(ports.port(), &message, 0);
        }
        OVPORTTIMESLICE();
    }
    Finish(state, allocations);
}
BENCHMARK(OVPORTPOST_Slice)->Name("posting/OVPORTPOST+OVPORTTIMESLICE")->Apply(BatchSizes);

// The baseline: copy into a deque, take from its front and deliver with OVPORTSEND.
void StdDeque(benchmark::State& state) {
    bench::OpenPorts ports;
    ports.Attach(1);
    Message message = bench::RequestMessage();
    std::deque<Message> queue;
    const auto batch = state.range(0);
    const uint64_t allocations = bench::AllocationCount();
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            queue.push_back(message);
        }
        while (!queue.empty()) {
            OVPORTSEND(ports.port(), &queue.front());
            queue.pop_front();
        }
    }
    Finish(state, allocations);
}
BENCHMARK(StdDeque)->Name("posting/std_deque+OVPORTSEND")->Apply(BatchSizes);

}  // namespace
