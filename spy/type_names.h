// The sound protocol's message types by name, for showing deliveries and for --type.
#ifndef ORVANE_SPY_TYPE_NAMES_H
#define ORVANE_SPY_TYPE_NAMES_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::spy {

// "SOUND_PLAY" for SOUND_PLAY and so on; empty for a type the protocol does not name.
std::string_view SoundTypeName(uint16_t type);

// The type a --type word names: a protocol name or a decimal number from 0 to 65535; nullopt
// for anything else.
std::optional<uint16_t> ParseType(std::string_view word);

}  // namespace orvane::spy

#endif
