// File calls over POSIX descriptors: seek, close, duplicate, and a stream's descriptor.
#include "orvane/platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Offsets are reported as 32-bit signed values.
constexpr off_t kMaxOffset = INT32_MAX;

// Duplicates are numbered from 1: callers take a result below 1 as failure, so a free
// descriptor 0 must never be handed out.
constexpr int kLowestDuplicate = 1;

bool IsOrigin(int origin) {
    return origin == SEEK_SET || origin == SEEK_CUR || origin == SEEK_END;
}

}  // namespace

extern "C" {

LONG _llseek(HFILE file, LONG offset, int origin) {
    if (!IsOrigin(origin)) {
        return HFILE_ERROR;
    }
    const off_t before = lseek(file, 0, SEEK_CUR);
    if (before < 0) {
        return HFILE_ERROR;
    }
    const off_t after = lseek(file, offset, origin);
    if (after < 0) {
        return HFILE_ERROR;
    }
    if (after > kMaxOffset) {
        lseek(file, before, SEEK_SET);
        return HFILE_ERROR;
    }
    return static_cast<LONG>(after);
}

HFILE _lclose(HFILE file) {
    return close(file) == 0 ? 0 : HFILE_ERROR;
}

HFILE DosDuplicateHandle(HFILE file) {
    const int duplicate = fcntl(file, F_DUPFD, kLowestDuplicate);
    return duplicate < kLowestDuplicate ? HFILE_ERROR : duplicate;
}

HFILE StreamFileHandle(FILE* stream) {
    return stream == nullptr ? HFILE_ERROR : fileno(stream);
}

}  // extern "C"
