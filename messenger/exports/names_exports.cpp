// The ZMNAME... exports: thin C wrappers over the library's name service.
#include "library/library.h"
#include "names/name_service.h"
#include "names/name_stats.h"
#include "orvane/zmpost.h"

NameId ZMNAMEGET(const char* name) {
    return zm::Names().Get(name);
}

NameId ZMNAMEFORCE(const char* name, NameId id) {
    return zm::Names().Force(name, id);
}

NameId ZMNAMEGETUNIQUE(void) {
    return zm::Names().GetUnique();
}

char* ZMNAMEGETSTRING(NameId id) {
    return zm::Names().GetString(id);
}

int16_t ZMNAMEDUMPSTATS(void) {
    return zm::Names().DumpStats(zm::kNameStatsFile);
}
