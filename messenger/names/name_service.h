// The name service: the library's NameDictionary with the fresh-name counters and the text
// result buffer, behind the ZMNAME... exports.
#ifndef ORVANE_MESSENGER_NAMES_NAME_SERVICE_H
#define ORVANE_MESSENGER_NAMES_NAME_SERVICE_H

#include <cstddef>
#include <cstdint>

#include "names/fresh_names.h"
#include "names/name_dictionary.h"
#include "orvane/message.h"

namespace zm {

class NameService {
  public:
    static constexpr uint16_t kBucketCount = 3072;
    static constexpr unsigned kResultSize = 128;  // the longest text returned is 127 bytes

    // A dictionary of 3072 buckets, empty. Registers nothing itself.
    NameService();
    ~NameService();
    NameService(const NameService&) = delete;
    NameService& operator=(const NameService&) = delete;

    // Id of name, registering it with total + 1 when new; 0 for null or refused names.
    NameId Get(const char* name);
    // Id of name, registering it with id when new; 0 for null or refused names.
    NameId Force(const char* name, NameId id);
    // Id of the next fresh name; 0 when none is left, when the candidate holds id 0, or when
    // its registration is refused (the counters then stay, and later calls try it again).
    NameId GetUnique();
    // The name of id (cut to 127 bytes) or "" in the service's result buffer.
    char* GetString(NameId id);
    // Writes the statistics file at path: 0 written or not openable, -1 a write or the close
    // failed.
    int16_t DumpStats(const char* path);

  private:
    friend struct NameServiceProbe;  // tests read the dictionary through name_service_probe.h

    static constexpr size_t kCopyBlock = 16;  // bytes GetString copies at a time

    NameDictionary dictionary_;
    FreshNames fresh_;
    char result_[kResultSize] = {};
};

}  // namespace zm

#endif
