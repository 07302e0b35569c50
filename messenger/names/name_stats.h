// The statistics file of the name dictionary: total, pool allocation, each bucket's count.
#ifndef ORVANE_MESSENGER_NAMES_NAME_STATS_H
#define ORVANE_MESSENGER_NAMES_NAME_STATS_H

#include <cstdint>

namespace zm {

class NameDictionary;

inline constexpr const char* kNameStatsFile = "zmhash.dat";

// Creates or truncates path and writes "total names: %d", "string allocation: %ld" and one
// "bucket %d %d" line per bucket, each ending in CR LF. Returns 0 when the file was written
// and closed, and 0 without writing when it cannot be opened; -1 when a write or the close
// failed.
int16_t WriteNameStats(const NameDictionary& dictionary, const char* path);

}  // namespace zm

#endif
