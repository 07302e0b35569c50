// The spy's cost per delivery: a send and a posted message delivered by a time slice, each
// through the spy's calls as its interposed functions and thunks make them, with the line
// written to a file, with the delivery filtered out and with a packet written to a capture
// instead of the line, against the same without the spy.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench_support.h"
#include "orvane/platform/clock.h"
#include "spy/spy.h"

namespace {

using orvane::spy::RealCalls;
using orvane::spy::Spy;
using orvane::spy::SpySettings;

constexpr const char* kPortName = "SpyBenchPort";
// The trace file is emptied this often, so that a long run does not fill the disk.
constexpr int kTruncateEvery = 1 << 16;

uint16_t Handler(Message* message) {
    benchmark::DoNotOptimize(message->time);
    return 1;
}

Spy* gSpy = nullptr;
PortId gPort = 0;

// What the spy's thunk of Handler does.
uint16_t Thunk(Message* message) {
    gSpy->tracker().EnterHandler(gPort, message);
    const uint16_t result = Handler(message);
    gSpy->tracker().LeaveHandler();
    return result;
}

enum class Mode { kPlain, kToFile, kFilteredOut, kCapture };

// The port system with one handler on the bench's port, and the spy when there is one.
class Bench {
  public:
    explicit Bench(Mode mode) {
        OVPORTINITIALIZE();
        gPort = ZMNAMEGET(kPortName);
        if (mode == Mode::kPlain) {
            OVPORTATTACH(gPort, Handler);
            return;
        }
        char path[] = "/tmp/orvane-spy-bench-XXXXXX";
        const int fd = mkstemp(path);
        close(fd);
        trace_ = path;
        SpySettings settings;
        settings.output = trace_;
        if (mode == Mode::kCapture) {
            settings.lines = false;
            settings.pcap = trace_;
        }
        if (mode == Mode::kFilteredOut) {
            settings.ports = {"SomeOtherPort"};
        }
        RealCalls calls;
        calls.now = timeGetTime;
        calls.nameGet = ZMNAMEGET;
        spy_ = new Spy(settings, calls);
        gSpy = spy_;
        spy_->NameRegistered(gPort, kPortName);
        OVPORTATTACH(gPort, Thunk);
    }
    ~Bench() {
        OVPORTCLOSE();
        if (spy_ != nullptr) {
            spy_->Finish();
            unlink(trace_.c_str());
        }
        // The spy's sink keeps its descriptor; a bench process makes only a few of them.
        gSpy = nullptr;
    }

    void Send(Message& message) {
        if (spy_ == nullptr) {
            OVPORTSEND(gPort, &message);
            return;
        }
        spy_->tracker().BeginSend(gPort, &message);
        const uint16_t result = OVPORTSEND(gPort, &message);
        spy_->tracker().EndSend(result, &message);
    }

    void PostAndSlice(Message& message) {
        if (spy_ == nullptr) {
            OVPORTPOST(gPort, &message, 0);
            OVPORTTIMESLICE();
            return;
        }
        const uint32_t now = timeGetTime();
        OVPORTPOST(gPort, &message, 0);
        spy_->tracker().Posted(gPort, message, now, 0);
        spy_->tracker().BeginSlice();
        OVPORTTIMESLICE();
        spy_->tracker().EndSlice();
    }

    void Trim(int iteration) {
        if (spy_ != nullptr && iteration % kTruncateEvery == 0) {
            benchmark::DoNotOptimize(truncate(trace_.c_str(), 0));
        }
    }

  private:
    Spy* spy_ = nullptr;
    std::string trace_;
};

void Modes(benchmark::internal::Benchmark* b) {
    b->ArgName("spy")
        ->Arg(static_cast<int>(Mode::kPlain))
        ->Arg(static_cast<int>(Mode::kToFile))
        ->Arg(static_cast<int>(Mode::kFilteredOut))
        ->Arg(static_cast<int>(Mode::kCapture));
}

// spy:0 no spy, spy:1 a text line to a file, spy:2 filtered out by --port, spy:3 a packet to a
// pcap capture (--pcap, no lines).
void SpiedSend(benchmark::State& state) {
    Bench bench(static_cast<Mode>(state.range(0)));
    Message message = bench::RequestMessage();
    int iteration = 0;
    for (auto _ : state) {
        bench.Send(message);
        bench.Trim(++iteration);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SpiedSend)->Name("spy/send")->Apply(Modes);

void SpiedPost(benchmark::State& state) {
    Bench bench(static_cast<Mode>(state.range(0)));
    Message message = bench::RequestMessage();
    int iteration = 0;
    for (auto _ : state) {
        bench.PostAndSlice(message);
        bench.Trim(++iteration);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SpiedPost)->Name("spy/post_and_slice")->Apply(Modes);

}  // namespace
