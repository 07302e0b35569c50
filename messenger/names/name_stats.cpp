// WriteNameStats: the CR LF text file of the dictionary's counters.
#include "names/name_stats.h"

#include <cinttypes>
#include <cstdio>

#include "names/name_dictionary.h"

namespace zm {
namespace {

// 0 also when the file cannot be opened: nothing was written, and that is not reported.
constexpr int16_t kStatsDone = 0;
constexpr int16_t kStatsFailed = -1;

// Counts are written as signed 16-bit decimals, the allocation as a signed 32-bit one.
void WriteLines(const NameDictionary& dictionary, std::FILE* file) {
    std::fprintf(file, "total names: %d\r\n", static_cast<int16_t>(dictionary.total()));
    std::fprintf(file, "string allocation: %" PRId32 "\r\n",
                 static_cast<int32_t>(dictionary.pool().Allocation()));
    for (uint16_t bucket = 0; bucket < dictionary.bucketCount(); ++bucket) {
        std::fprintf(file, "bucket %d %d\r\n", static_cast<int16_t>(bucket),
                     static_cast<int16_t>(dictionary.counter(bucket)));
    }
}

}  // namespace

int16_t WriteNameStats(const NameDictionary& dictionary, const char* path) {
    // Binary mode: the line ends are written as they stand.
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return kStatsDone;
    }
    WriteLines(dictionary, file);
    const bool writeFailed = std::ferror(file) != 0;
    const bool closeFailed = std::fclose(file) != 0;
    return writeFailed || closeFailed ? kStatsFailed : kStatsDone;
}

}  // namespace zm
