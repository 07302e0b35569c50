// RIFF WAVE images as the sound service reads them: the chunk tree, the format, and whether
// the service plays the sound, with the reason when it does not.
#ifndef ORVANE_APPS_WAVE_IMAGE_H
#define ORVANE_APPS_WAVE_IMAGE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/input_file.h"
#include "sound/rules.h"

namespace orvane {

struct RiffChunk {
    std::string id;        // four characters, e.g. "fmt "
    std::string form;      // RIFF and LIST: the form type, e.g. "WAVE"
    uint64_t offset = 0;   // of the chunk's header in the image
    uint32_t size = 0;     // as the header says
    uint64_t present = 0;  // bytes of it the image really holds
    int depth = 0;         // 0 for the RIFF chunk
};

struct WaveFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint32_t chunkSize = 0;  // of the "fmt " chunk
};

// How a play request hands the sound over: a named file tolerates any "fmt " chunk size, a
// memory block or an open file's span needs exactly 16 bytes (ovaudio::FormatChunkReadable).
using WaveAccess = ovaudio::FormatAccess;

// The largest image the service reads: its RIFF reader addresses 31 bits, and the lengths a
// play request carries are 32-bit signed.
constexpr uint64_t kServiceImageMaxBytes = 0x7FFFFFFF;

// The walk lists at most this many chunks; a real WAVE file holds a handful, a hostile one
// millions of empty ones.
constexpr size_t kMaxListedChunks = 4096;

struct WaveReport {
    bool riffWave = false;  // a RIFF chunk of form WAVE opens the image
    std::vector<RiffChunk> chunks;
    bool chunksCut = false;  // the walk stopped at kMaxListedChunks
    std::optional<WaveFormat> format;
    std::optional<uint64_t> dataBytes;   // sample bytes the image holds
    std::optional<uint64_t> dataOffset;  // where they start: the service's "data" chunk
    std::string problem;                 // why the service would not play it; empty when it does
    bool tooLarge = false;  // in the device format, but larger than the service addresses
    std::string readError;  // set when the image could not be read: nothing else is
};

// Where a walk reads an image: a few bytes at a time, at offsets from the image's start.
class ImageBytes {
  public:
    virtual ~ImageBytes() = default;
    virtual uint64_t Size() const = 0;
    // Fills out from offset (offset + out.size() <= Size()); false with error set on failure.
    virtual bool Read(uint64_t offset, std::span<uint8_t> out, std::string& error) = 0;
};

// An image held in memory.
class SpanImage final : public ImageBytes {
  public:
    explicit SpanImage(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, std::span<uint8_t> out, std::string& error) override;

  private:
    std::span<const uint8_t> bytes_;
};

// The image that starts offset bytes into file and holds size bytes of it.
class FileImage final : public ImageBytes {
  public:
    FileImage(const InputFile& file, uint64_t offset, uint64_t size)
        : file_(file), offset_(offset), size_(size) {}
    explicit FileImage(const InputFile& file) : FileImage(file, 0, file.Size()) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, std::span<uint8_t> out, std::string& error) override;

  private:
    const InputFile& file_;
    uint64_t offset_;
    uint64_t size_;
};

// Walks image's chunk headers, reading only the headers, form types and the format record.
// Cannot fail: what is wrong lands in problem, a failed read in readError.
WaveReport InspectWave(ImageBytes& image, WaveAccess access);
WaveReport InspectWave(std::span<const uint8_t> image, WaveAccess access);

// The image of length bytes at offset of file, walked as InspectWave walks it; when the walk
// finds a sound the service plays, the image is opened once more through the platform's RIFF
// reader with the calls the service's source makes, and where those do not find the same
// samples, problem says why. Reads only headers and the format record.
WaveReport InspectWaveFile(const InputFile& file, uint64_t offset, uint64_t length,
                           WaveAccess access);

// "PCM, 2 channels, 44100 Hz, 16 bits" and the like.
std::string DescribeFormat(const WaveFormat& format);

// Seconds of sound in dataBytes of format; 0 when the format has no size.
double WaveSeconds(const WaveFormat& format, uint64_t dataBytes);

// The command that converts path into what the service plays, its words quoted for the shell.
std::string ConvertHint(const std::string& path);

}  // namespace orvane

#endif
