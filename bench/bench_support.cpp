// Handlers, the allocation count and the port set-up shared by the benchmarks.
#include "bench_support.h"

#include "allocation_counter.h"

#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>

namespace bench {

namespace {

// Builds the WAVE images and messages the benchmarks send, and supplies the handlers that receive
// them. The handlers share two process-wide counters that are not reset between runs, so a caller
// measures a run by the difference between two readings. OpenPorts brackets a run: its constructor
// opens the port system, Attach hooks up handlers and its destructor closes the system again.
std::string LittleEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
    return out;
}

}  // namespace

std::string SawtoothWave(uint8_t start, size_t samples) {
    std::string data(samples, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // Narrowing keeps the low 8 bits, so the ramp wraps: from start 40, sample 72 is 40 + 216
        // = 256, stored as 0.
        data[i] = static_cast<char>(start + 3 * i);
    }
    const auto le = LittleEndian;
    const std::string fmt = le(1, 2) + le(1, 2) + le(11025, 4) + le(11025, 4) + le(1, 2) + le(8, 2);
    // The RIFF size counts what follows its own 8 bytes, which is 36 bytes plus the samples: 50036
    // for 50000 samples.
    const std::string body =
        "WAVEfmt " + le(16, 4) + fmt + "data" + le(static_cast<uint32_t>(samples), 4) + data;
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

Message Typed(uint16_t type) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, type);
    return message;
}
namespace {

uint64_t gSink = 0;
uint64_t gCalls = 0;

template <int N>
uint16_t Handler(Message* message) {
    // N tells the instantiations apart: for type 31301, Handler<3> adds 31304.
    gSink += static_cast<uint64_t>(message->type) + N;
    ++gCalls;
    return 1;
}

constexpr uint16_t kRequestType = 31301;
constexpr int32_t kRequestValue = 7;

}  // namespace

const PortHandler kHandlers[kHandlerCount] = {Handler<0>, Handler<1>, Handler<2>, Handler<3>,
                                              Handler<4>, Handler<5>, Handler<6>, Handler<7>};

uint64_t HandlerSink() {
    return gSink;
}

uint64_t HandlerCalls() {
    return gCalls;
}

uint64_t AllocationCount() {
    return orvane_testing::AllocationCount();
}

OpenPorts::OpenPorts() : port_(ZMNAMEGET("BenchPort")) {
    OVPORTINITIALIZE();
}

OpenPorts::~OpenPorts() {
    OVPORTCLOSE();
}

void OpenPorts::Attach(int n) const {
    // n must not exceed kHandlerCount, the length of the array.
    for (int i = 0; i < n; ++i) {
        OVPORTATTACH(port_, kHandlers[i]);
    }
}

Message RequestMessage() {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, kRequestType);
    for (const char* field : {"FILENAME", "ALIAS", "PRIORITY", "CHANNEL", "LOOP", "PORT"}) {
        MessageSetLong(&message, ZMNAMEGET(field), kRequestValue);
    }
    return message;
}

}  // namespace bench
