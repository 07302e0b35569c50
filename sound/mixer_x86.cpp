// The mixer's vector passes on x86-64: SSE2, which every such processor has, 16 samples at a
// time, and AVX2, where the processor has it, 32 at a time.
//
// Two inputs stay in bytes: the second input's distance from 127 is split into its part above
// and its part below (one of them is 0), added and subtracted with unsigned saturation, which
// clamps exactly as the 16-bit sum does. Three and four inputs are widened to 16-bit lanes,
// added, lowered by 127 for every input after the first, and packed back with unsigned
// saturation, which is the clamp: high byte 0 stays, a negative sum gives 0, a larger one 255.
// The inputs' pointers are copied out first: the stores could alias the array, which would make
// the compiler read it again after each one.
#include "mixer.h"

#include "orvane/sound.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ovaudio::mixer_pass {

#if defined(__x86_64__)

namespace {

constexpr int kLevel = SOUND_SILENCE;

constexpr int16_t Bias(unsigned count) {
    return static_cast<int16_t>(-kLevel * static_cast<int>(count - 1));
}

// ---- SSE2 ----------------------------------------------------------------------------------

constexpr size_t kSse2Run = sizeof(__m128i);

__m128i Load16(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

void Store16(uint8_t* work, uint8_t* output, size_t i, __m128i mixed) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(work + i), mixed);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), mixed);
}

// 16 samples as two halves of 16-bit lanes.
struct Wide16 {
    __m128i low;
    __m128i high;
};

Wide16 Widen16(const uint8_t* at) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i samples = Load16(at);
    return {_mm_unpacklo_epi8(samples, zero), _mm_unpackhi_epi8(samples, zero)};
}

Wide16 Add16(Wide16 a, Wide16 b) {
    return {_mm_add_epi16(a.low, b.low), _mm_add_epi16(a.high, b.high)};
}

size_t MixTwoSse2(uint8_t* output, const uint8_t* const inputs[], uint8_t* work, size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const __m128i level = _mm_set1_epi8(static_cast<char>(kLevel));
    const size_t runs = length / kSse2Run * kSse2Run;
    for (size_t i = 0; i < runs; i += kSse2Run) {
        const __m128i second = Load16(in1 + i);
        const __m128i above = _mm_subs_epu8(second, level);
        const __m128i below = _mm_subs_epu8(level, second);
        Store16(work, output, i, _mm_subs_epu8(_mm_adds_epu8(Load16(in0 + i), above), below));
    }
    return runs;
}

// Three or four inputs; the sums are taken in pairs so that they do not wait on each other.
template <unsigned kCount>
size_t MixWideSse2(uint8_t* output, const uint8_t* const inputs[], uint8_t* work, size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const uint8_t* const in2 = inputs[2];
    const uint8_t* const in3 = kCount == 4 ? inputs[3] : nullptr;
    const __m128i bias = _mm_set1_epi16(Bias(kCount));
    const size_t runs = length / kSse2Run * kSse2Run;
    for (size_t i = 0; i < runs; i += kSse2Run) {
        Wide16 rest = Add16(Widen16(in2 + i), Wide16{bias, bias});
        if constexpr (kCount == 4) {
            rest = Add16(rest, Widen16(in3 + i));
        }
        const Wide16 sum = Add16(Add16(Widen16(in0 + i), Widen16(in1 + i)), rest);
        Store16(work, output, i, _mm_packus_epi16(sum.low, sum.high));
    }
    return runs;
}

// ---- AVX2 ----------------------------------------------------------------------------------

#define ORVANE_AVX2 __attribute__((target("avx2")))

constexpr size_t kAvx2Run = sizeof(__m256i);

ORVANE_AVX2 __m256i Load32(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

ORVANE_AVX2 void Store32(uint8_t* work, uint8_t* output, size_t i, __m256i mixed) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(work + i), mixed);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + i), mixed);
}

// Samples at .. at + 15 widened to 16-bit lanes.
ORVANE_AVX2 __m256i Widen32(const uint8_t* at) {
    return _mm256_cvtepu8_epi16(Load16(at));
}

ORVANE_AVX2 size_t MixTwoAvx2(uint8_t* output, const uint8_t* const inputs[], uint8_t* work,
                              size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const __m256i level = _mm256_set1_epi8(static_cast<char>(kLevel));
    const size_t runs = length / kAvx2Run * kAvx2Run;
    for (size_t i = 0; i < runs; i += kAvx2Run) {
        const __m256i second = Load32(in1 + i);
        const __m256i above = _mm256_subs_epu8(second, level);
        const __m256i below = _mm256_subs_epu8(level, second);
        Store32(work, output, i, _mm256_subs_epu8(_mm256_adds_epu8(Load32(in0 + i), above), below));
    }
    return runs;
}

// The sum of the inputs' samples at .. at + 15, in 16-bit lanes, with the bias.
template <unsigned kCount>
ORVANE_AVX2 __m256i SumAvx2(const uint8_t* const in[], size_t at, __m256i bias) {
    __m256i rest = _mm256_add_epi16(Widen32(in[2] + at), bias);
    if constexpr (kCount == 4) {
        rest = _mm256_add_epi16(rest, Widen32(in[3] + at));
    }
    return _mm256_add_epi16(_mm256_add_epi16(Widen32(in[0] + at), Widen32(in[1] + at)), rest);
}

// The pack works within each 128-bit half, so its 64-bit quarters come out as low 0-7,
// high 0-7, low 8-15, high 8-15; one permutation puts them back in order.
template <unsigned kCount>
ORVANE_AVX2 size_t MixWideAvx2(uint8_t* output, const uint8_t* const inputs[], uint8_t* work,
                               size_t length) {
    const uint8_t* const in[kMaxMixInputs] = {inputs[0], inputs[1], inputs[2],
                                              kCount == 4 ? inputs[3] : nullptr};
    const __m256i bias = _mm256_set1_epi16(Bias(kCount));
    const size_t runs = length / kAvx2Run * kAvx2Run;
    for (size_t i = 0; i < runs; i += kAvx2Run) {
        const __m256i low = SumAvx2<kCount>(in, i, bias);
        const __m256i high = SumAvx2<kCount>(in, i + kAvx2Run / 2, bias);
        const __m256i packed = _mm256_packus_epi16(low, high);
        Store32(work, output, i, _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return runs;
}

#undef ORVANE_AVX2

size_t MixSse2(uint8_t* output, unsigned count, const uint8_t* const inputs[], uint8_t* work,
               size_t length) {
    switch (count) {
        case 2:
            return MixTwoSse2(output, inputs, work, length);
        case 3:
            return MixWideSse2<3>(output, inputs, work, length);
        case 4:
            return MixWideSse2<4>(output, inputs, work, length);
        default:
            return 0;
    }
}

size_t MixAvx2(uint8_t* output, unsigned count, const uint8_t* const inputs[], uint8_t* work,
               size_t length) {
    switch (count) {
        case 2:
            return MixTwoAvx2(output, inputs, work, length);
        case 3:
            return MixWideAvx2<3>(output, inputs, work, length);
        case 4:
            return MixWideAvx2<4>(output, inputs, work, length);
        default:
            return 0;
    }
}

}  // namespace

VectorPass BestVectorPass() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? VectorPass::kAvx2 : VectorPass::kSse2;
}

size_t MixVector(VectorPass pass, uint8_t* output, unsigned count,
                 const uint8_t* const inputs[kMaxMixInputs], uint8_t* work, size_t length) {
    switch (pass) {
        case VectorPass::kSse2:
            return MixSse2(output, count, inputs, work, length);
        case VectorPass::kAvx2:
            return MixAvx2(output, count, inputs, work, length);
        default:
            return 0;
    }
}

#else

VectorPass BestVectorPass() {
    return VectorPass::kNone;
}

size_t MixVector(VectorPass, uint8_t*, unsigned, const uint8_t* const[kMaxMixInputs], uint8_t*,
                 size_t) {
    return 0;
}

#endif

}  // namespace ovaudio::mixer_pass
