// One delivery as a packet of the spy's capture: a fixed header with the delivery's facts, the
// 392-byte record as delivered, then the texts of the names the packet refers to, so that each
// packet can be read on its own. All numbers are little-endian. The layout is described in
// docs/spy-capture.md; spy/wireshark/orvane.lua dissects it.
#ifndef ORVANE_SPY_SINKS_CAPTURE_PACKET_H
#define ORVANE_SPY_SINKS_CAPTURE_PACKET_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spy/delivery.h"

namespace orvane::spy {

constexpr uint8_t kCaptureMagic[4] = {'O', 'V', 'S', 'P'};
constexpr uint8_t kCaptureVersion = 1;
constexpr size_t kCaptureHeaderSize = 40;    // bytes before the record
constexpr uint8_t kCaptureMalformed = 0x01;  // the header's flags: the spy found it malformed

// The NameIds a delivery refers to, each once, in the order first met: port, fromPort, every
// directory entry's key, then every short value (type 3) whose id has a text. Ids without a
// text are left out.
std::vector<NameId> CaptureNames(const Delivery& delivery, const NameBook& names);

// Appends the packet of delivery to out. Cannot fail.
void AppendCapturePacket(const Delivery& delivery, const NameBook& names,
                         std::vector<uint8_t>& out);

}  // namespace orvane::spy

#endif
