// The mixer: the scalar pass, the plain reference loop, and Mix choosing between the passes.
#include "mixer.h"

#include <cstring>

#include "orvane/sound.h"

namespace ovaudio {
namespace {

// Input 0 keeps its level; every further input adds its distance from silence.
constexpr int kLevel = SOUND_SILENCE;

bool CountInRange(unsigned count) {
    return count >= 1 && count <= kMaxMixInputs;
}

// A sum in -381 .. 639 as a sample, from its high byte and without a branch: high byte 0 is
// in range, a set sign bit gives 0, anything else 255.
uint8_t ClampSum(int16_t sum) {
    const auto bits = static_cast<uint16_t>(sum);
    const auto outside = static_cast<uint8_t>(~(sum >> 15));      // 0 when negative, else 255
    const auto inRange = static_cast<uint8_t>((bits >> 8) == 0);  // 1 or 0
    const auto keep = static_cast<uint8_t>(0u - inRange);         // 255 or 0
    return static_cast<uint8_t>((bits & keep) | (outside & ~keep));
}

}  // namespace

namespace mixer_pass {

// GCC 12 -O2 leaves this loop scalar (-fopt-info-vec: "control flow in loop"); on x86-64 it
// mixes only what the vector pass leaves.
void MixScalar(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
               size_t begin, size_t length) {
    const auto bias = static_cast<int16_t>(kLevel * static_cast<int>(count - 1));
    for (size_t i = begin; i < length; ++i) {
        auto sum = static_cast<int16_t>(inputs[0][i] - bias);
        for (unsigned k = 1; k < count; ++k) {
            sum = static_cast<int16_t>(sum + inputs[k][i]);
        }
        output[i] = ClampSum(sum);
    }
}

}  // namespace mixer_pass

void MixReference(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
                  uint8_t*, size_t length) {
    if (!CountInRange(count)) {
        return;
    }
    if (count == 1) {
        std::memmove(output, inputs[0], length);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        int sum = inputs[0][i];
        for (unsigned k = 1; k < count; ++k) {
            sum += inputs[k][i] - kLevel;
        }
        output[i] = static_cast<uint8_t>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    }
}

// One pass over the inputs writes each result straight to the output.
void Mix(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs], uint8_t*,
         size_t length) {
    if (!CountInRange(count)) {
        return;
    }
    if (count == 1) {
        std::memmove(output, inputs[0], length);
        return;
    }
    static const mixer_pass::VectorPass pass = mixer_pass::BestVectorPass();
    const size_t done = mixer_pass::MixVector(pass, output, count, inputs, length);
    mixer_pass::MixScalar(output, count, inputs, done, length);
}

}  // namespace ovaudio
