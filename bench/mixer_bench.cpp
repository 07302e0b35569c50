// The mixer: Mix of 1 to 4 blocks of 512 to 8192 samples, against copying the same inputs with
// memcpy and against SDL2's SDL_MixAudioFormat mixing the same unsigned 8-bit blocks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mixer.h"

#if ORVANE_BENCH_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int kMaxLength = 8192;

// Four input blocks of random samples, an output block and a work block, each of the longest
// length; one set for the whole run, so every contestant reads the same bytes.
struct Blocks {
    std::array<std::vector<uint8_t>, ovaudio::kMaxMixInputs> inputs;
    std::array<std::vector<uint8_t>, ovaudio::kMaxMixInputs> copies;
    std::vector<uint8_t> output = std::vector<uint8_t>(kMaxLength);
    std::vector<uint8_t> work = std::vector<uint8_t>(kMaxLength);
    std::array<const uint8_t*, ovaudio::kMaxMixInputs> pointers{};

    Blocks() {
        std::mt19937 random(2026);
        std::uniform_int_distribution<int> sample(0, 255);
        for (unsigned k = 0; k < ovaudio::kMaxMixInputs; ++k) {
            inputs[k].resize(kMaxLength);
            copies[k].resize(kMaxLength);
            for (uint8_t& s : inputs[k]) {
                s = static_cast<uint8_t>(sample(random));
            }
            pointers[k] = inputs[k].data();
        }
    }
};

Blocks& TheBlocks() {
    static Blocks blocks;
    return blocks;
}

void Finish(benchmark::State& state, unsigned count, size_t length) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * length));
    state.counters["inputs"] = count;
}

void MixBlocks(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const auto length = static_cast<size_t>(state.range(1));
    Blocks& b = TheBlocks();
    for (auto _ : state) {
        ovaudio::Mix(b.output.data(), count, b.pointers.data(), b.work.data(), length);
        benchmark::ClobberMemory();
    }
    Finish(state, count, length);
}

#if defined(__x86_64__)
// The SSE2 pass that every x86-64 processor runs, for machines without AVX2 (counts 2 to 4).
void MixBlocksSse2(benchmark::State& state) {
    using ovaudio::mixer_pass::VectorPass;
    const auto count = static_cast<unsigned>(state.range(0));
    const auto length = static_cast<size_t>(state.range(1));
    Blocks& b = TheBlocks();
    for (auto _ : state) {
        const size_t done = ovaudio::mixer_pass::MixVector(
            VectorPass::kSse2, b.output.data(), count, b.pointers.data(), b.work.data(), length);
        ovaudio::mixer_pass::MixScalar(b.output.data(), count, b.pointers.data(), b.work.data(),
                                       done, length);
        benchmark::ClobberMemory();
    }
    Finish(state, count, length);
}
#endif

// The floor: every input read and written once, as the mix reads them and writes one block.
void CopyInputs(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const auto length = static_cast<size_t>(state.range(1));
    Blocks& b = TheBlocks();
    for (auto _ : state) {
        for (unsigned k = 0; k < count; ++k) {
            std::memcpy(b.copies[k].data(), b.pointers[k], length);
        }
        benchmark::ClobberMemory();
    }
    Finish(state, count, length);
}

#if ORVANE_BENCH_SDL2
// SDL's way to the same result: input 0 copied into the output, each further input mixed in.
void SdlMix(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const auto length = static_cast<size_t>(state.range(1));
    Blocks& b = TheBlocks();
    for (auto _ : state) {
        std::memcpy(b.output.data(), b.pointers[0], length);
        for (unsigned k = 1; k < count; ++k) {
            SDL_MixAudioFormat(b.output.data(), b.pointers[k], AUDIO_U8,
                               static_cast<Uint32>(length), SDL_MIX_MAXVOLUME);
        }
        benchmark::ClobberMemory();
    }
    Finish(state, count, length);
}
#endif

void SizesFrom(benchmark::internal::Benchmark* bench, int fewest) {
    bench->ArgNames({"count", "length"});
    for (int count = fewest; count <= static_cast<int>(ovaudio::kMaxMixInputs); ++count) {
        for (int length = 512; length <= kMaxLength; length *= 2) {
            bench->Args({count, length});
        }
    }
}

void Sizes(benchmark::internal::Benchmark* bench) {
    SizesFrom(bench, 1);
}
void MixedSizes(benchmark::internal::Benchmark* bench) {
    SizesFrom(bench, 2);
}

}  // namespace

BENCHMARK(MixBlocks)->Apply(Sizes);
#if defined(__x86_64__)
BENCHMARK(MixBlocksSse2)->Apply(MixedSizes);
#endif
BENCHMARK(CopyInputs)->Apply(Sizes);
#if ORVANE_BENCH_SDL2
BENCHMARK(SdlMix)->Apply(Sizes);
#endif
