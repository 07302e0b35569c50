// The registration of the names in name_table.h at load, and the ids they received.
#ifndef ORVANE_SOUND_WELL_KNOWN_NAMES_H
#define ORVANE_SOUND_WELL_KNOWN_NAMES_H

#include <cstddef>
#include <string_view>

#include "name_table.h"
#include "orvane/message.h"

namespace ovaudio {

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
