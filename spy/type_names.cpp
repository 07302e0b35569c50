/*
 * Maps the sound message types to their names and back through one table, searched from the start
 * in both directions. Only ParseType also takes plain numbers, so a type without a name can still
 * be given.
 */
#include "type_names.h"

#include <charconv>

#include "orvane/sound.h"

namespace orvane::spy {
namespace {

struct TypeName {
    uint16_t type;
    std::string_view name;
};

constexpr TypeName kSoundTypes[] = {
    {SOUND_START, "SOUND_START"},         {SOUND_SHUTDOWN, "SOUND_SHUTDOWN"},
    {SOUND_STOP, "SOUND_STOP"},           {SOUND_PLAY, "SOUND_PLAY"},
    {SOUND_DONE, "SOUND_DONE"},           {SOUND_TICK, "SOUND_TICK"},
    {SOUND_SETACTIVE, "SOUND_SETACTIVE"}, {SOUND_STOPALL, "SOUND_STOPALL"},
};

}  // namespace

std::string_view SoundTypeName(uint16_t type) {
    for (const TypeName& entry : kSoundTypes) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return {};
}

std::optional<uint16_t> ParseType(std::string_view word) {
    for (const TypeName& entry : kSoundTypes) {
        if (entry.name == word) {
            return entry.type;
        }
    }
    unsigned value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // Requiring stop to reach the end refuses "7x"; from_chars itself takes no leading space or
    // plus sign. 65535 passes and 65536 does not.
    if (word.empty() || error != std::errc() || stop != end || value > UINT16_MAX) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace orvane::spy
