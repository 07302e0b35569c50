// The file procedures: a file opened by name, and the "DOS " procedure over a borrowed
// descriptor. Both read with pread, so no descriptor's offset ever moves, and read ahead: a
// read that misses the block held fills it from the file first, so the service's small
// sequential reads (a few buffers at a time) cost one system call per block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "mmio/io_procedure.h"

namespace ovplatform::mmio {
namespace {

// Bytes read ahead. Reads of a block or more go straight to the file.
constexpr size_t kAheadBytes = 64 * 1024;

class DescriptorProcedure final : public IoProcedure {
  public:
    // Without room for the block (memory ran out) every read goes to the file.
    DescriptorProcedure(int descriptor, uint64_t base, uint64_t size, bool owned)
        : IoProcedure(size),
          descriptor_(descriptor),
          base_(base),
          owned_(owned),
          ahead_(new (std::nothrow) char[kAheadBytes]) {}

    ~DescriptorProcedure() override { Close(true); }

    bool Close(bool keepDescriptor) override {
        if (descriptor_ < 0) {
            return true;
        }
        const bool closing = owned_ || !keepDescriptor;
        const bool closed = !closing || close(descriptor_) == 0;
        descriptor_ = -1;
        return closed;
    }

  private:
    int64_t ReadInside(uint64_t offset, void* out, size_t count) override {
        auto* bytes = static_cast<char*>(out);
        size_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            if (at >= aheadFrom_ && at < aheadFrom_ + aheadLength_) {
                const size_t held = std::min<size_t>(count - done, aheadFrom_ + aheadLength_ - at);
                std::memcpy(bytes + done, ahead_.get() + (at - aheadFrom_), held);
                done += held;
                continue;
            }
            if (!ahead_ || count - done >= kAheadBytes) {
                const int64_t got = ReadFile(at, bytes + done, count - done);
                return got < 0 ? -1 : static_cast<int64_t>(done) + got;
            }
            // Never past the image's end, which Read keeps every read inside.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kAheadBytes, Size() - at));
            const int64_t got = ReadFile(at, ahead_.get(), want);
            aheadFrom_ = at;
            aheadLength_ = got < 0 ? 0 : static_cast<size_t>(got);
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                break;  // the file behind the image shrank
            }
        }
        return static_cast<int64_t>(done);
    }

    // Reads until count bytes are in or the file ends; retries interrupted reads.
    int64_t ReadFile(uint64_t offset, char* bytes, size_t count) const {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = pread(descriptor_, bytes + done, count - done,
                                      static_cast<off_t>(base_ + offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        return static_cast<int64_t>(done);
    }

    int descriptor_;
    uint64_t base_;  // file offset of the image's first byte
    bool owned_;     // opened by name: always closed with the procedure
    std::unique_ptr<char[]> ahead_;
    uint64_t aheadFrom_ = 0;  // image offset of ahead_'s first byte
    size_t aheadLength_ = 0;  // bytes of ahead_ that hold the image
};

UINT OpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return MMIOERR_FILENOTFOUND;
        case EACCES:
        case EPERM:
            return MMIOERR_ACCESSDENIED;
        case ENOMEM:
            return MMIOERR_OUTOFMEMORY;
        default:
            return MMIOERR_CANNOTOPEN;
    }
}

// The image's size: from base to the end of the file, cut to length when that is not 0 and
// to the largest image.
uint64_t ImageSize(uint64_t fileSize, uint64_t base, DWORD length) {
    uint64_t size = fileSize > base ? fileSize - base : 0;
    if (length != 0) {
        size = std::min<uint64_t>(size, length);
    }
    return std::min<uint64_t>(size, MMIO_MAXIMAGE);
}

OpenResult Make(int descriptor, uint64_t base, uint64_t size, bool owned) {
    auto* procedure = new (std::nothrow) DescriptorProcedure(descriptor, base, size, owned);
    if (procedure == nullptr) {
        return {nullptr, MMIOERR_OUTOFMEMORY};
    }
    return {std::unique_ptr<IoProcedure>(procedure), 0};
}

}  // namespace

OpenResult OpenNamedFile(const char* name) {
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return {nullptr, OpenError(errno)};
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return {nullptr, MMIOERR_CANNOTOPEN};
    }
    OpenResult result =
        Make(descriptor, 0, ImageSize(static_cast<uint64_t>(status.st_size), 0, 0), true);
    if (result.procedure == nullptr) {
        close(descriptor);
    }
    return result;
}

OpenResult OpenDescriptor(DWORD handle, DWORD length) {
    if (handle > INT_MAX) {
        return {nullptr, MMIOERR_BADFILEHANDLE};
    }
    const int descriptor = static_cast<int>(handle);
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return {nullptr, MMIOERR_BADFILEHANDLE};
    }
    const off_t base = lseek(descriptor, 0, SEEK_CUR);
    if (base < 0) {
        return {nullptr, MMIOERR_CANNOTSEEK};
    }
    const uint64_t fileSize = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
    const uint64_t start = static_cast<uint64_t>(base);
    return Make(descriptor, start, ImageSize(fileSize, start, length), false);
}

}  // namespace ovplatform::mmio
