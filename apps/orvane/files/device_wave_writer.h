// The host's one writer of device-format WAVE files (PCM, mono, 11025 Hz, 8 bits): the header,
// a whole file whose samples are at hand, and a file written as its samples come. Every write
// goes through an OutputFile, so a failed or abandoned write leaves no file behind.
#ifndef ORVANE_APPS_DEVICE_WAVE_WRITER_H
#define ORVANE_APPS_DEVICE_WAVE_WRITER_H

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "files/output_file.h"

namespace orvane {

// The header of a device-format WAVE image: RIFF "WAVE", a 16-byte "fmt " chunk (PCM, 1
// channel, 11025 Hz, 8 bits) and the "data" chunk's header for dataBytes samples, which a pad
// byte follows when their count is odd (the RIFF size counts it).
constexpr size_t kDeviceWaveHeaderBytes = 44;
std::array<uint8_t, kDeviceWaveHeaderBytes> DeviceWaveHeader(uint32_t dataBytes);

// The most samples a WAVE file holds: its RIFF size field counts 36 bytes of header, the
// samples and a pad byte in 32 bits.
constexpr uint64_t kMaxDeviceWaveSamples = 0xFFFFFFFFull - 36 - 1;

// Writes samples as a device-format WAVE file, through a temporary file beside path that is
// renamed onto it only when complete; false with error set (the reason), and path as it was,
// on failure.
bool WriteDeviceWave(const std::string& path, std::span<const uint8_t> samples, std::string& error);

// A device-format WAVE file written as its samples come: the header is filled in with the real
// size when the file is committed, so it never claims more than follows it.
class DeviceWaveWriter {
  public:
    // Starts path's temporary file with a header; false with error set (strerror's text).
    bool Open(const std::string& path, std::string& error);

    // Appends samples; false with error set on failure or past kMaxDeviceWaveSamples.
    bool Append(std::span<const uint8_t> samples, std::string& error);

    // Fills in the header and the pad byte and renames the file onto path; false with error
    // set, and nothing at path changed, on failure.
    bool Commit(std::string& error);

    uint64_t samples() const { return samples_; }

  private:
    OutputFile file_;
    uint64_t samples_ = 0;
};

}  // namespace orvane

#endif
