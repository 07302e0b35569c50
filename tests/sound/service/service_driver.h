// Test support for the sound service: a fixture that drives it as an application does (PM_MAIN,
// SOUND_TICK, the window-message loop) over the capture device and the virtual clock, and
// builders for requests and WAVE images.
#ifndef ORVANE_TESTS_SOUND_SERVICE_SERVICE_DRIVER_H
#define ORVANE_TESTS_SOUND_SERVICE_SERVICE_DRIVER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "orvane/message.h"
#include "orvane/platform/wavecapture.h"
#include "orvane/sound.h"
#include "sound_manager_probe.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

// The virtual clock's value when a test starts.
constexpr uint32_t kStartTime = 1000;

// A message of type; fields are added with the setters below.
Message Make(uint16_t type);
// Sets field (a name) to the NameId of text: how configuration values travel.
void SetNamed(Message& message, const char* field, const char* text);
void SetLong(Message& message, const char* field, int32_t value);
void SetShort(Message& message, const char* field, uint16_t value);

// An 8-bit mono 11025 Hz PCM WAVE image holding samples.
std::string WaveImage(const Bytes& samples);
// A WAVE image in another format: channels, rate and bits as given.
std::string WaveImageOf(const Bytes& samples, uint16_t channels, uint32_t rate, uint16_t bits);
// count samples that never equal 127, different for each seed.
Bytes Samples(size_t count, uint8_t seed);

// What a play request carries besides its source.
struct Play {
    int32_t channel = 0;
    int32_t priority = 0;
    const char* alias = nullptr;  // registered as a name; null: no ALIAS field
    int32_t loop = 0;
    PortId port = 0;
};

class ServiceDriver : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // PM_MAIN with SOUND_START carrying settings (field name, text) as a host calls it.
    void Start(const std::vector<std::pair<const char*, const char*>>& settings = {});
    // PM_MAIN with a message of type and no fields.
    void Send(uint16_t type);
    void Tick() { Send(SOUND_TICK); }
    // Every queued window message dispatched, as a host's loop does.
    void Pump();
    // count buffers returned by the capture device, and their completions dispatched.
    void Complete(unsigned count);

    SOUNDMANAGER* Manager() const;
    size_t FreeCount() const { return ovaudio::SoundManagerProbe::FreeQueue(*Manager()).Size(); }
    size_t ReadyCount() const { return ovaudio::SoundManagerProbe::ReadyQueue(*Manager()).Size(); }
    size_t PlayingCount() const {
        return ovaudio::SoundManagerProbe::PlayingQueue(*Manager()).Size();
    }
    CaptureStats Stats() const;
    // Every byte the capture device recorded.
    Bytes Captured() const;

    // Maps a copy of bytes for a request; unmapped when the test ends.
    uint32_t MapCopy(const std::string& bytes);
    // SOUND_PLAY of the image in memory (MEMORY with LENGTH) with play's fields.
    void PlayMemory(const std::string& image, const Play& play = {});
    // The request message without sending it: the fields of play, no source.
    Message PlayMessage(const Play& play) const;

  private:
    std::deque<std::string> blocks_;  // stays where it is while more are added
    std::vector<uint32_t> mapped_;
};

}  // namespace soundtest

#endif
