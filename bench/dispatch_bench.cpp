// Synchronous dispatch: OVPORTSEND to a port with 1, 4 and 8 handlers against signal libraries
// and plain loops calling the same handlers with the same message; and the clock every send reads.
#include <benchmark/benchmark.h>

#include <time.h>

#include <functional>
#include <vector>

#include "bench_support.h"
#include "orvane/platform/clock.h"

#if ORVANE_BENCH_BOOST
#include "boost_signal.h"
#endif
#if ORVANE_BENCH_SIGC
#include <sigc++/sigc++.h>
#endif

namespace {

// The handler counts compared: one, and the cost of each further handler.
void HandlerCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("handlers")->Arg(1)->Arg(4)->Arg(8);
}

void Finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(bench::HandlerSink());
}

// The port stamps the message's time and PORTNAME field, then calls the handlers in order.
void OVPORTSEND_(benchmark::State& state) {
    bench::OpenPorts ports;
    ports.Attach(static_cast<int>(state.range(0)));
    Message message = bench::RequestMessage();
    for (auto _ : state) {
        OVPORTSEND(ports.port(), &message);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(OVPORTSEND_)->Name("dispatch/OVPORTSEND")->Apply(HandlerCounts);

// The floor: an array of function pointers called one after the other.
void FunctionPointerLoop(benchmark::State& state) {
    std::vector<PortHandler> handlers(bench::kHandlers, bench::kHandlers + state.range(0));
    Message message = bench::RequestMessage();
    for (auto _ : state) {
        for (PortHandler handler : handlers) {
            handler(&message);
        }
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(FunctionPointerLoop)->Name("dispatch/function_pointer_loop")->Apply(HandlerCounts);

void StdFunctionLoop(benchmark::State& state) {
    std::vector<std::function<void(Message*)>> handlers(bench::kHandlers,
                                                        bench::kHandlers + state.range(0));
    Message message = bench::RequestMessage();
    for (auto _ : state) {
        for (const auto& handler : handlers) {
            handler(&message);
        }
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(StdFunctionLoop)->Name("dispatch/std_function_vector")->Apply(HandlerCounts);

#if ORVANE_BENCH_BOOST
void BoostSignals2(benchmark::State& state) {
    bench::BoostSignal signal;
    for (int i = 0; i < state.range(0); ++i) {
        signal.connect(bench::kHandlers[i]);
    }
    Message message = bench::RequestMessage();
    for (auto _ : state) {
        signal(&message);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BoostSignals2)->Name("dispatch/boost_signals2")->Apply(HandlerCounts);
#endif

#if ORVANE_BENCH_SIGC
void Sigc(benchmark::State& state) {
    sigc::signal<void(Message*)> signal;
    for (int i = 0; i < state.range(0); ++i) {
        signal.connect(sigc::hide_return(sigc::ptr_fun(bench::kHandlers[i])));
    }
    Message message = bench::RequestMessage();
    for (auto _ : state) {
        signal.emit(&message);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(Sigc)->Name("dispatch/sigc++")->Apply(HandlerCounts);
#endif

// ---- The clock that every send reads -------------------------------------------------------

void TimeGetTime(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(timeGetTime());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TimeGetTime)->Name("dispatch/clock/timeGetTime");

void ClockGettime(benchmark::State& state) {
    timespec now;
    for (auto _ : state) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ClockGettime)->Name("dispatch/clock/clock_gettime");

}  // namespace
