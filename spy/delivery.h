// What the spy records of one delivery: when and how a message came, where it went, what
// carried it, and the record itself as its handlers saw it first.
#ifndef ORVANE_SPY_DELIVERY_H
#define ORVANE_SPY_DELIVERY_H

#include <cstdint>
#include <string_view>

#include "orvane/message.h"

namespace orvane::spy {

enum class Arrival : uint8_t {
    kSent = 0,     // OVPORTSEND: handlers ran inside the call
    kPosted = 1,   // OVPORTPOST with no delay: delivered by a later time slice
    kDelayed = 2,  // OVPORTPOST with a delay
};

struct Delivery {
    uint32_t deliveredMs = 0;  // platform clock when the handlers ran
    uint32_t postedMs = 0;     // platform clock when sent or posted
    uint32_t delayMs = 0;      // the delay asked for; 0 unless kDelayed
    Arrival arrival = Arrival::kSent;
    PortId port = 0;         // the receiving port
    PortId fromPort = 0;     // the port whose handler was running when it was sent or posted;
                             // 0 when the host itself sent it (no handler was running)
    uint16_t handlers = 0;   // how many handlers it reached
    bool malformed = false;  // the field directory does not hold together (the spy's own check)
    uint64_t sequence = 0;   // 1, 2, 3, ... in delivery order, counting every delivery seen
    Message record{};        // the 392 bytes as delivered
};

// The names the spy has learned as they were registered (never through ZMNAMEGETSTRING, whose
// buffer belongs to the host). Empty when an id's text is not known.
class NameBook {
  public:
    virtual ~NameBook() = default;
    [[nodiscard]] virtual std::string_view Text(NameId id) const = 0;
};

// Where deliveries go once they pass the filters: the text or JSON lines, the capture, the
// sequence picture. Finish runs once, when the host exits.
class DeliverySink {
  public:
    virtual ~DeliverySink() = default;
    virtual void Deliver(const Delivery& delivery, const NameBook& names) = 0;
    virtual void Finish(const NameBook& names) = 0;
};

}  // namespace orvane::spy

#endif
