// NameService: the five name operations over the library's dictionary.
#include "names/name_service.h"

#include <algorithm>
#include <cstring>

#include "names/name_stats.h"

namespace zm {

NameService::NameService() : dictionary_(kBucketCount) {}

NameService::~NameService() = default;

NameId NameService::Get(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    return dictionary_.Force(name, static_cast<NameId>(dictionary_.total() + 1));
}

NameId NameService::Force(const char* name, NameId id) {
    return dictionary_.Force(name, id);
}

NameId NameService::GetUnique() {
    char candidate[FreshNames::kCandidateSize];
    while (!fresh_.Exhausted()) {
        fresh_.Candidate(candidate);
        const NameEntry* taken = dictionary_.Find(candidate);
        if (taken == nullptr || taken->id == 0) {
            return Get(candidate);
        }
        fresh_.Advance();
    }
    return 0;
}

char* NameService::GetString(NameId id) {
    const NameEntry* entry = dictionary_.FindId(id);
    const size_t length = entry == nullptr ? 0 : std::min<size_t>(entry->length, kResultSize - 1);
    // Whole 16-byte blocks (one for every name of the system), never a copy of the exact length
    // (docs/performance.md says why). A block reads up to 15 bytes past the text, which the pool
    // keeps as readable slack, and ends by byte 128 of the buffer, since at most 127 bytes are
    // copied.
    static_assert(kCopyBlock == StringPool::kReadSlack + 1 && kResultSize % kCopyBlock == 0);
    for (size_t copied = 0; copied < length; copied += kCopyBlock) {
        std::memcpy(result_ + copied, entry->text + copied, kCopyBlock);
    }
    result_[length] = '\0';
    return result_;
}

int16_t NameService::DumpStats(const char* path) {
    return WriteNameStats(dictionary_, path);
}

}  // namespace zm
