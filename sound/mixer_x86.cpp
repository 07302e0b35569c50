// The mixer's vector passes on x86-64: SSE2, which every such processor has, 16 samples at a
// time, and AVX2, where the processor has it, 32 at a time.
//
// Two inputs stay in bytes: the second input's distance from 127 is split into its part above
// and its part below (one of them is 0), added and subtracted with unsigned saturation, which
// clamps exactly as the 16-bit sum does. Three and four inputs are summed in 16-bit lanes,
// lowered by 127 for every input after the first, and packed back with unsigned saturation,
// which is the clamp: high byte 0 stays, a negative sum gives 0, a larger one 255.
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

void Store16(uint8_t* output, size_t i, __m128i mixed) {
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

size_t MixTwoSse2(uint8_t* output, const uint8_t* const inputs[], size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const __m128i level = _mm_set1_epi8(static_cast<char>(kLevel));
    const size_t runs = length / kSse2Run * kSse2Run;
    for (size_t i = 0; i < runs; i += kSse2Run) {
        const __m128i second = Load16(in1 + i);
        const __m128i above = _mm_subs_epu8(second, level);
        const __m128i below = _mm_subs_epu8(level, second);
        Store16(output, i, _mm_subs_epu8(_mm_adds_epu8(Load16(in0 + i), above), below));
    }
    return runs;
}

// Three or four inputs; the sums are taken in pairs so that they do not wait on each other.
template <unsigned kCount>
size_t MixWideSse2(uint8_t* output, const uint8_t* const inputs[], size_t length) {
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
        Store16(output, i, _mm_packus_epi16(sum.low, sum.high));
    }
    return runs;
}

// ---- AVX2 ----------------------------------------------------------------------------------

#define ORVANE_AVX2 __attribute__((target("avx2")))

constexpr size_t kAvx2Run = sizeof(__m256i);

ORVANE_AVX2 __m256i Load32(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

ORVANE_AVX2 void Store32(uint8_t* output, size_t i, __m256i mixed) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + i), mixed);
}

ORVANE_AVX2 size_t MixTwoAvx2(uint8_t* output, const uint8_t* const inputs[], size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const __m256i level = _mm256_set1_epi8(static_cast<char>(kLevel));
    const size_t runs = length / kAvx2Run * kAvx2Run;
    for (size_t i = 0; i < runs; i += kAvx2Run) {
        const __m256i second = Load32(in1 + i);
        const __m256i above = _mm256_subs_epu8(second, level);
        const __m256i below = _mm256_subs_epu8(level, second);
        Store32(output, i, _mm256_subs_epu8(_mm256_adds_epu8(Load32(in0 + i), above), below));
    }
    return runs;
}

// Two 32-sample blocks summed sample by sample in 16-bit lanes, times the weights of each
// pair's first and second byte: the blocks are interleaved byte by byte and multiplied pairwise
// with maddubs (unsigned by signed, adjacent products added; no sum here comes near its
// saturation). One interleave and one multiply widen and add 16 samples of each block, where
// widening each block on its own takes one shuffle for every 16 samples of every block, and the
// shuffle units are what bounds this loop. Both interleave and pack work within each 128-bit
// half, so the pack puts the samples back in order. low holds samples 0-7 and 16-23, high 8-15
// and 24-31.
struct PairSums {
    __m256i low;
    __m256i high;
};

ORVANE_AVX2 PairSums SumPairs(__m256i a, __m256i b, __m256i weights) {
    return {_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weights),
            _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weights)};
}

// Three inputs: the third is paired with the constant 254 weighted -1, which subtracts the
// bias with the same multiply. Four: the third and fourth are a pair, and the bias is added.
template <unsigned kCount>
struct WideAvx2 {
    const uint8_t* in0;
    const uint8_t* in1;
    const uint8_t* in2;
    const uint8_t* in3;
    __m256i ones = _mm256_set1_epi8(1);
    __m256i oneMinusOne = _mm256_set1_epi16(static_cast<int16_t>(0xFF01));  // 1, -1
    __m256i threeBias = _mm256_set1_epi8(static_cast<char>(-Bias(3)));      // 254
    __m256i fourBias = _mm256_set1_epi16(Bias(4));

    ORVANE_AVX2 void Run(uint8_t* output, size_t i) const {
        const PairSums first = SumPairs(Load32(in0 + i), Load32(in1 + i), ones);
        PairSums rest{};
        if constexpr (kCount == 3) {
            rest = SumPairs(Load32(in2 + i), threeBias, oneMinusOne);
        } else {
            rest = SumPairs(Load32(in2 + i), Load32(in3 + i), ones);
            rest.low = _mm256_add_epi16(rest.low, fourBias);
            rest.high = _mm256_add_epi16(rest.high, fourBias);
        }
        const __m256i low = _mm256_add_epi16(first.low, rest.low);
        const __m256i high = _mm256_add_epi16(first.high, rest.high);
        Store32(output, i, _mm256_packus_epi16(low, high));
    }
};

template <unsigned kCount>
ORVANE_AVX2 size_t MixWideAvx2(uint8_t* output, const uint8_t* const inputs[], size_t length) {
    const WideAvx2<kCount> mix{inputs[0], inputs[1], inputs[2], kCount == 4 ? inputs[3] : nullptr};
    const size_t runs = length / kAvx2Run * kAvx2Run;
    for (size_t i = 0; i < runs; i += kAvx2Run) {
        mix.Run(output, i);
    }
    return runs;
}

size_t MixAvx2(uint8_t* output, unsigned count, const uint8_t* const inputs[], size_t length) {
    switch (count) {
        case 2:
            return MixTwoAvx2(output, inputs, length);
        case 3:
            return MixWideAvx2<3>(output, inputs, length);
        case 4:
            return MixWideAvx2<4>(output, inputs, length);
        default:
            return 0;
    }
}

// ---- AVX-512BW -----------------------------------------------------------------------------
//
// The AVX2 pass at twice the width, 64 samples a step. Where the processor runs 512-bit
// operations on 256-bit units (AMD Zen 4) this does not add arithmetic, but it halves the
// instructions to decode and dispatch, which is what bounds the AVX2 loop there. A last run of
// 32 samples is left to the AVX2 pass, so the scalar tail stays under 32.

#define ORVANE_AVX512 __attribute__((target("avx512bw")))

constexpr size_t kAvx512Run = sizeof(__m512i);

ORVANE_AVX512 __m512i Load64(const uint8_t* at) {
    return _mm512_loadu_si512(at);
}

ORVANE_AVX512 void Store64(uint8_t* output, size_t i, __m512i mixed) {
    _mm512_storeu_si512(output + i, mixed);
}

ORVANE_AVX512 size_t MixTwoAvx512(uint8_t* output, const uint8_t* const inputs[], size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const __m512i level = _mm512_set1_epi8(static_cast<char>(kLevel));
    const size_t runs = length / kAvx512Run * kAvx512Run;
    for (size_t i = 0; i < runs; i += kAvx512Run) {
        const __m512i second = Load64(in1 + i);
        const __m512i above = _mm512_subs_epu8(second, level);
        const __m512i below = _mm512_subs_epu8(level, second);
        Store64(output, i, _mm512_subs_epu8(_mm512_adds_epu8(Load64(in0 + i), above), below));
    }
    return runs;
}

struct PairSums512 {
    __m512i low;
    __m512i high;
};

ORVANE_AVX512 PairSums512 SumPairs512(__m512i a, __m512i b, __m512i weights) {
    return {_mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), weights),
            _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), weights)};
}

template <unsigned kCount>
ORVANE_AVX512 size_t MixWideAvx512(uint8_t* output, const uint8_t* const inputs[], size_t length) {
    const uint8_t* const in0 = inputs[0];
    const uint8_t* const in1 = inputs[1];
    const uint8_t* const in2 = inputs[2];
    const uint8_t* const in3 = kCount == 4 ? inputs[3] : nullptr;
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i oneMinusOne = _mm512_set1_epi16(static_cast<int16_t>(0xFF01));  // 1, -1
    const __m512i threeBias = _mm512_set1_epi8(static_cast<char>(-Bias(3)));      // 254
    const __m512i fourBias = _mm512_set1_epi16(Bias(4));
    const size_t runs = length / kAvx512Run * kAvx512Run;
    for (size_t i = 0; i < runs; i += kAvx512Run) {
        const PairSums512 first = SumPairs512(Load64(in0 + i), Load64(in1 + i), ones);
        PairSums512 rest{};
        if constexpr (kCount == 3) {
            rest = SumPairs512(Load64(in2 + i), threeBias, oneMinusOne);
        } else {
            rest = SumPairs512(Load64(in2 + i), Load64(in3 + i), ones);
            rest.low = _mm512_add_epi16(rest.low, fourBias);
            rest.high = _mm512_add_epi16(rest.high, fourBias);
        }
        const __m512i low = _mm512_add_epi16(first.low, rest.low);
        const __m512i high = _mm512_add_epi16(first.high, rest.high);
        Store64(output, i, _mm512_packus_epi16(low, high));
    }
    return runs;
}

size_t MixAvx512(uint8_t* output, unsigned count, const uint8_t* const inputs[], size_t length) {
    size_t done = 0;
    switch (count) {
        case 2:
            done = MixTwoAvx512(output, inputs, length);
            break;
        case 3:
            done = MixWideAvx512<3>(output, inputs, length);
            break;
        case 4:
            done = MixWideAvx512<4>(output, inputs, length);
            break;
        default:
            return 0;
    }
    const uint8_t* const rest[kMaxMixInputs] = {inputs[0] + done, inputs[1] + done,
                                                inputs[2] != nullptr ? inputs[2] + done : nullptr,
                                                count == 4 ? inputs[3] + done : nullptr};
    return done + MixAvx2(output + done, count, rest, length - done);
}

#undef ORVANE_AVX512
#undef ORVANE_AVX2

size_t MixSse2(uint8_t* output, unsigned count, const uint8_t* const inputs[], size_t length) {
    switch (count) {
        case 2:
            return MixTwoSse2(output, inputs, length);
        case 3:
            return MixWideSse2<3>(output, inputs, length);
        case 4:
            return MixWideSse2<4>(output, inputs, length);
        default:
            return 0;
    }
}

}  // namespace

VectorPass BestVectorPass() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) {
        return VectorPass::kAvx512;
    }
    return __builtin_cpu_supports("avx2") ? VectorPass::kAvx2 : VectorPass::kSse2;
}

size_t MixVector(VectorPass pass, uint8_t* output, unsigned count,
                 const uint8_t* const inputs[kMaxMixInputs], size_t length) {
    switch (pass) {
        case VectorPass::kSse2:
            return MixSse2(output, count, inputs, length);
        case VectorPass::kAvx2:
            return MixAvx2(output, count, inputs, length);
        case VectorPass::kAvx512:
            return MixAvx512(output, count, inputs, length);
        default:
            return 0;
    }
}

#else

VectorPass BestVectorPass() {
    return VectorPass::kNone;
}

size_t MixVector(VectorPass, uint8_t*, unsigned, const uint8_t* const[kMaxMixInputs], size_t) {
    return 0;
}

#endif

}  // namespace ovaudio::mixer_pass
