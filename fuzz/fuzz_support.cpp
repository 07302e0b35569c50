// Shared pieces of the fuzz targets: failure, guarded blocks, the temporary folder.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

void Fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    // abort skips exit handlers, so after a failed check the temporary folder and its files
    // remain.
    std::abort();
}

// ---- GuardedBlock ---------------------------------------------------------------------------

namespace {

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

GuardedBlock::~GuardedBlock() {
    if (base_ != nullptr) {
        munmap(base_, usable_ + PageSize());
    }
}

// With 4096-byte pages, a size of 5000 gives usable_ 8192 and a block starting 3192 bytes in. A
// smaller later request starts further right, so its end still meets the guard page.
uint8_t* GuardedBlock::Place(const std::string& bytes, size_t size) {
    if (base_ == nullptr || size > usable_) {
        if (base_ != nullptr) {
            munmap(base_, usable_ + PageSize());
        }
        const size_t page = PageSize();
        usable_ = (size + page - 1) / page * page;
        // A size of 0 still maps one page; the block is then the guard page's own address, and the
        // copies below touch nothing.
        if (usable_ == 0) {
            usable_ = page;
        }
        void* map = mmap(nullptr, usable_ + page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        FUZZ_CHECK(map != MAP_FAILED);
        base_ = static_cast<uint8_t*>(map);
        FUZZ_CHECK(mprotect(base_ + usable_, page, PROT_NONE) == 0);
    }
    uint8_t* block = base_ + usable_ - size;
    // A reused mapping holds the previous contents, so the whole block is cleared before the copy.
    std::memset(block, 0, size);
    std::memcpy(block, bytes.data(), bytes.size() < size ? bytes.size() : size);
    return block;
}

// ---- Temporary folder -----------------------------------------------------------------------

namespace {

std::string MakeTempDir() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern =
        std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/orvane-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the folder's real name.
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern;
}

void RemoveTempDir();

// Never destroyed, so the exit handler can still read it.
const std::string& Dir() {
    static const std::string* dir = [] {
        auto* made = new std::string(MakeTempDir());
        // Registered inside the static's initializer, so it happens once however often Dir is
        // called, and only after the folder was made.
        std::atexit(RemoveTempDir);
        return made;
    }();
    return *dir;
}

void RemoveTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir(), ignored);
}

}  // namespace

const std::string& TempDir() {
    return Dir();
}

std::string TempPath(const char* name) {
    return TempDir() + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0);
    // One call has to take all the bytes; a short write fails the check.
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    FUZZ_CHECK(close(fd) == 0);
}

}  // namespace fuzz
