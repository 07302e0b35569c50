// The mixer: up to four blocks of 8-bit unsigned samples into one, around the silence level.
#ifndef ORVANE_SOUND_MIXER_H
#define ORVANE_SOUND_MIXER_H

#include <cstddef>
#include <cstdint>

namespace ovaudio {

constexpr unsigned kMaxMixInputs = 4;

// Mixes the first count (1 to 4) of inputs, length samples each, into output:
//   count 1:    output := input0, copied; work is not touched.
//   count 2..4: work[i] := clamp(input0[i] + sum over k >= 1 of (inputk[i] - 127), 0, 255)
//               for i ascending, then output := work.
// Input 0 enters at its own level, the others by their distance from 127, so silent inputs
// change nothing and nothing is scaled: loud sums clip. work (length bytes) may be input 0:
// each position is read before it is written. Inputs beyond count are not read and may be
// null. A count outside 1..4 does nothing. Allocates nothing; cannot fail.
void Mix(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs], uint8_t* work,
         size_t length);

// The same mix as a plain loop over the formula: the reference Mix is tested against.
void MixReference(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
                  uint8_t* work, size_t length);

}  // namespace ovaudio

#endif
