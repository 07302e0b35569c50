// The writer of device-format WAVE files.
#include "files/device_wave_writer.h"

#include <algorithm>

#include "orvane/sound.h"
#include "sound/rules.h"

namespace orvane {
namespace {

// Builds the 44-byte header and streams samples behind it through an OutputFile. Open writes a
// header that claims no samples, Append adds samples and counts them in samples_, and Commit turns
// that count into the real header, written over the first one. WriteDeviceWave runs the three in
// that order for samples already in memory.
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFormTypeSize = 4;
constexpr uint32_t kPcmFormatSize = ovaudio::kPcmRecordSize;

}  // namespace

std::array<uint8_t, kDeviceWaveHeaderBytes> DeviceWaveHeader(uint32_t dataBytes) {
    std::array<uint8_t, kDeviceWaveHeaderBytes> header{};
    size_t at = 0;
    const auto put32 = [&header, &at](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            header[at++] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    const auto put16 = [&header, &at](uint16_t v) {
        header[at++] = static_cast<uint8_t>(v);
        header[at++] = static_cast<uint8_t>(v >> 8);
    };
    const auto putId = [&header, &at](const char* id) {
        std::copy_n(id, 4, header.begin() + static_cast<std::ptrdiff_t>(at));
        at += 4;
    };
    const uint32_t pad = dataBytes & 1u;
    putId("RIFF");
    // The RIFF size leaves out its own id and size field, 8 bytes: 5 samples need a pad byte and
    // give 4 + 8 + 16 + 8 + 5 + 1 = 42, in a file of 50 bytes.
    put32(static_cast<uint32_t>(kFormTypeSize + kChunkHeaderSize + kPcmFormatSize +
                                kChunkHeaderSize + dataBytes + pad));
    putId("WAVE");
    putId("fmt ");
    put32(kPcmFormatSize);
    put16(ovaudio::kPcmTag);
    put16(ovaudio::kDeviceChannels);
    put32(SOUND_SAMPLES_PER_SECOND);
    put32(SOUND_SAMPLES_PER_SECOND);  // bytes per second: one byte a sample
    put16(1);                         // block alignment
    put16(ovaudio::kDeviceBits);
    putId("data");
    put32(dataBytes);
    return header;
}

bool WriteDeviceWave(const std::string& path, std::span<const uint8_t> samples,
                     std::string& error) {
    if (samples.size() > kMaxDeviceWaveSamples) {
        error = std::to_string(samples.size()) + " samples, more than a WAVE file holds";
        return false;
    }
    DeviceWaveWriter writer;
    return writer.Open(path, error) && writer.Append(samples, error) && writer.Commit(error);
}

bool DeviceWaveWriter::Open(const std::string& path, std::string& error) {
    samples_ = 0;
    return file_.Open(path, error) && file_.Write(DeviceWaveHeader(0), error);
}

bool DeviceWaveWriter::Append(std::span<const uint8_t> samples, std::string& error) {
    // samples_ never passes the limit, so this difference cannot wrap. A refused span leaves the
    // count and the file as they were.
    if (samples.size() > kMaxDeviceWaveSamples - samples_) {
        error = "more samples than a WAVE file holds (4 GiB)";
        return false;
    }
    samples_ += samples.size();
    return file_.Write(samples, error);
}

bool DeviceWaveWriter::Commit(std::string& error) {
    // Append's limit keeps the count within 32 bits.
    const uint32_t dataBytes = static_cast<uint32_t>(samples_);
    const uint8_t pad = 0;
    // The new header is as long as the placeholder, so it covers exactly that. The first step to
    // fail skips the rest, the rename included.
    const bool ok = ((dataBytes & 1u) == 0 || file_.Write(std::span(&pad, 1), error)) &&
                    file_.WriteAt(0, DeviceWaveHeader(dataBytes), error) && file_.Commit(error);
    if (!ok) {
        file_.Discard();
    }
    return ok;
}

}  // namespace orvane
