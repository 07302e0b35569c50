// The mmio calls: a table of open multimedia files behind HMMIO handles.
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>

#include "internal/lasting.h"
#include "mmio/io_procedure.h"
#include "mmio/mmio_file.h"

namespace ovplatform::mmio {
namespace {

// Open files by handle value. Values count up from 1 and are never reused, so a stale or
// forged handle finds nothing instead of another file.
class HandleTable {
  public:
    // May throw std::bad_alloc while the map grows; Open catches it, and the file is destroyed on
    // the way out.
    HMMIO Add(std::unique_ptr<MmioFile> file) {
        const uintptr_t value = next_++;
        files_.emplace(value, std::move(file));
        return reinterpret_cast<HMMIO>(value);
    }

    // The table keeps ownership. The pointer stays good while other files are added, since the map
    // holds the file by pointer, and ends when Take's result is destroyed.
    MmioFile* Find(HMMIO handle) const {
        const auto it = files_.find(reinterpret_cast<uintptr_t>(handle));
        return it == files_.end() ? nullptr : it->second.get();
    }

    // Ends the handle and passes ownership to the caller, so a second close with the same handle
    // finds nothing.
    std::unique_ptr<MmioFile> Take(HMMIO handle) {
        const auto it = files_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == files_.end()) {
            return nullptr;
        }
        std::unique_ptr<MmioFile> file = std::move(it->second);
        files_.erase(it);
        return file;
    }

  private:
    std::unordered_map<uintptr_t, std::unique_ptr<MmioFile>> files_;
    uintptr_t next_ = 1;
};

HandleTable& Table() {
    return Lasting<HandleTable>();
}

// Chooses where the bytes come from. Without info, or with procedure code 0, the name is required;
// the other procedures ignore it. cchBuffer changes meaning with the procedure: the block's size
// for FOURCC_MEM, but for FOURCC_DOS a limit on the image, where 0 means up to the end of the
// file.
OpenResult OpenProcedure(const char* fileName, const MMIOINFO* info) {
    const FOURCC procedure = info == nullptr ? 0 : info->fccIOProc;
    switch (procedure) {
        case 0:
            if (fileName == nullptr) {
                return {nullptr, MMIOERR_INVALIDPARAM};
            }
            return OpenNamedFile(fileName);
        case FOURCC_MEM:
            return OpenMemoryBlock(info->pchBuffer, info->cchBuffer);
        case FOURCC_DOS:
            return OpenDescriptor(info->adwInfo[0], info->cchBuffer);
        default:
            return {nullptr, MMIOERR_UNKNOWNPROC};
    }
}

// Either a handle with error 0, or a null handle with the reason.
struct Opened {
    HMMIO handle;
    UINT error;
};

Opened Open(const char* fileName, const MMIOINFO* info, DWORD flags) {
    // MMIO_DENYWRITE is accepted but not passed on; any other bit is refused before anything is
    // opened.
    if ((flags & ~DWORD{MMIO_DENYWRITE}) != 0) {
        return {nullptr, MMIOERR_BADFLAGS};
    }
    OpenResult opened = OpenProcedure(fileName, info);
    if (opened.procedure == nullptr) {
        return {nullptr, opened.error};
    }
    // Failing from here on releases the procedure, which leaves a borrowed descriptor open.
    try {
        return {Table().Add(std::make_unique<MmioFile>(std::move(opened.procedure))), 0};
    } catch (const std::bad_alloc&) {
        return {nullptr, MMIOERR_OUTOFMEMORY};
    }
}

}  // namespace
}  // namespace ovplatform::mmio

using ovplatform::mmio::Table;

extern "C" {

HMMIO mmioOpen(const char* fileName, MMIOINFO* info, DWORD flags) {
    const auto opened = ovplatform::mmio::Open(fileName, info, flags);
    if (info != nullptr) {
        // Written on success too, as 0. A caller that passes no info learns only that the handle
        // is null.
        info->wErrorRet = opened.error;
    }
    return opened.handle;
}

UINT mmioClose(HMMIO file, UINT flags) {
    if (flags != 0 && flags != MMIO_FHOPEN) {
        // An unknown handle is reported ahead of bad flags. With bad flags the file stays open and
        // its handle valid.
        return Table().Find(file) == nullptr ? MMIOERR_INVALIDHANDLE : MMIOERR_BADFLAGS;
    }
    // The handle is gone before the file is closed, so it is invalid afterwards even when Close
    // reports an error.
    const auto taken = Table().Take(file);
    if (taken == nullptr) {
        return MMIOERR_INVALIDHANDLE;
    }
    return taken->Close(flags == MMIO_FHOPEN);
}

LONG mmioRead(HMMIO file, char* buffer, LONG count) {
    auto* open = Table().Find(file);
    // An unknown handle gives the same -1 as a failed read.
    return open == nullptr ? -1 : open->Read(buffer, count);
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    auto* open = Table().Find(file);
    return open == nullptr ? -1 : open->Seek(offset, origin);
}

UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    auto* open = Table().Find(file);
    return open == nullptr ? MMIOERR_INVALIDHANDLE : open->Descend(chunk, parent, flags);
}

}  // extern "C"
