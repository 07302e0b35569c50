// orvane play, run as a user runs it: renders compared with the samples the service plays,
// every cue keyword, refusals before anything plays, the timeline, names, and Ctrl-C.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "cli_runner.h"
#include "wave_image.h"

namespace orvane::test {
namespace {

constexpr size_t kRate = 11025;
constexpr uint8_t kSilence = 127;
constexpr uint8_t kTone = 200;

size_t SampleAt(double seconds) {
    return static_cast<size_t>(seconds * kRate);
}

void WriteSound(const std::string& path, std::vector<uint8_t> samples) {
    std::string error;
    ASSERT_TRUE(WriteDeviceWave(path, samples, error)) << error;
}

void WriteConstant(const std::string& path, size_t count, uint8_t value = kTone) {
    WriteSound(path, std::vector<uint8_t>(count, value));
}

size_t CountOf(const std::vector<uint8_t>& samples, uint8_t value, size_t from = 0,
               size_t to = SIZE_MAX) {
    to = std::min(to, samples.size());
    return from >= to ? 0
                      : static_cast<size_t>(
                            std::count(samples.begin() + from, samples.begin() + to, value));
}

class Play : public ::testing::Test {
  protected:
    CliResult Render(const std::string& cues, std::vector<std::string> extra = {}) {
        WriteText(folder_ / "scene.cue", cues);
        std::vector<std::string> args = {"play",  "--cues",  "scene.cue",
                                         "--out", "out.wav", "--verbose"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunOrvane(args, folder_.path());
    }
    std::vector<uint8_t> Output() { return ReadSamples(folder_ / "out.wav"); }

    TempFolder folder_;
};

// One sound at time 0, 4 buffers of 2048 bytes, a tick every 10 ms: buffers are filled from
// the first tick on, the first is written at the first tick more than 46 ms (a quarter of a
// buffer's 185 ms) after the clock's start, 50 ms, and the rest follow back to back.
TEST_F(Play, RenderHoldsExactlyWhatTheDevicePlayedInTheClocksTime) {
    std::vector<uint8_t> sound(3000);
    for (size_t n = 0; n < sound.size(); ++n) {
        sound[n] = static_cast<uint8_t>(20 + n % 200);
    }
    WriteSound(folder_ / "ramp.wav", sound);
    const CliResult result = Render("0 ramp.wav\n");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> out = Output();
    const size_t first = 50 * kRate / 1000;
    ASSERT_GE(out.size(), first + 2 * 2048);
    // Compared in place: GCC 12 warns falsely in Release about building the expected vector.
    EXPECT_EQ(CountOf(out, kSilence, 0, first), first);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), out.begin() + static_cast<long>(first)));
    const size_t after = first + sound.size();
    EXPECT_EQ(CountOf(out, kSilence, after), out.size() - after);
    EXPECT_NE(result.out.find(" done #1"), std::string::npos) << result.out;
    // The run ends once the device has been idle for a buffer and a write interval.
    EXPECT_LT(out.size(), SampleAt(1.5));
}

TEST_F(Play, StopAndStopAllEndALoopingSound) {
    WriteConstant(folder_ / "hum.wav", 2048);  // one block a pass, no silence between passes
    for (const char* stop : {"stop hum", "stopall"}) {
        const CliResult result =
            Render(std::string("0 hum.wav alias=hum loop=-1\n0.5 ") + stop + "\n");
        ASSERT_EQ(result.status, 0) << stop << result.err;
        const std::vector<uint8_t> out = Output();
        EXPECT_GT(CountOf(out, kTone, SampleAt(0.1), SampleAt(0.5)), SampleAt(0.35)) << stop;
        // At most what the device held at the stop plays after it.
        EXPECT_EQ(CountOf(out, kTone, SampleAt(0.5 + 5 * 0.186)), 0u) << stop;
        EXPECT_LT(out.size(), SampleAt(3)) << stop;
    }
}

TEST_F(Play, ReleasedDeviceIsSilentInTheFileAndTheSoundResumesAfterReopening) {
    WriteConstant(folder_ / "long.wav", SampleAt(3));
    const CliResult result = Render("0 long.wav\n1 active 0\n2 active 1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> out = Output();
    EXPECT_GT(CountOf(out, kTone, SampleAt(0.1), SampleAt(1.0)), SampleAt(0.85));
    EXPECT_EQ(CountOf(out, kTone, SampleAt(1.01), SampleAt(2.0)), 0u);
    EXPECT_GT(CountOf(out, kTone, SampleAt(2.1), SampleAt(3.0)), SampleAt(0.85));
    // The buffers the device held at the release are not played again.
    EXPECT_LT(CountOf(out, kTone), SampleAt(3));
}

TEST_F(Play, ReleasedWithSoundsLeftTheRunEndsAtMaxSeconds) {
    WriteConstant(folder_ / "long.wav", SampleAt(3));
    const CliResult result = Render("0 long.wav\n0.5 active 0\n", {"--max-seconds", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NEAR(static_cast<double>(Output().size()), static_cast<double>(SampleAt(2)), 600);
}

// A limit too small to be a whole millisecond still ends a sound that loops for ever: at the
// first tick after time 0, not never.
TEST_F(Play, AnyPositiveMaxSecondsEndsTheRun) {
    WriteConstant(folder_ / "loop.wav", 3000);
    const CliResult result = Render("0 loop.wav loop=-1\n", {"--max-seconds", "0.0001"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Output().size(), SampleAt(0.01));
}

// The file device empties --out as the service opens it, before a sound read by name plays,
// and the timeline is written at the end: neither may name a file the run reads.
TEST_F(Play, OutputsThatNameAnInputAreRefusedAndTheInputIsKept) {
    WriteConstant(folder_ / "ok.wav", 3000);
    WriteText(folder_ / "scene.cue", "0 ok.wav\n");
    const std::vector<uint8_t> sound = ReadBytes(folder_ / "ok.wav");
    const std::vector<uint8_t> cues = ReadBytes(folder_ / "scene.cue");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"play", "ok.wav", "--out", "./ok.wav"},
         "orvane: ./ok.wav: --out would overwrite the input ok.wav\n"},
        {{"play", "--cues", "scene.cue", "--out", "out.wav", "--timeline", "scene.cue"},
         "orvane: scene.cue: --timeline would overwrite the input scene.cue\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(c.args, folder_.path());
        EXPECT_EQ(result.status, 1) << c.line;
        EXPECT_EQ(result.err, c.line);
        EXPECT_EQ(ReadBytes(folder_ / "ok.wav"), sound);
        EXPECT_EQ(ReadBytes(folder_ / "scene.cue"), cues);
        EXPECT_FALSE(std::filesystem::exists(folder_ / "out.wav"));
    }
}

TEST_F(Play, LoopCountPlaysEveryPassAndReportsTheFirstEnd) {
    WriteConstant(folder_ / "t.wav", 1000);
    const CliResult result = Render("0 t.wav loop=2\n", {"--buffer-size", "512"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(CountOf(Output(), kTone), 3000u);
    const size_t done = result.out.find(" done #1");
    ASSERT_NE(done, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(" done ", done + 1), std::string::npos) << result.out;
}

// The name service gives back only a name's first 127 bytes; the host still knows which sound
// a SOUND_DONE names, so the sound leaves its channel and a released run ends without waiting
// for --max-seconds.
TEST_F(Play, ASoundWithALongAliasEndsByItsSoundDone) {
    WriteConstant(folder_ / "t.wav", 1000);
    const std::string alias(200, 'q');
    const CliResult result =
        Render("0 t.wav alias=" + alias + "\n0.5 active 0\n", {"--max-seconds", "5"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(" done " + alias + "\n"), std::string::npos) << result.out;
    EXPECT_LT(Output().size(), SampleAt(1.5));
}

TEST_F(Play, MemoryAndHandleSourcesPlayTheirSpans) {
    WriteConstant(folder_ / "t.wav", 1500);
    const std::vector<uint8_t> image = ReadBytes(folder_ / "t.wav");
    std::string pack(100, 'x');
    pack.append(image.begin(), image.end());
    pack.append(50, 'y');
    WriteText(folder_ / "pack.bin", pack);
    const std::string span = " from=handle offset=100 length=" + std::to_string(image.size());
    // A handle's length 0 is the rest of the file, as the service reads it.
    for (const std::string& line :
         {std::string("0 t.wav from=memory"), "0 pack.bin" + span,
          std::string("0 t.wav from=handle"), std::string("0 t.wav from=handle length=0")}) {
        const CliResult result = Render(line + "\n");
        ASSERT_EQ(result.status, 0) << line << result.err;
        EXPECT_EQ(CountOf(Output(), kTone), 1500u) << line;
    }
}

TEST_F(Play, PriorityReplacementAndDroppedRequestsInVerbose) {
    WriteConstant(folder_ / "long.wav", SampleAt(1));
    WriteConstant(folder_ / "short.wav", SampleAt(0.2), 90);
    const CliResult result = Render(
        "0 long.wav alias=a priority=0\n"
        "0 long.wav alias=b priority=20\n"
        "0.3 short.wav alias=c priority=10\n"  // replaces b, the less important
        "0.4 short.wav alias=d priority=30\n"  // nothing of 30 or less important: dropped
        "0.4 short.wav pair=1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(" done a"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" done c"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" done #1"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(" done b"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(
                  "0.400 refused d (short.wav): pair 0 has no channel free or at priority 30 or "
                  "less important\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("not playing in the host's channel model"), std::string::npos);
}

TEST_F(Play, TimelineShowsLanesBarsAndTheQueue) {
    WriteConstant(folder_ / "t.wav", 3000);
    const CliResult result =
        Render("0 t.wav alias=bell\n0.1 t.wav pair=1\n", {"--timeline", "run.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> svg = ReadBytes(folder_ / "run.svg");
    const std::string text(svg.begin(), svg.end());
    for (const char* part : {"<svg", "channel 0", "channel 3", ">bell<", ">t.wav<",
                             "queued buffers", "ended", "</svg>"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

TEST_F(Play, RefusesBeforeAnythingPlaysWithOneLineEach) {
    WriteConstant(folder_ / "ok.wav", 100);
    WriteText(folder_ / "text.wav", "plain text");
    std::vector<uint8_t> stereo = ReadBytes(folder_ / "ok.wav");
    stereo[22] = 2;  // nChannels
    WriteText(folder_ / "stereo.wav", std::string(stereo.begin(), stereo.end()));
    const struct {
        std::string cues;
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        {"0 ok.wav\n1 ok.wav loop=x\n\n3 ok.wav lenght=3\n",
         {},
         {"orvane: scene.cue:2: loop=x", "orvane: scene.cue:4: unknown option 'lenght'"}},
        {"0 ok.wav\n0.5 stereo.wav from=handle\n",
         {},
         {"orvane: scene.cue:2: stereo.wav: PCM, 2 channels, 11025 Hz, 8 bits; the service "
          "plays only PCM, 1 channel, 11025 Hz, 8 bits; from=handle hands the service the file "
          "as it is (from=file or from=memory would convert it); fix: orvane convert "
          "'stereo.wav' 'stereo-11k.wav'"}},
        {"0 missing.wav\n", {}, {"orvane: scene.cue:1: missing.wav: No such file"}},
        {"0 text.wav\n", {}, {"orvane: scene.cue:1: text.wav: not a RIFF file"}},
        {"0 ok.wav from=memory length=500\n", {}, {"length 500 runs past the file's end"}},
        {"0 ok.wav from=memory length=0\n", {}, {"ok.wav: length 0: the block holds no sound"}},
    };
    for (const auto& c : cases) {
        const CliResult result = Render(c.cues, c.args);
        EXPECT_EQ(result.status, 1) << c.cues;
        for (const std::string& line : c.lines) {
            EXPECT_NE(result.err.find(line), std::string::npos) << line << " in " << result.err;
        }
        EXPECT_EQ(static_cast<size_t>(std::count(result.err.begin(), result.err.end(), '\n')),
                  c.lines.size())
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder_ / "out.wav")) << c.cues;
    }
    const CliResult unwritable =
        RunOrvane({"play", "ok.wav", "--out", "no/such/folder/out.wav"}, folder_.path());
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err.rfind("orvane: no/such/folder/out.wav: No such", 0), 0u)
        << unwritable.err;
}

// --verbose says when each sound was heard to its end: both play from the first write at
// 50 ms, 1158 samples (105 ms) long, though the service read them whole at the first tick.
TEST_F(Play, PositionalSoundsPlayAtTimeZeroWithNamesOfTheirOwn) {
    WriteConstant(folder_ / "a.wav", 1158);
    const CliResult result =
        RunOrvane({"play", "a.wav", "a.wav", "--out", "out.wav", "--verbose"}, folder_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("# seconds from the start: done, when the device had played", 0), 0u)
        << result.out;
    EXPECT_NE(result.out.find("\n0.155 done #1\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n0.155 done #2\n"), std::string::npos) << result.out;
}

TEST(Names, ListsTheRegisteredNamesAndWritesStatistics) {
    TempFolder folder;
    const CliResult result = RunOrvane({"names", "--stats"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("    1 PORTNAME\n", 0), 0u) << result.out.substr(0, 100);
    EXPECT_NE(result.out.find(" SoundPort\n"), std::string::npos);
    EXPECT_NE(result.out.find(" BufferSize\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "zmhash.dat"));
}

TEST(Device, WithoutAnAudioDeviceItSaysSoAndHowToRender) {
    TempFolder folder;
    WriteConstant(folder / "a.wav", 100);
    const CliResult result =
        RunOrvane({"play", "a.wav"}, folder.path(), {"SDL_AUDIODRIVER=no-such-driver"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no audio device"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--out"), std::string::npos) << result.err;
}

#ifdef ORVANE_HAVE_SDL2
TEST(Device, CtrlCStopsEverySoundAndShutsDownCleanly) {
    TempFolder folder;
    WriteConstant(folder / "hum.wav", 2000);
    WriteText(folder / "scene.cue", "0 hum.wav loop=-1\n");
    const std::string raw = folder / "sdl.raw";
    const pid_t pid = StartOrvane({"play", "--cues", "scene.cue"}, folder.path(),
                                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
    ASSERT_GT(pid, 0);
    // Wait until the device has played something, then interrupt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code missing;
    while (std::filesystem::file_size(raw, missing) == 0 || missing) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const CliResult result = WaitOrvane(pid, folder.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("orvane:"), std::string::npos) << result.err;  // SDL talks there
}
#endif

}  // namespace
}  // namespace orvane::test
