// Shared pieces of the benchmarks: handlers, an allocation counter and an open port system.
#ifndef ORVANE_BENCH_BENCH_SUPPORT_H
#define ORVANE_BENCH_BENCH_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "orvane/message.h"
#include "orvane/zmpost.h"

namespace bench {

// A RIFF WAVE image in the device format (PCM, mono, 11025 Hz, 8 bits) of samples bytes of a
// sawtooth that starts at start.
std::string SawtoothWave(uint8_t start, size_t samples);
// A message of type, with no fields.
Message Typed(uint16_t type);

// Distinct handlers (attaching one twice has no effect), defined in another unit so that no
// contestant can inline them. Each adds the message's type to a global sink.
constexpr int kHandlerCount = 8;
extern const PortHandler kHandlers[kHandlerCount];
// What the handlers have added up; read it so the work cannot be dropped.
uint64_t HandlerSink();
// Calls of the handlers so far.
uint64_t HandlerCalls();

// Calls of operator new in the whole process so far, libzmpost.so's included.
uint64_t AllocationCount();

// The port system opened for one benchmark run and closed after it, with the name of the
// port that the benchmarks use.
class OpenPorts {
  public:
    OpenPorts();
    ~OpenPorts();
    OpenPorts(const OpenPorts&) = delete;
    OpenPorts& operator=(const OpenPorts&) = delete;

    PortId port() const { return port_; }
    // Attaches the first n handlers to port().
    void Attach(int n) const;

  private:
    PortId port_;
};

// A message as a client would build one: type and the six fields of a play request. Sending
// it adds PORTNAME behind them.
Message RequestMessage();

}  // namespace bench

#endif
