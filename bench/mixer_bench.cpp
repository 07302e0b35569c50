// The mixer: Mix of 1 to 4 blocks of 512 to 8192 samples, against copying the same inputs with
// memcpy and against SDL2's SDL_MixAudioFormat mixing the same unsigned 8-bit blocks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "mixer.h"

#if ORVANE_BENCH_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int kMaxLength = 8192;

// Four input blocks of random samples, an output block, a work block and the copies' blocks,
// each of the longest length; one set for the whole run, so every contestant reads the same
// bytes. Each block has a 4 KB-aligned slot of its own, the inputs at 0, 64, 128 and 192 bytes
// into theirs, every block written at 2048 and more: no block is written within 1.8 KB (modulo
// 4096) of one that is read at the same time. The processor's first check of a load against
// the stores before it compares the low 12 bits of their addresses, so an output 32 to 128
// bytes above an input modulo 4096, as blocks allocated one after the other lie, stalls loads
// on stores they do not depend on: the mix and memcpy then cost up to 1.7 times as much, by
// where the blocks happen to lie.
struct Blocks {
    static constexpr size_t kSlot = kMaxLength + 4096;
    static constexpr size_t kWritten = 2048;
    // Slots: the inputs, the copies, the output, the work block.
    static constexpr size_t kSlots = 2 * ovaudio::kMaxMixInputs + 2;

    std::vector<uint8_t> arena = std::vector<uint8_t>(kSlots * kSlot + 4096);
    std::array<uint8_t*, ovaudio::kMaxMixInputs> inputs{};
    std::array<uint8_t*, ovaudio::kMaxMixInputs> copies{};
    uint8_t* output = nullptr;
    uint8_t* work = nullptr;
    std::array<const uint8_t*, ovaudio::kMaxMixInputs> pointers{};

    uint8_t* Slot(size_t slot, size_t offset) {
        const auto base = reinterpret_cast<uintptr_t>(arena.data());
        const uintptr_t aligned = (base + 4095) / 4096 * 4096;
        return arena.data() + (aligned - base) + slot * kSlot + offset;
    }

    Blocks() {
        std::mt19937 random(2026);
        std::uniform_int_distribution<int> sample(0, 255);
        for (unsigned k = 0; k < ovaudio::kMaxMixInputs; ++k) {
            inputs[k] = Slot(k, 64 * k);
            copies[k] = Slot(ovaudio::kMaxMixInputs + k, kWritten + 64 * k);
            for (size_t i = 0; i < kMaxLength; ++i) {
                inputs[k][i] = static_cast<uint8_t>(sample(random));
            }
            pointers[k] = inputs[k];
        }
        output = Slot(2 * ovaudio::kMaxMixInputs, kWritten);
        work = Slot(2 * ovaudio::kMaxMixInputs + 1, kWritten);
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
        ovaudio::Mix(b.output, count, b.pointers.data(), b.work, length);
        benchmark::ClobberMemory();
    }
    Finish(state, count, length);
}

#if defined(__x86_64__)
// One vector pass alone, with the scalar tail, for processors that have no wider one (counts 2
// to 4); registered only where this processor runs it.
void MixBlocksPass(benchmark::State& state, ovaudio::mixer_pass::VectorPass pass) {
    const auto count = static_cast<unsigned>(state.range(0));
    const auto length = static_cast<size_t>(state.range(1));
    Blocks& b = TheBlocks();
    for (auto _ : state) {
        const size_t done =
            ovaudio::mixer_pass::MixVector(pass, b.output, count, b.pointers.data(), length);
        ovaudio::mixer_pass::MixScalar(b.output, count, b.pointers.data(), done, length);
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
            std::memcpy(b.copies[k], b.pointers[k], length);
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
        std::memcpy(b.output, b.pointers[0], length);
        for (unsigned k = 1; k < count; ++k) {
            SDL_MixAudioFormat(b.output, b.pointers[k], AUDIO_U8, static_cast<Uint32>(length),
                               SDL_MIX_MAXVOLUME);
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
[[maybe_unused]] const bool kPassesRegistered = [] {
    using ovaudio::mixer_pass::VectorPass;
    const std::pair<const char*, VectorPass> passes[] = {{"MixBlocksSse2", VectorPass::kSse2},
                                                         {"MixBlocksAvx2", VectorPass::kAvx2}};
    for (const auto& [name, pass] : passes) {
        if (pass <= ovaudio::mixer_pass::BestVectorPass()) {
            benchmark::RegisterBenchmark(name, MixBlocksPass, pass)->Apply(MixedSizes);
        }
    }
    return true;
}();
#endif
BENCHMARK(CopyInputs)->Apply(Sizes);
#if ORVANE_BENCH_SDL2
BENCHMARK(SdlMix)->Apply(Sizes);
#endif
