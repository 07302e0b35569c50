// The passes behind Mix (mixer.h): the scalar loop, the vector passes and the choice between
// them. Internal to the sound library; its tests and bench_mixer include it.
#ifndef ORVANE_SOUND_MIXER_PASSES_H
#define ORVANE_SOUND_MIXER_PASSES_H

#include <cstddef>
#include <cstdint>

#include "mixer.h"

// Both passes take count 2 to 4 unchecked, write each position's result to output, and read
// every position before writing it.
namespace ovaudio::mixer_pass {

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

// For tests: Mix uses pass from now on (kNone: the scalar pass alone), or BestVectorPass()
// when pass is wider than that; gives the pass it used before. Mix starts with
// BestVectorPass(). Cannot fail.
VectorPass UseVectorPass(VectorPass pass);

}  // namespace ovaudio::mixer_pass

#endif
