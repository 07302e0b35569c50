// The mixer: the values of its formula at the edges, random blocks against the plain reference
// loop for every count and length, and the output used as input 0.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mixer.h"

namespace {

using ovaudio::kMaxMixInputs;
using Block = std::vector<uint8_t>;

// ---- Edge values --------------------------------------------------------------------------------

struct EdgeCase {
    std::vector<uint8_t> inputs;  // one level per input; the count is their number
    uint8_t mixed;
};

// Each input is taken as its distance from 127, the distances are added, 127 is put back and the
// result is held to 0 to 255: {200, 100} gives 73 - 27 + 127 = 173. The limit applies to the
// finished sum. {255, 0, 255, 0} adds 128 - 127 + 128 - 127 = 2 and gives 129; limiting after each
// input would cut the third step's distance of 129 to 128 and end at 128.
const EdgeCase kEdges[] = {
    {{200, 100}, 173},
    {{255, 255}, 255},
    {{0, 0}, 0},
    {{127, 127}, 127},
    {{0, 0, 0, 0}, 0},
    {{255, 255, 255, 255}, 255},
    {{127, 127, 127, 255}, 255},
    {{100, 150, 150}, 146},
    {{90, 127}, 90},
    {{127, 0}, 0},
    {{128, 0}, 1},
    {{254, 128}, 255},
    {{128, 255}, 255},
    {{1, 126}, 0},
    {{0, 126}, 0},
    {{1, 127, 127, 127}, 1},
    {{255, 0, 255, 0}, 129},
    {{0, 255, 255, 255}, 255},
    {{127, 0, 255, 128}, 129},
};

// Every length from one short of a vector run to a few runs and a tail.
const size_t kEdgeLengths[] = {1, 15, 16, 17, 37, 512};

TEST(MixerEdges, ConstantBlocksGiveTheFormulasValue) {
    for (const EdgeCase& c : kEdges) {
        for (size_t length : kEdgeLengths) {
            SCOPED_TRACE(::testing::Message() << "inputs " << c.inputs.size() << " first "
                                              << int{c.inputs[0]} << " length " << length);
            std::vector<Block> blocks;
            // Slots past the case's count stay null, so a mix that reads more inputs than it was
            // told goes through a null pointer.
            std::array<const uint8_t*, kMaxMixInputs> inputs{};
            for (uint8_t level : c.inputs) {
                blocks.emplace_back(length, level);
            }
            for (size_t k = 0; k < blocks.size(); ++k) {
                inputs[k] = blocks[k].data();
            }
            // 0x55 is 85, which no case expects, so an output byte the mix skips shows up.
            Block output(length, 0x55);
            Block work(length, 0x66);
            ovaudio::Mix(output.data(), static_cast<unsigned>(c.inputs.size()), inputs.data(),
                         work.data(), length);
            EXPECT_EQ(output, Block(length, c.mixed));
            EXPECT_EQ(work, Block(length, 0x66));
        }
    }
}

TEST(MixerEdges, OneInputIsCopiedAndLeavesTheWorkBlock) {
    // Nine bytes, fewer than one 16-byte vector run, with both extremes and the levels next to
    // 127; a single input must come through unchanged at each.
    const Block sound = {0, 1, 126, 127, 128, 254, 255, 42, 200};
    const std::array<const uint8_t*, kMaxMixInputs> inputs = {sound.data()};
    Block output(sound.size(), 0);
    Block work(sound.size(), 0x66);
    ovaudio::Mix(output.data(), 1, inputs.data(), work.data(), sound.size());
    EXPECT_EQ(output, sound);
    EXPECT_EQ(work, Block(sound.size(), 0x66));
}

TEST(MixerEdges, SilentInputsChangeNothing) {
    Block sound(1000);
    for (size_t i = 0; i < sound.size(); ++i) {
        // The cast keeps the low 8 bits. 13 is odd, so 256 consecutive values of i already give
        // each level from 0 to 255 once.
        sound[i] = static_cast<uint8_t>(i * 13);
    }
    const Block silence(sound.size(), 127);
    // The four slots are filled each time and count alone decides how many are mixed. Silence is
    // 127, a distance of 0, so the sum stays the sound's.
    for (unsigned count = 2; count <= kMaxMixInputs; ++count) {
        const std::array<const uint8_t*, kMaxMixInputs> inputs = {sound.data(), silence.data(),
                                                                  silence.data(), silence.data()};
        Block output(sound.size(), 0);
        Block work(sound.size(), 0);
        ovaudio::Mix(output.data(), count, inputs.data(), work.data(), sound.size());
        EXPECT_EQ(output, sound) << count << " inputs";
    }
}

TEST(MixerEdges, CountOutsideOneToFourDoesNothing) {
    const Block sound(64, 200);
    // Four valid pointers, so nothing but the count is out of range; 0 and 5 lie just outside it.
    const std::array<const uint8_t*, kMaxMixInputs> inputs = {sound.data(), sound.data(),
                                                              sound.data(), sound.data()};
    for (unsigned count : {0u, 5u, 100u}) {
        Block output(64, 0x55);
        Block work(64, 0x66);
        ovaudio::Mix(output.data(), count, inputs.data(), work.data(), 64);
        EXPECT_EQ(output, Block(64, 0x55)) << count;
        EXPECT_EQ(work, Block(64, 0x66)) << count;
    }
}

// ---- Random blocks against the reference
// ---------------------------------------------------------

// Four random inputs, each starting at its own odd offset into a heap block of exactly the
// bytes used, so a read past a block's end or an alignment assumption shows.
class RandomBlocks {
  public:
    RandomBlocks(size_t length, unsigned seed) : length_(length) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> sample(0, 255);
        for (unsigned k = 0; k < kMaxMixInputs; ++k) {
            // Input k begins at byte k + 1 and ends with the vector: for length 512, input 2 takes
            // bytes 3 to 514 of 515.
            storage_[k].resize(length + k + 1);
            for (uint8_t& s : storage_[k]) {
                s = static_cast<uint8_t>(sample(random));
            }
        }
    }
    // The first count inputs; the others null, so reading them would crash.
    std::array<const uint8_t*, kMaxMixInputs> Inputs(unsigned count) const {
        std::array<const uint8_t*, kMaxMixInputs> inputs{};
        for (unsigned k = 0; k < count; ++k) {
            inputs[k] = storage_[k].data() + k + 1;
        }
        return inputs;
    }
    Block Input(unsigned k) const { return Block(Inputs(k + 1)[k], Inputs(k + 1)[k] + length_); }

  private:
    size_t length_;
    std::array<Block, kMaxMixInputs> storage_;
};

// Lengths that divide evenly into vector runs stand beside ones that leave a tail: 513 leaves one
// byte after 512, and 4111 leaves 15 after 4096, the longest tail 16-byte runs can leave.
const size_t kLengths[] = {512, 513, 1000, 1024, 2047, 2048, 4095, 4096, 4111, 8191, 8192};

struct Mixed {
    Block output;
    Block work;
};

using MixFunction =
    std::function<void(uint8_t*, unsigned, const uint8_t* const*, uint8_t*, size_t)>;

Mixed MixWith(MixFunction mix, const RandomBlocks& blocks, unsigned count, size_t length) {
    // Output starts 1 byte and work 3 bytes into their blocks, so neither relies on alignment. The
    // bytes before them should keep their fill, so comparing whole blocks also catches a write
    // ahead of the start.
    Mixed result{Block(length + 1, 0x55), Block(length + 3, 0x66)};
    mix(result.output.data() + 1, count, blocks.Inputs(count).data(), result.work.data() + 3,
        length);
    return result;
}

using ovaudio::mixer_pass::VectorPass;

// Every pass this processor runs, the scalar one alone (kNone) included.
std::vector<VectorPass> Passes() {
    std::vector<VectorPass> passes = {VectorPass::kNone};
    for (VectorPass pass : {VectorPass::kSse2, VectorPass::kAvx2, VectorPass::kAvx512}) {
        // Relies on VectorPass being ordered from kNone up to kAvx512: a processor's best pass
        // implies those below it.
        if (pass <= ovaudio::mixer_pass::BestVectorPass()) {
            passes.push_back(pass);
        }
    }
    return passes;
}

// The mix of counts 2 to 4 with one vector pass and the scalar pass for its tail.
MixFunction ByPass(VectorPass pass) {
    return [pass](uint8_t* output, unsigned count, const uint8_t* const* inputs, uint8_t*,
                  size_t length) {
        // MixVector returns how many bytes it has mixed and MixScalar goes on from there to
        // length. For 100 bytes that is 96 and then 4; with kNone it is 0 and the scalar pass does
        // the whole block. The unnamed work argument is ignored.
        const size_t done = ovaudio::mixer_pass::MixVector(pass, output, count, inputs, length);
        ovaudio::mixer_pass::MixScalar(output, count, inputs, done, length);
    };
}

class MixerRandom : public testing::TestWithParam<size_t> {};

TEST_P(MixerRandom, EqualsTheReferenceForEveryCount) {
    const size_t length = GetParam();
    const RandomBlocks blocks(length, static_cast<unsigned>(length));
    for (unsigned count = 1; count <= kMaxMixInputs; ++count) {
        SCOPED_TRACE(std::to_string(count) + " inputs");
        const Mixed expected = MixWith(ovaudio::MixReference, blocks, count, length);
        const Mixed mixed = MixWith(ovaudio::Mix, blocks, count, length);
        EXPECT_EQ(mixed.output, expected.output);
        EXPECT_EQ(mixed.work, Block(length + 3, 0x66));  // never written
        // One input is left out here because ByPass covers counts 2 to 4.
        for (VectorPass pass : count >= 2 ? Passes() : std::vector<VectorPass>()) {
            const Mixed byPass = MixWith(ByPass(pass), blocks, count, length);
            EXPECT_EQ(byPass.output, expected.output) << "pass " << static_cast<int>(pass);
        }
    }
}

// The output as input 0, holding a copy of the first input: the same as mixing into a block of
// its own, with every vector pass.
TEST_P(MixerRandom, OutputAsFirstInput) {
    const size_t length = GetParam();
    const RandomBlocks blocks(length, static_cast<unsigned>(length) + 1);
    for (unsigned count = 2; count <= kMaxMixInputs; ++count) {
        SCOPED_TRACE(std::to_string(count) + " inputs");
        const Mixed expected = MixWith(ovaudio::MixReference, blocks, count, length);
        // Drops the guard byte that MixWith leaves in front of the reference output.
        const Block mixed(expected.output.begin() + 1, expected.output.end());
        std::vector<MixFunction> mixes = {ovaudio::Mix};
        for (VectorPass pass : Passes()) {
            mixes.push_back(ByPass(pass));
        }
        for (const MixFunction& mix : mixes) {
            // Made afresh for each mix, since the mix before has overwritten its input 0 with the
            // result. Slot 0 of inputs is then pointed at it, while the others still read from
            // blocks.
            Block output = blocks.Input(0);
            auto inputs = blocks.Inputs(count);
            inputs[0] = output.data();
            mix(output.data(), count, inputs.data(), nullptr, length);
            EXPECT_EQ(output, mixed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MixerRandom, testing::ValuesIn(kLengths));

TEST(MixerPasses, EachVectorPassMixesWholeRuns) {
#if defined(__x86_64__)
    // SSE2 belongs to the x86-64 baseline, so a lower answer there means the detection is wrong.
    EXPECT_GE(ovaudio::mixer_pass::BestVectorPass(), VectorPass::kSse2);
#endif
    const RandomBlocks blocks(100, 7);
    Block output(100);
    // Each vector pass is to stop at 96 of 100 bytes, six runs of 16. Runs of 64 alone would stop
    // at 64, so the AVX-512 pass has to take the next 32 in shorter steps.
    const std::pair<VectorPass, size_t> runs[] = {{VectorPass::kNone, 0},
                                                  {VectorPass::kSse2, 96},
                                                  {VectorPass::kAvx2, 96},
                                                  {VectorPass::kAvx512, 96}};
    for (const auto& [pass, mixed] : runs) {
        if (pass <= ovaudio::mixer_pass::BestVectorPass()) {
            EXPECT_EQ(ovaudio::mixer_pass::MixVector(pass, output.data(), 3,
                                                     blocks.Inputs(3).data(), 100),
                      mixed)
                << static_cast<int>(pass);
        }
    }
}

}  // namespace
