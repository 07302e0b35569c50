// ClockPlayer: a device's queue played in the clock's time.
#include "wave/clock_player.h"

#include <algorithm>

#include "orvane/platform/clock.h"
#include "wave/device_format.h"

namespace ovplatform {
namespace {

constexpr uint64_t kMsPerSecond = 1000;
// An unsigned clock step this large is the clock set back, not time passing.
constexpr uint32_t kBackwardStep = 0x80000000u;

}  // namespace

void ClockPlayer::Open(PlayedSink& sink) {
    if (!started_) {
        started_ = true;
        lastTime_ = timeGetTime();
        firstOpen_ = lastTime_;
        elapsedMs_ = 0;
        played_ = 0;
    }
    PlaySilenceUntil(Due(), sink);
    // Must follow the silence above, which may have marked a gap that the next buffer would count.
    gaps_.Restart();
}

uint32_t ClockPlayer::PlayedClock() const {
    // Half the rate is added to round to nearest: 105 samples give (105000 + 5512) / 11025 = 10
    // ms.
    return firstOpen_ +
           static_cast<uint32_t>((played_ * kMsPerSecond + kDeviceRate / 2) / kDeviceRate);
}

uint64_t ClockPlayer::Due() {
    const uint32_t now = timeGetTime();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t step = now - lastTime_;
    // Moves even when the step is ignored, so time counts on from the set-back clock.
    lastTime_ = now;
    if (step < kBackwardStep) {
        elapsedMs_ += step;
    }
    // Converted from the total so that rounding down does not add up: separate 1 ms steps would
    // give 11 samples each, 11000 a second.
    return elapsedMs_ * kDeviceRate / kMsPerSecond;
}

void ClockPlayer::PlaySilenceUntil(uint64_t due, PlayedSink& sink) {
    if (played_ < due) {
        sink.Silence(due - played_);
        gaps_.PlayedSilence();
        played_ = due;
    }
}

void ClockPlayer::PlayUntilNow(WaveDevice& device, PlayedSink& sink) {
    const uint64_t due = Due();
    for (;;) {
        // Comes before the due check, so a buffer just finished, or one of zero length, is
        // returned even when no samples are due.
        while (device.head != nullptr && device.headPlayed >= device.head->dwBufferLength) {
            ReturnHead(device);
        }
        if (played_ >= due) {
            return;
        }
        if (device.head == nullptr) {
            PlaySilenceUntil(due, sink);
            continue;
        }
        const DWORD left = device.head->dwBufferLength - device.headPlayed;
        const DWORD count = static_cast<DWORD>(std::min<uint64_t>(left, due - played_));
        sink.Samples(
            reinterpret_cast<const unsigned char*>(device.head->lpData) + device.headPlayed, count);
        gaps_.PlayedSound();
        device.headPlayed += count;
        played_ += count;
    }
}

}  // namespace ovplatform
