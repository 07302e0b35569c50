// Test fixtures: RIFF images built byte by byte, and opening one through each I/O procedure.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "orvane/platform/mmio.h"

namespace riff {

using Bytes = std::string;

inline Bytes Le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
inline Bytes Le16(uint16_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// A chunk whose size field says declared, followed by exactly payload (no pad byte added).
inline Bytes RawChunk(const char* id, uint32_t declared, const Bytes& payload) {
    return Bytes(id, 4) + Le32(declared) + payload;
}
// A well-formed chunk: its true size, and a pad byte after odd-sized data.
inline Bytes Chunk(const char* id, const Bytes& payload) {
    return RawChunk(id, static_cast<uint32_t>(payload.size()), payload) +
           (payload.size() % 2 ? Bytes(1, '\0') : Bytes());
}
// A RIFF chunk of form type form, with the size field set to declared.
inline Bytes RiffSized(uint32_t declared, const char* form, const Bytes& body) {
    return RawChunk("RIFF", declared, Bytes(form, 4) + body);
}
inline Bytes Riff(const char* form, const Bytes& body) {
    return RiffSized(static_cast<uint32_t>(4 + body.size()), form, body);
}

// The chunk and form types a sound source looks for.
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

constexpr uint16_t kPcm = 1;
constexpr uint16_t kChannels = 1;
constexpr uint32_t kRate = 11025;
constexpr uint16_t kBits = 8;

// The format record: tag, channels, rate, bytes per second, block align, bits per sample.
inline Bytes FmtPayload() {
    return Le16(kPcm) + Le16(kChannels) + Le32(kRate) + Le32(kRate) + Le16(1) + Le16(kBits);
}
inline Bytes Fmt() {
    return Chunk("fmt ", FmtPayload());
}

// A file in the temporary folder holding bytes; removed with the object.
class TempFile {
  public:
    explicit TempFile(const Bytes& bytes) {
        char pattern[] = "/tmp/orvane-mmio-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        path_ = pattern;
        const bool written =
            write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        if (!written) {
            throw std::runtime_error("short write");
        }
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* Path() const { return path_.c_str(); }

  private:
    std::string path_;
};

enum class Procedure { kNamedFile, kMemory, kDescriptor };

inline const char* ProcedureName(Procedure p) {
    switch (p) {
        case Procedure::kNamedFile:
            return "File";
        case Procedure::kMemory:
            return "Mem";
        default:
            return "Dos";
    }
}

inline void PrintTo(Procedure p, std::ostream* os) {
    *os << ProcedureName(p);
}

// Bytes around an image inside a "DOS " file: reading any of them would change the results.
inline const Bytes kDosPrefix = RawChunk("RIFF", 0x7FFFFFF0, "WAVEfmt ");
inline const Bytes kDosSuffix = Chunk("data", "SUFFIX!!") + Fmt();

// One image opened through one procedure. The memory procedure reads a heap block of exactly
// the image's size, so the sanitizer catches a read past its end; the descriptor procedure
// reads a file that holds the image between kDosPrefix and kDosSuffix.
class OpenImage {
  public:
    OpenImage(Procedure procedure, const Bytes& image) : size_(image.size()) {
        MMIOINFO info{};
        switch (procedure) {
            case Procedure::kNamedFile:
                file_ = std::make_unique<TempFile>(image);
                handle_ = mmioOpen(file_->Path(), nullptr, MMIO_READ | MMIO_DENYWRITE);
                break;
            case Procedure::kMemory:
                block_ = std::make_unique<char[]>(image.size() + (image.empty() ? 1 : 0));
                image.copy(block_.get(), image.size());
                info.fccIOProc = FOURCC_MEM;
                info.pchBuffer = block_.get();
                info.cchBuffer = static_cast<DWORD>(image.size());
                handle_ = mmioOpen(nullptr, &info, MMIO_READ | MMIO_DENYWRITE);
                break;
            case Procedure::kDescriptor:
                // An empty image has no suffix: length 0 means "to the end of the file".
                file_ = std::make_unique<TempFile>(kDosPrefix + image +
                                                   (image.empty() ? Bytes() : kDosSuffix));
                fd_ = open(file_->Path(), O_RDONLY);
                lseek(fd_, static_cast<off_t>(kDosPrefix.size()), SEEK_SET);
                info.fccIOProc = FOURCC_DOS;
                info.adwInfo[0] = static_cast<DWORD>(fd_);
                info.cchBuffer = static_cast<DWORD>(image.size());
                handle_ = mmioOpen(nullptr, &info, MMIO_READ | MMIO_DENYWRITE);
                break;
        }
        if (handle_ == nullptr) {
            throw std::runtime_error("mmioOpen failed");
        }
    }
    ~OpenImage() {
        mmioClose(handle_, fd_ >= 0 ? MMIO_FHOPEN : 0);
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenImage(const OpenImage&) = delete;
    OpenImage& operator=(const OpenImage&) = delete;

    HMMIO Handle() const { return handle_; }
    size_t Size() const { return size_; }
    int Descriptor() const { return fd_; }  // -1 unless the descriptor procedure reads it

  private:
    std::unique_ptr<TempFile> file_;
    std::unique_ptr<char[]> block_;
    int fd_ = -1;
    size_t size_;
    HMMIO handle_ = nullptr;
};

}  // namespace riff
