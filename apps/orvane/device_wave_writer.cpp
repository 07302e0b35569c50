// The streaming writer of device-format WAVE files.
#include "device_wave_writer.h"

#include <array>

#include "orvane/sound.h"

namespace orvane {
namespace {

// Streams 8-bit mono samples into a WAVE file whose length is known only at the end. Open writes a
// header for zero samples to hold the place, Append adds samples behind it and counts them, and
// Commit builds the final header from that count and writes it over the first one. The calls must
// come in that order.
constexpr size_t kHeaderSize = 44;
constexpr uint32_t kFormatSize = 16;
constexpr uint16_t kPcmTag = 1;
constexpr uint16_t kChannels = 1;
constexpr uint16_t kBits = 8;
constexpr uint32_t kRiffOverhead = 4 + 8 + kFormatSize + 8;  // "WAVE", "fmt " and "data" heads

// Numbers go out low byte first whatever the host's byte order. The RIFF size counts the pad byte
// but the data size does not: 5 samples give 36 + 5 + 1 = 42 and 5.
std::array<uint8_t, kHeaderSize> Header(uint32_t dataBytes) {
    std::array<uint8_t, kHeaderSize> header{};
    size_t at = 0;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            header[at++] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    const auto id = [&](const char* fourcc) {
        for (int i = 0; i < 4; ++i) {
            header[at++] = static_cast<uint8_t>(fourcc[i]);
        }
    };
    id("RIFF");
    put(kRiffOverhead + dataBytes + (dataBytes & 1u), 4);
    id("WAVE");
    id("fmt ");
    put(kFormatSize, 4);
    put(kPcmTag, 2);
    put(kChannels, 2);
    put(SOUND_SAMPLES_PER_SECOND, 4);
    put(SOUND_SAMPLES_PER_SECOND, 4);  // bytes per second: one byte a sample
    put(1, 2);                         // block alignment
    put(kBits, 2);
    id("data");
    put(dataBytes, 4);
    return header;
}

}  // namespace

bool DeviceWaveWriter::Open(const std::string& path, std::string& error) {
    samples_ = 0;
    return file_.Open(path, error) && file_.Write(Header(0), error);
}

bool DeviceWaveWriter::Append(std::span<const uint8_t> samples, std::string& error) {
    // The subtraction cannot wrap because samples_ never exceeds the limit, which also keeps
    // Commit's cast to 32 bits exact.
    if (samples.size() > kMaxDeviceWaveSamples - samples_) {
        error = "more samples than a WAVE file holds (4 GiB)";
        return false;
    }
    samples_ += samples.size();
    return file_.Write(samples, error);
}

bool DeviceWaveWriter::Commit(std::string& error) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples_);
    const uint8_t pad = 0;
    // The pad byte must follow the samples directly; the first step to fail skips the rest.
    const bool ok = ((dataBytes & 1u) == 0 || file_.Write(std::span(&pad, 1), error)) &&
                    file_.WriteAt(0, Header(dataBytes), error) && file_.Commit(error);
    if (!ok) {
        file_.Discard();
    }
    return ok;
}

}  // namespace orvane
