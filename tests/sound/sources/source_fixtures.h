// Test fixtures for the sound sources: WAVE images built in the test, a source opened over one
// through each of its three kinds, and a port that records the SOUND_DONE messages it gets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "orvane/platform/files.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"
#include "tests/platform/mmio/riff_fixtures.h"
#include "wave_source.h"

namespace sourcetest {

using riff::Bytes;

constexpr uint16_t kBlock = 512;

// ---- WAVE images ----------------------------------------------------------------------------

// The members of a "fmt " chunk that a source looks at.
struct Format {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 11025;
    uint16_t bits = 8;
};

// A "fmt " payload: the 16-byte PCM record, then extra bytes (as WAVEFORMATEX's cbSize).
inline Bytes FmtPayload(const Format& f = {}, const Bytes& extra = {}) {
    const auto frame = static_cast<uint16_t>(f.channels * ((f.bits + 7) / 8));
    return riff::Le16(f.tag) + riff::Le16(f.channels) + riff::Le32(f.rate) +
           riff::Le32(f.rate * frame) + riff::Le16(frame) + riff::Le16(f.bits) + extra;
}
inline Bytes FmtChunk(const Format& f = {}, const Bytes& extra = {}) {
    return riff::Chunk("fmt ", FmtPayload(f, extra));
}

// n sample bytes that differ from their neighbours and from silence runs.
inline Bytes Samples(size_t n) {
    Bytes s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 7 + i / 256 + 3) & 0xFF);
    }
    return s;
}

inline Bytes Wave(const Bytes& chunks) {
    return riff::Riff("WAVE", chunks);
}
// The plain image: a 16-byte PCM format and the samples.
inline Bytes PlainWave(const Bytes& samples, const Format& f = {}) {
    return Wave(FmtChunk(f) + riff::Chunk("data", samples));
}

// Where the samples of an image start, found the way a reader finds them.
size_t DataOffset(const Bytes& image);

// What a block of the sound should hold: samples[from, from + kBlock), silence after their end.
inline Bytes Expected(const Bytes& samples, size_t from, size_t length = kBlock) {
    Bytes block(length, static_cast<char>(ovaudio::kSilence));
    if (from < samples.size()) {
        samples.copy(block.data(), std::min(length, samples.size() - from), from);
    }
    return block;
}
inline Bytes Silence(size_t length = kBlock) {
    return Bytes(length, static_cast<char>(ovaudio::kSilence));
}

// ---- Sources over images --------------------------------------------------------------------

// The three places a sound comes from.
enum class Kind { kFile, kMemory, kHandle };

inline void PrintTo(Kind kind, std::ostream* os) {
    *os << (kind == Kind::kFile ? "File" : kind == Kind::kMemory ? "Memory" : "Handle");
}

// One source opened over an image as the play request opens it: a named file; a heap block of
// exactly the image's size (so the sanitizer sees a read past it); or a span in the middle of
// a larger file, opened with fopen, its descriptor duplicated and positioned at the span.
class OpenedSource {
  public:
    OpenedSource(Kind kind, const Bytes& image, uint16_t blockSize = kBlock);
    ~OpenedSource();
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;

    ovaudio::WaveSource& Source() { return *source_; }
    // The next block as bytes.
    Bytes Next();
    // The file that holds the image (file and handle kinds), and where the image starts in it.
    const char* Path() const { return file_ ? file_->Path() : nullptr; }
    size_t ImageStart() const { return imageStart_; }
    // The sender's stream (handle kind): its descriptor's offset must not move while playing.
    FILE* Stream() const { return stream_; }
    // The duplicated descriptor the source owns (handle kind), -1 otherwise.
    HFILE Descriptor() const { return descriptor_; }

  private:
    uint16_t blockSize_;
    std::unique_ptr<riff::TempFile> file_;
    std::unique_ptr<char[]> block_;
    FILE* stream_ = nullptr;
    HFILE descriptor_ = -1;
    size_t imageStart_ = 0;
    std::unique_ptr<ovaudio::WaveSource> source_;  // last: destroyed before what it reads
};

// Whether descriptor is still open.
inline bool IsOpen(int descriptor) {
    return descriptor >= 0 && fcntl(descriptor, F_GETFD) != -1;
}

// ---- The requester's port -------------------------------------------------------------------

// Ports opened for a test, with a client port whose handler keeps every message it gets.
class SourceTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Delivers what was posted; gives the messages the client port received so far.
    const std::vector<Message>& Delivered();

    NameId nameKey_ = 0;
    PortId client_ = 0;
    NameId alias_ = 0;
};

// Makes a source of kind over image and gives it the request's alias, port and loop.
std::unique_ptr<OpenedSource> Play(Kind kind, const Bytes& image, NameId alias, PortId port,
                                   int16_t loop);

}  // namespace sourcetest
