// RIFF WAVE images as the sound service reads them: the chunk tree, the format, and whether
// the service plays the sound, with the reason when it does not.
#ifndef ORVANE_APPS_WAVE_IMAGE_H
#define ORVANE_APPS_WAVE_IMAGE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
// memory block or an open file's span needs exactly 16 bytes.
enum class WaveAccess { kNamedFile, kBlock };

struct WaveReport {
    bool riffWave = false;  // a RIFF chunk of form WAVE opens the image
    std::vector<RiffChunk> chunks;
    std::optional<WaveFormat> format;
    std::optional<uint64_t> dataBytes;  // sample bytes the image holds
    std::string problem;                // why the service would not play it; empty when it does
};

// Walks image. Cannot fail: what is wrong lands in problem.
WaveReport InspectWave(std::span<const uint8_t> image, WaveAccess access);

// "PCM, 2 channels, 44100 Hz, 16 bits" and the like.
std::string DescribeFormat(const WaveFormat& format);

// Seconds of sound in dataBytes of format; 0 when the format has no size.
double WaveSeconds(const WaveFormat& format, uint64_t dataBytes);

// The file's bytes; nullopt with error set (the system's reason) when it cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string& error);

// Writes samples as an 8-bit mono 11025 Hz PCM WAVE file; false with error set on failure.
bool WriteDeviceWave(const std::string& path, std::span<const uint8_t> samples, std::string& error);

// The command that converts path into what the service plays.
std::string ConvertHint(const std::string& path);

}  // namespace orvane

#endif
