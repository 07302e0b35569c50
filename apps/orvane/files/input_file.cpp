// Input files: opened with O_NONBLOCK so that a FIFO without a writer cannot hold the host,
// checked to be regular before a byte is read, read with pread and never whole unless asked.
#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orvane {
namespace {

// Bytes ReadWholeFile asks for at a time when the file's size does not say how many it holds.
constexpr size_t kReadStep = 64 * 1024;

std::string SystemReason(int error) {
    return std::strerror(error);
}

// pread until count bytes are in, the file ends (fewer given) or a read fails (-1, errno set).
ssize_t ReadFully(int descriptor, uint64_t offset, uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(descriptor, out + done, count - done, static_cast<off_t>(offset + done));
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
    return static_cast<ssize_t>(done);
}

}  // namespace

std::optional<InputFile> InputFile::Open(const std::string& path, std::string& error) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = SystemReason(errno);
        return std::nullopt;
    }
    InputFile file(descriptor, 0);
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        error = SystemReason(errno);
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        error = "is a folder";
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    file.size_ = static_cast<uint64_t>(status.st_size);
    // A file of the system's (in /proc) says it holds nothing; one that cannot be read at all
    // is refused with the reason here rather than taken for an empty file.
    if (file.size_ == 0) {
        uint8_t probe = 0;
        if (ReadFully(descriptor, 0, &probe, 1) < 0) {
            error = SystemReason(errno);
            return std::nullopt;
        }
    }
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

bool InputFile::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string& error) const {
    const ssize_t got = ReadFully(descriptor_, offset, out.data(), out.size());
    if (got < 0) {
        error = SystemReason(errno);
        return false;
    }
    if (static_cast<size_t>(got) != out.size()) {
        error = "the file ended early: it was cut short while it was read";
        return false;
    }
    return true;
}

int InputFile::Release() {
    return std::exchange(descriptor_, -1);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string& error,
                                                  uint64_t maxBytes) {
    auto file = InputFile::Open(path, error);
    if (!file) {
        return std::nullopt;
    }
    const auto tooLarge = [&error, maxBytes] {
        error = "larger than the " + std::to_string(maxBytes) + " bytes the host reads of it";
        return std::nullopt;
    };
    if (file->Size() > maxBytes) {
        return tooLarge();
    }
    // Read to the end, not to the size: the file may have grown, and files of the system's
    // give no size at all. One byte past the cap tells a larger file, and one byte past the
    // size lets a file that has not grown end in the first read, with no second copy.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(file->Size(), maxBytes) + 1));
    size_t held = 0;
    for (;;) {
        if (held == bytes.size()) {
            if (held > maxBytes) {
                return tooLarge();
            }
            const uint64_t grown = std::max<uint64_t>(held + kReadStep, uint64_t{held} * 2);
            bytes.resize(static_cast<size_t>(std::min(grown, maxBytes + 1)));
        }
        const ssize_t got =
            ReadFully(file->Descriptor(), held, bytes.data() + held, bytes.size() - held);
        if (got < 0) {
            error = SystemReason(errno);
            return std::nullopt;
        }
        held += static_cast<size_t>(got);
        if (held < bytes.size()) {
            break;
        }
    }
    if (held > maxBytes) {
        return tooLarge();
    }
    bytes.resize(held);
    return bytes;
}

}  // namespace orvane
