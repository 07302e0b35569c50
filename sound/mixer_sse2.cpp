// The mixer's vector pass: 16 positions at a time with SSE2, which every x86-64 processor has.
#include "sound/mixer.h"

#include "orvane/sound.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovaudio::mixer_pass {

#if defined(__SSE2__)

namespace {

constexpr size_t kRun = sizeof(__m128i);
constexpr int kLevel = SOUND_SILENCE;

// 16 samples widened to two halves of 16-bit lanes.
struct Wide {
    __m128i low;
    __m128i high;
};

Wide Widen(const uint8_t* at) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return {_mm_unpacklo_epi8(samples, zero), _mm_unpackhi_epi8(samples, zero)};
}

Wide Add(Wide a, Wide b) {
    return {_mm_add_epi16(a.low, b.low), _mm_add_epi16(a.high, b.high)};
}

// Adds the 16 samples of each input in 16-bit lanes, subtracts 127 for every input after the
// first, and packs the sums back with unsigned saturation, which is the clamp: high byte 0
// stays, a negative sum gives 0, a larger one 255. The inputs are summed in pairs so that the
// additions of a run do not wait on each other.
template <unsigned kCount>
size_t MixRuns(uint8_t* output, const uint8_t* const inputs[kMaxMixInputs], uint8_t* work,
               size_t length) {
    static_assert(kCount >= 2 && kCount <= kMaxMixInputs);
    // Copied out first: the stores could alias the array, which would make the compiler read
    // the pointers again after each one.
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const uint8_t* const in2 = kCount >= 3 ? inputs[2] : nullptr;
    const uint8_t* const in3 = kCount >= 4 ? inputs[3] : nullptr;
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(-kLevel * int{kCount - 1}));
    const Wide biasBoth{bias, bias};
    const size_t runs = length / kRun * kRun;
    for (size_t i = 0; i < runs; i += kRun) {
        Wide sum = Add(Widen(in0 + i), Widen(in1 + i));
        if constexpr (kCount == 3) {
            sum = Add(sum, Add(Widen(in2 + i), biasBoth));
        } else if constexpr (kCount == 4) {
            sum = Add(sum, Add(Add(Widen(in2 + i), Widen(in3 + i)), biasBoth));
        } else {
            sum = Add(sum, biasBoth);
        }
        const __m128i mixed = _mm_packus_epi16(sum.low, sum.high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(work + i), mixed);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), mixed);
    }
    return runs;
}

// Two inputs stay in bytes: the second input's distance from 127 is split into its part above
// and its part below (one of them is 0), added and subtracted with unsigned saturation. That
// clamps exactly as the 16-bit sum does, with no widening.
template <>
size_t MixRuns<2>(uint8_t* output, const uint8_t* const inputs[kMaxMixInputs], uint8_t* work,
                  size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const __m128i level = _mm_set1_epi8(static_cast<char>(kLevel));
    const size_t runs = length / kRun * kRun;
    for (size_t i = 0; i < runs; i += kRun) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in0 + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in1 + i));
        const __m128i above = _mm_subs_epu8(second, level);
        const __m128i below = _mm_subs_epu8(level, second);
        const __m128i mixed = _mm_subs_epu8(_mm_adds_epu8(first, above), below);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(work + i), mixed);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), mixed);
    }
    return runs;
}

}  // namespace

size_t MixVector(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
                 uint8_t* work, size_t length) {
    switch (count) {
        case 2:
            return MixRuns<2>(output, inputs, work, length);
        case 3:
            return MixRuns<3>(output, inputs, work, length);
        case 4:
            return MixRuns<4>(output, inputs, work, length);
        default:
            return 0;
    }
}

bool HasVectorPass() {
    return true;
}

#else

size_t MixVector(uint8_t*, unsigned, const uint8_t* const[kMaxMixInputs], uint8_t*, size_t) {
    return 0;
}

bool HasVectorPass() {
    return false;
}

#endif

}  // namespace ovaudio::mixer_pass
