// A sound source for tests of the buffer cycle: block n of its sound is every byte
// first + n, for as many blocks as it is given (or for ever), then silence.
#ifndef ORVANE_TESTS_SOUND_SERVICE_FAKE_SOURCE_H
#define ORVANE_TESTS_SOUND_SERVICE_FAKE_SOURCE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "wave_source.h"

namespace soundtest {

class FakeSource final : public ovaudio::SoundSource {
  public:
    static constexpr int32_t kForever = -1;

    FakeSource(uint16_t blockSize, uint8_t first, int32_t blocks = kForever)
        : block_(blockSize), first_(first), blocks_(blocks) {}

    int32_t Remaining() override {
        return blocks_ == kForever ? 1 : (handedOut_ < blocks_ ? blocks_ - handedOut_ : 0);
    }
    uint16_t IsPlayable() override { return 1; }
    const uint8_t* NextBlock(uint16_t len) override {
        const bool sounding = blocks_ == kForever || handedOut_ < blocks_;
        std::memset(block_.data(), sounding ? BlockValue(handedOut_) : 127, len);
        ++handedOut_;
        return block_.data();
    }

    // The byte of block n.
    uint8_t BlockValue(int32_t n) const { return static_cast<uint8_t>(first_ + n); }
    int32_t HandedOut() const { return handedOut_; }

  private:
    std::vector<uint8_t> block_;
    uint8_t first_;
    int32_t blocks_;
    int32_t handedOut_ = 0;
};

}  // namespace soundtest

#endif
