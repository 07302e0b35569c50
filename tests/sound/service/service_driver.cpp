// Test support for the sound service: the driving fixture and the builders.
#include "tests/sound/service/service_driver.h"

#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"
#include "sound_service.h"
#include "tests/platform/mmio/riff_fixtures.h"

namespace soundtest {

Message Make(uint16_t type) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, type);
    return message;
}

// The text travels as a name id, not as characters; ZMNAMEGET registers it if it is new. Use
// SetShort for a value that is already an id or a plain number.
void SetNamed(Message& message, const char* field, const char* text) {
    MessageSetShort(&message, ZMNAMEGET(field), ZMNAMEGET(text));
}

void SetLong(Message& message, const char* field, int32_t value) {
    MessageSetLong(&message, ZMNAMEGET(field), value);
}

void SetShort(Message& message, const char* field, uint16_t value) {
    MessageSetShort(&message, ZMNAMEGET(field), value);
}

// The samples are taken as raw bytes whatever the format, so 4000 bytes at 16 bits mono are 2000
// samples. For 2 channels of 16 bits, align is 4 and the byte rate four times the sample rate.
std::string WaveImageOf(const Bytes& samples, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    const riff::Bytes fmt = riff::Le16(riff::kPcm) + riff::Le16(channels) + riff::Le32(rate) +
                            riff::Le32(rate * align) + riff::Le16(align) + riff::Le16(bits);
    return riff::Riff("WAVE", riff::Chunk("fmt ", fmt) +
                                  riff::Chunk("data", riff::Bytes(samples.begin(), samples.end())));
}

std::string WaveImage(const Bytes& samples) {
    return WaveImageOf(samples, 1, 11025, 8);
}

// The same seed gives the same bytes, so a test can rebuild what it expects. SOUND_SILENCE is
// replaced by 128, so silence in the output cannot have come from the samples.
Bytes Samples(size_t count, uint8_t seed) {
    Bytes samples(count);
    uint32_t state = 0x9E3779B9u * (seed + 1u);
    for (uint8_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        s = static_cast<uint8_t>(state >> 24);
        if (s == SOUND_SILENCE) {
            s = 128;
        }
    }
    return samples;
}

void ServiceDriver::SetUp() {
    PlatformUseVirtualClock(kStartTime);
    ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
    OVPORTINITIALIZE();
}

// The order matters: the service stops while its messenger still exists, Pump handles the messages
// this leaves, and the mapped blocks go only once no sound can be reading them. A test may already
// have shut the service down; the second request must also return 1.
void ServiceDriver::TearDown() {
    Send(SOUND_SHUTDOWN);
    Pump();
    OVPORTCLOSE();
    for (uint32_t far : mapped_) {
        UnMapLS(far);
    }
    PlatformSelectWaveBackend("none", nullptr);
    PlatformUseRealClock();
}

void ServiceDriver::Start(const std::vector<std::pair<const char*, const char*>>& settings) {
    Message message = Make(SOUND_START);
    for (const auto& [field, text] : settings) {
        SetNamed(message, field, text);
    }
    // The result does not show that a setting was accepted: values out of range also give 1 and
    // are ignored.
    EXPECT_EQ(PM_MAIN(&message), 1);
}

void ServiceDriver::Send(uint16_t type) {
    Message message = Make(type);
    EXPECT_EQ(PM_MAIN(&message), 1);
}

void ServiceDriver::Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
}

// The queue is pumped so that the service gets to handle the returned buffers. The count may
// exceed what the device holds; RunTicks passes 8 with four buffers.
void ServiceDriver::Complete(unsigned count) {
    PlatformCaptureComplete(count);
    Pump();
}

SOUNDMANAGER* ServiceDriver::Manager() const {
    return ovaudio::Service().Manager();
}

CaptureStats ServiceDriver::Stats() const {
    CaptureStats stats{};
    PlatformCaptureGetStats(&stats);
    return stats;
}

Bytes ServiceDriver::Captured() const {
    Bytes bytes(Stats().bytes);
    PlatformCaptureCopy(0, bytes.data(), static_cast<DWORD>(bytes.size()));
    return bytes;
}

// Earlier far addresses stay in use while blocks_ grows, so its elements must not move when one is
// added. The mapped size excludes the string's own terminator.
uint32_t ServiceDriver::MapCopy(const std::string& bytes) {
    blocks_.push_back(bytes);
    const uint32_t far = MapLS(blocks_.back().data(), static_cast<uint32_t>(bytes.size()));
    mapped_.push_back(far);
    return far;
}

Message ServiceDriver::PlayMessage(const Play& play) const {
    Message message = Make(SOUND_PLAY);
    SetLong(message, SOUND_FIELD_CHANNEL, play.channel);
    SetLong(message, SOUND_FIELD_PRIORITY, play.priority);
    // Without an alias the field is left out altogether, not set to 0.
    if (play.alias != nullptr) {
        SetShort(message, SOUND_FIELD_ALIAS, ZMNAMEGET(play.alias));
    }
    SetLong(message, SOUND_FIELD_LOOP, play.loop);
    SetShort(message, SOUND_FIELD_PORT, play.port);
    return message;
}

// The image is copied, so a temporary will do. The result is 1 even when the sound is dropped or
// unplayable; check the channels to tell.
void ServiceDriver::PlayMemory(const std::string& image, const Play& play) {
    Message message = PlayMessage(play);
    SetLong(message, SOUND_FIELD_MEMORY, static_cast<int32_t>(MapCopy(image)));
    SetLong(message, SOUND_FIELD_LENGTH, static_cast<int32_t>(image.size()));
    EXPECT_EQ(PM_MAIN(&message), 1);
}

}  // namespace soundtest
