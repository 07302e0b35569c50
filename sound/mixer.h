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
// position is read before it is written. work (length bytes) is neither read nor written; it
// stays for the callers that pass one. Inputs beyond count are not read and may be null. A
// count outside 1..4 does nothing. Allocates nothing; cannot fail.
void Mix(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs], uint8_t* work,
         size_t length);

// The same mix as a plain loop over the formula: the reference Mix is tested against.
void MixReference(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
                  uint8_t* work, size_t length);

// The passes behind Mix, for its tests. Both take count 2 to 4 unchecked, write each
// position's result to output, and read every position before writing it.
namespace mixer_pass {

// Positions begin .. length - 1, one at a time: the tail of the vector pass, and the whole mix
// where no vector pass is built.
void MixScalar(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
               size_t begin, size_t length);

// The vector passes, narrowest first: SSE2 is part of the x86-64 baseline, AVX2 and AVX-512BW
// are used where the processor has them. Elsewhere there is none and MixScalar does the whole
// mix.
enum class VectorPass { kNone, kSse2, kAvx2, kAvx512 };

// The widest vector pass this processor runs. Cannot fail.
VectorPass BestVectorPass();

// Positions from 0 in whole runs of the pass's width (16 samples for SSE2, 32 for the others:
// AVX-512BW mixes 64 a step and leaves a last run of 32 to AVX2); gives how many it mixed
// (length rounded down to a multiple of the width), leaving the rest to MixScalar.
// pass must be BestVectorPass() or a narrower one; kNone mixes nothing.
size_t MixVector(VectorPass pass, uint8_t* output, unsigned count,
                 const uint8_t* const inputs[kMaxMixInputs], size_t length);

}  // namespace mixer_pass

}  // namespace ovaudio

#endif
