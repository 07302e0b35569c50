// Input files as the host reads them: only regular files, opened without ever blocking (a FIFO
// or a device is refused, not waited on), read at offsets with pread, every failure a reason.
#ifndef ORVANE_APPS_INPUT_FILE_H
#define ORVANE_APPS_INPUT_FILE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

class InputFile {
  public:
    // Opens path for reading. Fails, with error set to the reason, when it cannot be opened
    // (the system's words), is a folder or is not a regular file.
    static std::optional<InputFile> Open(const std::string& path, std::string& error);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Bytes the file held when it was opened.
    uint64_t Size() const { return size_; }
    int Descriptor() const { return descriptor_; }

    // Fills out with the bytes at offset; false with error set when the read fails or the file
    // ends first (it shrank since it was opened).
    bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string& error) const;

    // Gives the descriptor away: the caller closes it.
    int Release();

  private:
    InputFile(int descriptor, uint64_t size) : descriptor_(descriptor), size_(size) {}

    int descriptor_ = -1;
    uint64_t size_ = 0;
};

// The most ReadWholeFile reads unless told otherwise: a cue file of this size holds hundreds of
// thousands of lines.
constexpr uint64_t kReadWholeMaxBytes = 16u << 20;

// The bytes of the regular file path, at most maxBytes of them; nullopt with error set (the
// reason) when it cannot be read or is larger.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string& error,
                                                  uint64_t maxBytes = kReadWholeMaxBytes);

}  // namespace orvane

#endif
