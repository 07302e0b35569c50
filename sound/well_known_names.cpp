// The registration of the well-known and field names at load.
#include "well_known_names.h"

#include "orvane/zmpost.h"

namespace ovaudio {
namespace {

NameId gWellKnownIds[kWellKnownNameCount];
NameId gFieldIds[kFieldNameCount];
ServiceIds gIds;

// The id kept for text, found by its position in table; 0 when text is not in it. A linear
// search that runs once, at load.
template <size_t N>
NameId IdOf(const std::array<const char*, N>& table, const NameId (&ids)[N],
            std::string_view text) {
    for (size_t i = 0; i < N; ++i) {
        if (text == table[i]) {
            return ids[i];
        }
    }
    return 0;
}

}  // namespace

void RegisterWellKnownNames() {
    for (size_t i = 0; i < kWellKnownNameCount; ++i) {
        gWellKnownIds[i] = ZMNAMEGET(kWellKnownNames[i]);
    }
    for (size_t i = 0; i < kFieldNameCount; ++i) {
        gFieldIds[i] = ZMNAMEGET(kFieldNames[i]);
    }
    const auto known = [](std::string_view text) {
        return IdOf(kWellKnownNames, gWellKnownIds, text);
    };
    const auto field = [](std::string_view text) { return IdOf(kFieldNames, gFieldIds, text); };
    gIds = ServiceIds{
        .soundPort = known("SoundPort"),
        .active = known("ACTIVE"),
        .name = known("NAME"),
        .alias = field("ALIAS"),
        .channel = field("CHANNEL"),
        .fileHandle = field("FILEHANDLE"),
        .fileName = field("FILENAME"),
        .length = field("LENGTH"),
        .loop = field("LOOP"),
        .memory = field("MEMORY"),
        .offset = field("OFFSET"),
        .port = field("PORT"),
        .priority = field("PRIORITY"),
        .buffers = field("Buffers"),
        .bufferSize = field("BufferSize"),
        .queueSize = field("QueueSize"),
    };
}

NameId WellKnownId(size_t index) {
    return index < kWellKnownNameCount ? gWellKnownIds[index] : 0;
}

NameId FieldId(size_t index) {
    return index < kFieldNameCount ? gFieldIds[index] : 0;
}

const ServiceIds& Ids() {
    return gIds;
}

}  // namespace ovaudio
