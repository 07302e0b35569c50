// What several fuzz targets share: a failure that stops the fuzzer with a reason, blocks
// whose last byte is followed by an unreadable page, and a temporary folder for the files an
// input needs.
#ifndef ORVANE_FUZZ_FUZZ_SUPPORT_H
#define ORVANE_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Prints the failed condition and aborts, so that libFuzzer saves the input as a crash.
[[noreturn]] void Fail(const char* file, int line, const char* condition);

#define FUZZ_CHECK(condition)                             \
    do {                                                  \
        if (!(condition)) {                               \
            ::fuzz::Fail(__FILE__, __LINE__, #condition); \
        }                                                 \
    } while (0)

// size bytes that end exactly where an inaccessible page begins: reading or writing one byte
// past them faults, with or without the sanitizer. Kept and reused while it is big enough.
class GuardedBlock {
  public:
    GuardedBlock() = default;
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    // A block of size bytes holding bytes (size >= bytes.size(); the rest is zero). Valid until
    // the next call.
    uint8_t* Place(const std::string& bytes, size_t size);
    uint8_t* Place(const std::string& bytes) { return Place(bytes, bytes.size()); }

  private:
    uint8_t* base_ = nullptr;
    size_t usable_ = 0;  // bytes before the guard page
};

// A folder made once per process under $TMPDIR (or /tmp), removed with what is in it when the
// process exits normally. Every file a fuzz input causes lies inside it.
const std::string& TempDir();
// A path inside TempDir().
std::string TempPath(const char* name);
// Replaces the file at path with bytes; aborts when that fails.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace fuzz

#endif
