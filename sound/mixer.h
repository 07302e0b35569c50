// The mixer: up to four blocks of 8-bit unsigned samples into one, around the silence level.
#ifndef ORVANE_SOUND_MIXER_H
#define ORVANE_SOUND_MIXER_H

#include <cstddef>
#include <cstdint>

namespace ovaudio {

constexpr unsigned kMaxMixInputs = 4;

// Mixes the first count (1 to 4) of inputs, length samples each, into output:
//   count 1:    output := input0, copied.
//   count 2..4: output[i] := clamp(input0[i] + sum over k >= 1 of (inputk[i] - 127), 0, 255)
// Input 0 enters at its own level, the others by their distance from 127, so silent inputs
// change nothing and nothing is scaled: loud sums clip. output may be input 0 itself: each
// position is read before it is written, so a buffer is mixed in place. Inputs beyond count are
// not read and may be null. A count outside 1..4 does nothing. Allocates nothing; cannot fail.
void Mix(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
         size_t length);

}  // namespace ovaudio

#endif
