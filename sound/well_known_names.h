// The names the sound library registers at load: 174 well-known names of the runtime and the
// 13 field names of the sound service, in a fixed order, since the order decides their ids.
#ifndef ORVANE_SOUND_WELL_KNOWN_NAMES_H
#define ORVANE_SOUND_WELL_KNOWN_NAMES_H

#include <cstddef>
#include <string_view>

#include "orvane/message.h"

namespace ovaudio {

constexpr size_t kWellKnownNameCount = 174;
constexpr size_t kFieldNameCount = 13;

// The well-known names in registration order. Ports and fields of other services of the
// runtime are among them; the sound service itself uses "SoundPort", "ACTIVE" and "NAME".
extern const char* const kWellKnownNames[kWellKnownNameCount];
// The service's own field names in registration order, after the well-known names.
extern const char* const kFieldNames[kFieldNameCount];

// The ids of the names the service reads (a port and message fields), each what ZMNAMEGET
// gave at load (0 before).
struct ServiceIds {
    NameId soundPort;
    NameId active;
    NameId name;
    NameId alias;
    NameId channel;
    NameId fileHandle;
    NameId fileName;
    NameId length;
    NameId loop;
    NameId memory;
    NameId offset;
    NameId port;
    NameId priority;
    NameId buffers;
    NameId bufferSize;
    NameId queueSize;
};

// Registers every well-known name, then every field name, with ZMNAMEGET in table order and
// keeps the ids. Runs once, at load; the results are stored unexamined.
void RegisterWellKnownNames();

// The id that entry index of kWellKnownNames received (0 before registration).
NameId WellKnownId(size_t index);
// The id that entry index of kFieldNames received.
NameId FieldId(size_t index);
// The ids of the names the service reads.
const ServiceIds& Ids();

}  // namespace ovaudio

#endif
