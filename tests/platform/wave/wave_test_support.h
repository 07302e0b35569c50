// Helpers for the wave output tests: the service's fixed format, buffers, messages, files.
#ifndef ORVANE_TESTS_PLATFORM_WAVE_TEST_SUPPORT_H
#define ORVANE_TESTS_PLATFORM_WAVE_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"

namespace wavetest {

constexpr BYTE kSilence = 127;

// PCM, 1 channel, 11025 samples per second, 8 bits: the one format the devices play.
PCMWAVEFORMAT FixedFormat();

// Sample buffers with their headers; buffer i holds `fill(i, j)` at byte j. No value is 127,
// so played data can be told from silence.
class Buffers {
  public:
    Buffers(size_t count, DWORD bytes);
    WAVEHDR* header(size_t i) { return &headers_[i]; }
    const std::vector<BYTE>& data(size_t i) const { return data_[i]; }
    // Buffers first..last-1 back to back.
    std::vector<BYTE> Joined(size_t first, size_t last) const;
    size_t count() const { return headers_.size(); }

  private:
    std::vector<std::vector<BYTE>> data_;
    std::vector<WAVEHDR> headers_;
};

// A window to receive the device's messages, made from a test module.
HWND MakeCallbackWindow();
// Every queued message with that number, taken off the queue; other messages stay.
std::vector<MSG> Take(UINT message);
// The file's bytes; empty when it cannot be read.
std::vector<BYTE> ReadFile(const std::string& path);
uint32_t Little32(const std::vector<BYTE>& bytes, size_t at);
// A file name for the running test, in the test's working folder.
std::string TestFile(const char* suffix);
// Whether a library whose file name contains name is mapped into this process.
bool LibraryLoaded(const char* name);

}  // namespace wavetest

#endif
