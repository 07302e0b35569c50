// A device-format WAVE file (PCM, mono, 11025 Hz, 8 bits) written as its samples come, through
// an OutputFile: the header is filled in with the real size when the file is committed, so it
// never claims more than follows it, and a failed or abandoned write leaves no file behind.
#ifndef ORVANE_APPS_DEVICE_WAVE_WRITER_H
#define ORVANE_APPS_DEVICE_WAVE_WRITER_H

#include <cstdint>
#include <span>
#include <string>

#include "output_file.h"

namespace orvane {

// The most samples a WAVE file holds: its RIFF size field counts 36 bytes of header, the
// samples and a pad byte in 32 bits.
constexpr uint64_t kMaxDeviceWaveSamples = 0xFFFFFFFFull - 36 - 1;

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
