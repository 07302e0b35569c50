// Sounds played end to end as a host and its clients do: requests posted to "SoundPort" and
// delivered by the time slice, ticks at a steady rate, the window-message loop returning
// played buffers. What the device received is compared byte for byte with mixes computed
// here from the sounds' samples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mixer_passes.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/waveout.h"
#include "orvane/zmpost.h"
#include "tests/sound/service/service_driver.h"

namespace {

using ovaudio::mixer_pass::VectorPass;
using soundtest::Bytes;
using soundtest::Play;

constexpr size_t kBlock = 512;
constexpr uint32_t kTickMs = 12;  // more than the write interval of 512-byte buffers

std::vector<NameId> gDone;
uint16_t RecordDone(Message* message) {
    if (MessageGetType(message) == SOUND_DONE) {
        gDone.push_back(MessageGetShort(message, ZMNAMEGET(SOUND_FIELD_NAME)));
    }
    return 1;
}

// A sound as the device plays it: its samples in blocks, the last one padded with silence,
// starting `start` blocks into the output.
struct Placed {
    Bytes samples;
    size_t start;
};

// Output block after block: input 0 at its level, every other sound by its distance from
// 127, clipped; silence where nothing plays.
Bytes ExpectedOutput(const std::vector<Placed>& sounds, size_t blocks) {
    Bytes out(blocks * kBlock, SOUND_SILENCE);
    for (size_t i = 0; i < out.size(); ++i) {
        int sum = SOUND_SILENCE;
        for (const Placed& s : sounds) {
            const size_t begin = s.start * kBlock;
            if (i >= begin && i - begin < s.samples.size()) {
                sum += s.samples[i - begin] - static_cast<int>(SOUND_SILENCE);
            }
        }
        out[i] = static_cast<uint8_t>(std::clamp(sum, 0, 255));
    }
    return out;
}

size_t BlocksOf(const Bytes& samples) {
    return (samples.size() + kBlock - 1) / kBlock;
}

class EndToEnd : public soundtest::ServiceDriver {
  protected:
    void SetUp() override {
        ServiceDriver::SetUp();
        gDone.clear();
        soundPort_ = ZMNAMEGET(SOUND_PORT_NAME);
        client_ = ZMNAMEGET("ClientPort");
        OVPORTATTACH(client_, RecordDone);
    }
    void StartService() { Start({{"BufferSize", "512"}, {"Buffers", "4"}}); }
    // A client posts a request for a sound held in memory; the next slice delivers it.
    void PostPlay(const Bytes& samples, const Play& play) {
        const std::string image = soundtest::WaveImage(samples);
        Message message = PlayMessage(play);
        soundtest::SetLong(message, SOUND_FIELD_MEMORY, static_cast<int32_t>(MapCopy(image)));
        soundtest::SetLong(message, SOUND_FIELD_LENGTH, static_cast<int32_t>(image.size()));
        OVPORTPOST(soundPort_, &message, 0);
        OVPORTTIMESLICE();
    }
    void PostStop(const char* alias) {
        Message message = soundtest::Make(SOUND_STOP);
        soundtest::SetShort(message, SOUND_FIELD_ALIAS, ZMNAMEGET(alias));
        OVPORTPOST(soundPort_, &message, 0);
        OVPORTTIMESLICE();
    }
    // One turn of the host's loop: the clock moves on, a tick is posted and delivered, the
    // device returns what it has played (the capture device: everything), messages are
    // dispatched.
    void Turn(uint32_t ms = kTickMs, bool completeAll = true) {
        PlatformAdvanceClock(ms);
        Message tick = soundtest::Make(SOUND_TICK);
        OVPORTPOST(soundPort_, &tick, 0);
        OVPORTTIMESLICE();
        if (completeAll) {
            PlatformCaptureComplete(16);
        }
        Pump();
        OVPORTTIMESLICE();
    }
    std::vector<std::string> DoneNames() const {
        std::vector<std::string> names;
        for (NameId id : gDone) {
            names.emplace_back(ZMNAMEGETSTRING(id));
        }
        return names;
    }

    PortId soundPort_ = 0;
    PortId client_ = 0;
};

// The mixes again with each pass this processor runs forced in turn, the scalar one alone
// included, so that a narrower pass is heard end to end too and not only in its unit test.
std::vector<VectorPass> AvailablePasses() {
    std::vector<VectorPass> passes = {VectorPass::kNone};
    for (VectorPass pass : {VectorPass::kSse2, VectorPass::kAvx2, VectorPass::kAvx512}) {
        if (pass <= ovaudio::mixer_pass::BestVectorPass()) {
            passes.push_back(pass);
        }
    }
    return passes;
}

std::string PassName(const testing::TestParamInfo<VectorPass>& info) {
    switch (info.param) {
        case VectorPass::kSse2:
            return "Sse2";
        case VectorPass::kAvx2:
            return "Avx2";
        case VectorPass::kAvx512:
            return "Avx512";
        default:
            return "Scalar";
    }
}

class EndToEndMix : public EndToEnd, public testing::WithParamInterface<VectorPass> {
  protected:
    void SetUp() override {
        EndToEnd::SetUp();
        before_ = ovaudio::mixer_pass::UseVectorPass(GetParam());
        ASSERT_EQ(ovaudio::mixer_pass::UseVectorPass(GetParam()), GetParam());
    }
    void TearDown() override {
        ovaudio::mixer_pass::UseVectorPass(before_);
        EndToEnd::TearDown();
    }

  private:
    VectorPass before_ = VectorPass::kNone;
};

TEST_P(EndToEndMix, TwoSoundsMixAndEachReportsItsEnd) {
    StartService();
    const Bytes a = soundtest::Samples(1500, 1);
    const Bytes b = soundtest::Samples(900, 2);
    PostPlay(a, {.channel = 0, .alias = "a", .port = client_});
    Turn(0);                                                     // a's first block waits
    Turn();                                                      // written; its second block waits
    PostPlay(b, {.channel = 1, .alias = "b", .port = client_});  // mixed into that one
    for (int i = 0; i < 6; ++i) {
        Turn();
    }
    EXPECT_EQ(Captured(), ExpectedOutput({{a, 0}, {b, 1}}, 3));
    EXPECT_EQ(DoneNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(FreeCount(), 4u);
}

// Sounds within 31 of silence, so that no sum clips and a sound mixed into a waiting buffer
// adds up exactly as in the fill cycle: blocks of one to four sounds, every count of the mix.
Bytes Quiet(size_t count, uint8_t seed) {
    Bytes samples = soundtest::Samples(count, seed);
    for (uint8_t& s : samples) {
        s = static_cast<uint8_t>(SOUND_SILENCE - 31 + s % 63);
    }
    return samples;
}

TEST_P(EndToEndMix, FourSoundsMixInEveryCount) {
    StartService();
    const Bytes a = Quiet(2000, 11);  // blocks 0 to 3
    const Bytes b = Quiet(900, 12);   // 1 and 2
    const Bytes c = Quiet(1300, 13);  // 1 to 3
    const Bytes d = Quiet(1100, 14);  // 1 to 3
    PostPlay(a, {.channel = 0, .alias = "a", .port = client_});
    Turn(0);
    Turn();
    PostPlay(b, {.channel = 0, .alias = "b", .port = client_});  // each mixed into block 1
    PostPlay(c, {.channel = 1, .alias = "c", .port = client_});
    PostPlay(d, {.channel = 1, .alias = "d", .port = client_});
    EXPECT_EQ(Manager()->Channels().Occupied(), 4);
    for (int i = 0; i < 8; ++i) {
        Turn();
    }
    EXPECT_EQ(Captured(), ExpectedOutput({{a, 0}, {b, 1}, {c, 1}, {d, 1}}, 4));
    std::vector<std::string> done = DoneNames();
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(FreeCount(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Passes, EndToEndMix, testing::ValuesIn(AvailablePasses()), PassName);

TEST_F(EndToEnd, LoopsRepeatTheSoundAndAStopEndsIt) {
    StartService();
    const Bytes once = soundtest::Samples(600, 3);
    PostPlay(once, {.alias = "twice", .loop = 1, .port = client_});
    for (int i = 0; i < 8; ++i) {
        Turn();
    }
    Bytes padded = once;
    padded.resize(BlocksOf(once) * kBlock, SOUND_SILENCE);
    EXPECT_EQ(Captured(),
              ExpectedOutput({{padded, 0}, {padded, BlocksOf(once)}}, 2 * BlocksOf(once)));
    EXPECT_EQ(DoneNames(), std::vector<std::string>{"twice"}) << "one end, after the first pass";

    PlatformCaptureClear();
    gDone.clear();
    const Bytes forever = soundtest::Samples(700, 4);
    PostPlay(forever, {.channel = 1, .alias = "forever", .loop = -1});  // no port
    for (int i = 0; i < 7; ++i) {
        Turn();
    }
    PostStop("forever");
    const size_t blocksAtStop = Captured().size() / kBlock;
    for (int i = 0; i < 8; ++i) {
        Turn();
    }
    const Bytes captured = Captured();
    ASSERT_GE(captured.size() / kBlock, blocksAtStop);
    EXPECT_LE(captured.size() / kBlock, blocksAtStop + 4) << "only what was waiting";
    Bytes loopPadded = forever;
    loopPadded.resize(BlocksOf(forever) * kBlock, SOUND_SILENCE);
    for (size_t k = 0; k < captured.size() / kBlock; ++k) {
        const size_t n = k % BlocksOf(forever);
        EXPECT_TRUE(std::equal(captured.begin() + k * kBlock, captured.begin() + (k + 1) * kBlock,
                               loopPadded.begin() + n * kBlock))
            << "block " << k;
    }
    EXPECT_TRUE(gDone.empty()) << "PORT 0: nobody is told";
}

TEST_F(EndToEnd, ALoopThatEndsOnABlockBoundaryStillRepeats) {
    StartService();
    const Bytes exact = soundtest::Samples(2 * kBlock, 9);
    PostPlay(exact, {.alias = "exact", .loop = 1, .port = client_});
    for (int i = 0; i < 8; ++i) {
        Turn();
    }
    EXPECT_EQ(Captured(), ExpectedOutput({{exact, 0}, {exact, 2}}, 4));
    EXPECT_EQ(DoneNames(), std::vector<std::string>{"exact"});
    EXPECT_EQ(Manager()->Channels().Occupied(), 0);
}

// The data chunk of a WAVE file the file device wrote.
Bytes DataOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                              static_cast<uint32_t>(file[at + 7]) << 24;
        if (std::equal(file.begin() + at, file.begin() + at + 4, "data")) {
            return Bytes(file.begin() + at + 8,
                         file.begin() + std::min<size_t>(file.size(), at + 8 + size));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST_F(EndToEnd, TheFileDevicePlaysTheMixInTheClocksTime) {
    const std::string path =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav";
    ASSERT_EQ(PlatformSelectWaveBackend("file", path.c_str()), MMSYSERR_NOERROR);
    StartService();
    const Bytes a = soundtest::Samples(2000, 5);
    const Bytes b = soundtest::Samples(1200, 6);
    PostPlay(a, {.channel = 0, .alias = "a", .port = client_});
    Turn(0, false);
    Turn(kTickMs, false);
    PostPlay(b, {.channel = 1, .alias = "b", .port = client_});
    for (int i = 0; i < 40; ++i) {  // ten ms turns: the device is never left without a buffer
        Turn(10, false);
    }
    EXPECT_EQ(DoneNames(), (std::vector<std::string>{"a", "b"}));
    Send(SOUND_SHUTDOWN);  // closes the device, which completes the file
    // The file plays from the device's open; the first buffer went out one tick later.
    const size_t lead = kTickMs * SOUND_SAMPLES_PER_SECOND / 1000;
    Bytes expected(lead, SOUND_SILENCE);
    const Bytes sounds = ExpectedOutput({{a, 0}, {b, 1}}, BlocksOf(a));
    expected.insert(expected.end(), sounds.begin(), sounds.end());
    const Bytes data = DataOf(path);
    ASSERT_GE(data.size(), expected.size());
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_TRUE(std::all_of(data.begin() + static_cast<long>(expected.size()), data.end(),
                            [](uint8_t s) { return s == SOUND_SILENCE; }))
        << "silence after the sounds ended";
    std::remove(path.c_str());
}

#ifdef ORVANE_TEST_SDL
// Through a real audio device: SDL's disk driver writes what it plays to a file, in real time.
TEST_F(EndToEnd, TheSdlDevicePlaysTheSoundInOrder) {
    const std::string raw =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (PlatformSelectWaveBackend("sdl", nullptr) != MMSYSERR_NOERROR) {
        GTEST_SKIP() << "SDL's disk audio driver is not available";
    }
    PlatformUseRealClock();
    StartService();
    Bytes a = soundtest::Samples(6000, 7);
    a[0] = 200;  // SDL's own silence, 128, comes first: the sound must not start with it
    PostPlay(a, {.alias = "a", .port = client_});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((gDone.empty() || PlayingCount() + ReadyCount() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Turn(0, false);
    }
    ASSERT_EQ(DoneNames(), std::vector<std::string>{"a"});
    Send(SOUND_SHUTDOWN);
    std::ifstream in(raw, std::ios::binary);
    const Bytes played{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // What SDL played: its start-up silence (128), then the sound with silence (127) only
    // where the device ran short.
    Bytes sound;
    size_t i = 0;
    while (i < played.size() && played[i] == 128) {
        ++i;
    }
    std::copy_if(played.begin() + static_cast<long>(i), played.end(), std::back_inserter(sound),
                 [](uint8_t s) { return s != SOUND_SILENCE; });
    EXPECT_EQ(sound, a);
    std::remove(raw.c_str());
}
#endif

}  // namespace
