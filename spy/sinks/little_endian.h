// Little-endian numbers appended to a byte buffer, for the capture's file and packets.
#ifndef ORVANE_SPY_SINKS_LITTLE_ENDIAN_H
#define ORVANE_SPY_SINKS_LITTLE_ENDIAN_H

#include <cstdint>
#include <vector>

namespace orvane::spy {

inline void PutLittle16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutLittle32(std::vector<uint8_t>& out, uint32_t value) {
    PutLittle16(out, static_cast<uint16_t>(value));
    PutLittle16(out, static_cast<uint16_t>(value >> 16));
}

inline void PutLittle64(std::vector<uint8_t>& out, uint64_t value) {
    PutLittle32(out, static_cast<uint32_t>(value));
    PutLittle32(out, static_cast<uint32_t>(value >> 32));
}

}  // namespace orvane::spy

#endif
