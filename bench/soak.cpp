// Soak: drives libzmpost.so through its exports for millions of cycles (10 million unless a
// count is given) and prints resident and heap memory every million. Each cycle sends, posts
// with a delay, opens a port whose handler detaches itself during the send, looks names up
// both ways, puts and gets properties, moves the virtual clock on and runs a time slice. The
// work repeats every kPeriod cycles, so the live data at two multiples of kPeriod is the same:
// with --check-heap it fails (exit 1) when the heap in use at the end is more than 1 % above
// the heap in use at cycle 100,000. Usage: orvane_soak [cycles] [--check-heap]
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvane/message.h"
#include "orvane/platform/clock.h"
#include "orvane/zmpost.h"

namespace {

constexpr uint64_t kDefaultCycles = 10'000'000;
constexpr uint64_t kReportEvery = 1'000'000;
constexpr uint64_t kBaselineCycle = 100'000;
constexpr double kMaxHeapGrowth = 0.01;
constexpr uint32_t kPeriod = 50;  // delays run 0 .. kPeriod - 1 ms; divides kBaselineCycle
constexpr int kNames = 64;
constexpr int kKeys = 100;  // of the base dictionary's 450 entries
constexpr uint32_t kFirstKey = 1000;
constexpr NameId kPayloadKey = 2;

uint64_t gSent = 0;
uint64_t gPosted = 0;
uint64_t gTransient = 0;
PortId gTransientPort = 0;

uint16_t CountSent(Message*) {
    ++gSent;
    return 1;
}
uint16_t CountPosted(Message* message) {
    gPosted += MessageGetLong(message, kPayloadKey) != 0 ? 1 : 0;
    return 1;
}
// Detaches itself while its own dispatch runs: the port's list is released by a later slice.
uint16_t DetachSelf(Message*) {
    ++gTransient;
    OVPORTDETACH(gTransientPort, DetachSelf);
    return 1;
}

struct Memory {
    uint64_t resident;  // bytes
    uint64_t heap;      // bytes allocated and not freed, small and mapped blocks
};

Memory Measure() {
    Memory memory{0, 0};
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long size = 0;
        unsigned long resident = 0;
        if (std::fscanf(statm, "%lu %lu", &size, &resident) == 2) {
            memory.resident = uint64_t{resident} * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        }
        std::fclose(statm);
    }
    const struct mallinfo2 info = mallinfo2();
    memory.heap = info.uordblks + info.hblkhd;
    return memory;
}

void Report(uint64_t cycle, const Memory& memory) {
    std::printf("cycle %10llu: resident %8.1f KiB, heap in use %10llu bytes\n",
                static_cast<unsigned long long>(cycle), memory.resident / 1024.0,
                static_cast<unsigned long long>(memory.heap));
    std::fflush(stdout);
}

class Soak {
  public:
    Soak() {
        PlatformUseVirtualClock(1);
        OVPORTINITIALIZE();
        sendPort_ = ZMNAMEGET("SoakSendPort");
        postPort_ = ZMNAMEGET("SoakPostPort");
        gTransientPort = ZMNAMEGET("SoakTransientPort");
        OVPORTATTACH(sendPort_, CountSent);
        OVPORTATTACH(postPort_, CountPosted);
        for (int i = 0; i < kNames; ++i) {
            names_[i] = "SoakName" + std::to_string(i);
            ids_[i] = ZMNAMEGET(names_[i].c_str());
        }
    }
    ~Soak() { OVPORTCLOSE(); }
    Soak(const Soak&) = delete;
    Soak& operator=(const Soak&) = delete;

    // One cycle; false when a result is not what the exports promise.
    bool Cycle(uint64_t c) {
        bool ok = true;
        Message message;
        MessageInit(&message);
        MessageSetLong(&message, kPayloadKey, static_cast<int32_t>(c | 1));
        ok &= OVPORTSEND(sendPort_, &message) == 1;
        ok &= OVPORTPOST(postPort_, &message, static_cast<uint32_t>(c % kPeriod)) == 1;
        ok &= OVPORTATTACH(gTransientPort, DetachSelf) == 1;
        ok &= OVPORTSEND(gTransientPort, &message) == 1;

        const int n = static_cast<int>(c % kNames);
        ok &= ZMNAMEGET(names_[n].c_str()) == ids_[n];
        ok &= std::strcmp(ZMNAMEGETSTRING(ids_[n]), names_[n].c_str()) == 0;

        const ObjectCell key{0, kCellTypeInteger, 1, static_cast<uint32_t>(kFirstKey + c % kKeys)};
        const ObjectCell value{0, kCellTypeInteger, 1, static_cast<uint32_t>(c)};
        ok &= PSPUT(&key, &value) == 1;
        const ObjectCell* stored = PSGET(&key);
        ok &= stored != nullptr && stored->value == value.value;

        PlatformAdvanceClock(1);
        OVPORTTIMESLICE();
        return ok;
    }

  private:
    PortId sendPort_ = 0;
    PortId postPort_ = 0;
    std::string names_[kNames];
    NameId ids_[kNames] = {};
};

int Usage() {
    std::fprintf(stderr, "usage: orvane_soak [cycles] [--check-heap]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t cycles = kDefaultCycles;
    bool checkHeap = false;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--check-heap") == 0) {
            checkHeap = true;
        } else if (const unsigned long long n = std::strtoull(argv[i], &end, 10);
                   *end == '\0' && n > 0) {
            cycles = n;
        } else {
            return Usage();
        }
    }
    if (checkHeap && cycles <= kBaselineCycle) {
        std::fprintf(stderr, "orvane_soak: --check-heap needs more than %llu cycles\n",
                     static_cast<unsigned long long>(kBaselineCycle));
        return 2;
    }

    // Printed before anything is measured: stdout's buffer is allocated by the first output.
    std::printf("orvane_soak: %llu cycles\n", static_cast<unsigned long long>(cycles));
    std::fflush(stdout);
    Soak soak;
    Memory baseline{0, 0};
    Memory last{0, 0};
    for (uint64_t c = 1; c <= cycles; ++c) {
        if (!soak.Cycle(c)) {
            std::fprintf(stderr, "orvane_soak: cycle %llu: an export gave a wrong result\n",
                         static_cast<unsigned long long>(c));
            return 1;
        }
        if (c == kBaselineCycle) {
            baseline = Measure();
            Report(c, baseline);
        }
        if (c % kReportEvery == 0 || c == cycles) {
            last = Measure();
            Report(c, last);
        }
    }
    // Every send reached its handler; every post is delivered within kPeriod cycles.
    if (gSent != cycles || gTransient != cycles || gPosted + kPeriod < cycles) {
        std::fprintf(stderr, "orvane_soak: deliveries: %llu sent, %llu transient, %llu posted\n",
                     static_cast<unsigned long long>(gSent),
                     static_cast<unsigned long long>(gTransient),
                     static_cast<unsigned long long>(gPosted));
        return 1;
    }
    if (checkHeap) {
        const double growth =
            (static_cast<double>(last.heap) - static_cast<double>(baseline.heap)) /
            static_cast<double>(baseline.heap);
        std::printf("heap in use grew by %.3f %% from cycle %llu to cycle %llu (limit %.0f %%)\n",
                    growth * 100, static_cast<unsigned long long>(kBaselineCycle),
                    static_cast<unsigned long long>(cycles), kMaxHeapGrowth * 100);
        if (growth > kMaxHeapGrowth) {
            std::fprintf(stderr, "orvane_soak: heap in use grew by more than 1 %%\n");
            return 1;
        }
    }
    return 0;
}
