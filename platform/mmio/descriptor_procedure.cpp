// The file procedures: a file opened by name, and the "DOS " procedure over a borrowed
// descriptor. Both read with pread, so no descriptor's offset ever moves.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#include "mmio/io_procedure.h"

namespace ovplatform::mmio {
namespace {

class DescriptorProcedure final : public IoProcedure {
  public:
    DescriptorProcedure(int descriptor, uint64_t base, uint64_t size, bool owned)
        : IoProcedure(size), descriptor_(descriptor), base_(base), owned_(owned) {}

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
    // Reads until count bytes are in or the file ends; retries interrupted reads.
    int64_t ReadInside(uint64_t offset, void* out, size_t count) override {
        auto* bytes = static_cast<char*>(out);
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
