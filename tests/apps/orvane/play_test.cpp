// orvane play, run as a user runs it: renders compared with the samples the service plays,
// every cue keyword, refusals before anything plays, the timeline, names, and Ctrl-C.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "cli_runner.h"
#include "files/device_wave_writer.h"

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

// One sound at time 0, a tick every 10 ms: buffers are filled from the first tick on, the
// first is written at the first tick more than a quarter of a buffer's duration after the
// clock's start (of 46 ms with the host's 512 bytes: 20 ms; of 185 ms with 2048 bytes: 50 ms),
// and the rest follow back to back.
TEST_F(Play, RenderHoldsExactlyWhatTheDevicePlayedInTheClocksTime) {
    std::vector<uint8_t> sound(3000);
    for (size_t n = 0; n < sound.size(); ++n) {
        sound[n] = static_cast<uint8_t>(20 + n % 200);
    }
    WriteSound(folder_ / "ramp.wav", sound);
    const struct {
        std::vector<std::string> settings;
        size_t firstMs;
    } cases[] = {{{}, 20}, {{"--buffers", "4", "--buffer-size", "2048"}, 50}};
    for (const auto& c : cases) {
        const CliResult result = Render("0 ramp.wav\n", c.settings);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<uint8_t> out = Output();
        const size_t first = c.firstMs * kRate / 1000;
        ASSERT_GE(out.size(), first + sound.size()) << c.firstMs;
        // Compared in place: GCC 12 warns falsely in Release about building the expected vector.
        EXPECT_EQ(CountOf(out, kSilence, 0, first), first) << c.firstMs;
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), out.begin() + static_cast<long>(first)))
            << c.firstMs;
        const size_t after = first + sound.size();
        EXPECT_EQ(CountOf(out, kSilence, after), out.size() - after) << c.firstMs;
        EXPECT_NE(result.out.find(" done #1"), std::string::npos) << result.out;
        // The run ends once the device has been idle for a buffer and a write interval.
        EXPECT_LT(out.size(), SampleAt(1.5)) << c.firstMs;
    }
    // A device or a FIFO would be replaced by the rename, not written: refused before playing.
    ASSERT_EQ(mkfifo((folder_ / "pipe.wav").c_str(), 0600), 0);
    const CliResult device = RunOrvane({"play", "ramp.wav", "--out", "pipe.wav"}, folder_.path());
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err.rfind("orvane: pipe.wav: not a regular file", 0), 0u) << device.err;
    EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "pipe.wav"));
    // The render was written beside out.wav and renamed into place: nothing else is left.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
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
    WriteText(folder_ / "scene.svg", "0 ok.wav\n");  // a cue file by any name
    const std::vector<uint8_t> sound = ReadBytes(folder_ / "ok.wav");
    const std::vector<uint8_t> cues = ReadBytes(folder_ / "scene.svg");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"play", "ok.wav", "--out", "./ok.wav"},
         "orvane: ./ok.wav: --out would overwrite the input ok.wav\n"},
        {{"play", "--cues", "scene.svg", "--out", "out.wav", "--timeline", "./scene.svg"},
         "orvane: ./scene.svg: --timeline would overwrite the input scene.svg\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(c.args, folder_.path());
        EXPECT_EQ(result.status, 1) << c.line;
        EXPECT_EQ(result.err, c.line);
        EXPECT_EQ(ReadBytes(folder_ / "ok.wav"), sound);
        EXPECT_EQ(ReadBytes(folder_ / "scene.svg"), cues);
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
    // Sounds the channel rules drop are warnings, on standard error.
    EXPECT_NE(result.err.find("0.300 replaced b (long.wav) by c\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("0.400 refused d (short.wav): pair 0 has no channel free"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find(" refused "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("(no sound of that alias in the model)"), std::string::npos);
}

// A channel is free once the service's fill cycle has handed out its sound's last block, and a
// released device holds its sounds however long it stays released: --verbose calls a request
// refused exactly when the service refused it, and the sound it placed is heard.
TEST_F(Play, VerboseRefusesARequestExactlyWhenTheServiceDid) {
    WriteConstant(folder_ / "short.wav", 2048);  // one block a pass
    WriteConstant(folder_ / "mid.wav", SampleAt(1));
    WriteConstant(folder_ / "long.wav", SampleAt(2));
    const struct {
        const char* name;
        const char* cues;
        bool refused;  // c is refused, else it plays
    } cases[] = {
        // a's two blocks are handed out at the first fills, long before the end of its second
        // pass as the SOUND_DONE's time would have it
        {"reaped before its repeat's estimated end",
         "0 short.wav alias=a loop=1\n0 long.wav alias=b\n0.1 short.wav alias=c priority=5\n",
         false},
        // both sounds are in their second pass when the device is released, past its end by
        // the SOUND_DONE's time
        {"held by the released device",
         "0 mid.wav alias=a loop=1\n0 mid.wav alias=b loop=1\n1 active 0\n"
         "2 short.wav alias=c priority=5\n2.5 active 1\n",
         true},
    };
    for (const auto& c : cases) {
        const CliResult result = Render(c.cues, {"--buffers", "4", "--buffer-size", "2048"});
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        const bool refused =
            result.err.find(" refused c (short.wav): pair 0 has no channel free") !=
            std::string::npos;
        EXPECT_EQ(refused, c.refused) << c.name << ": " << result.err;
        EXPECT_EQ(result.out.find(" done c\n") != std::string::npos, !c.refused)
            << c.name << ": " << result.out;
        EXPECT_EQ(result.out.find("(no sound of that alias in the model)"), std::string::npos)
            << c.name << ": " << result.out;
    }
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

// --verbose says when each sound was heard to its end: with --mix both play from the first
// write at 50 ms, 1158 samples (105 ms) long, though the service read them whole at the first
// tick. A done line names a command-line sound by its file name; a cue's by its alias, the
// one given or the host's #N.
TEST_F(Play, MixedSoundsPlayAtTimeZeroAndDoneLinesNameThem) {
    WriteConstant(folder_ / "a.wav", 1158);
    std::filesystem::create_directory(folder_.path() / "sub");
    WriteConstant(folder_ / "sub/b.wav", 1158);
    WriteText(folder_ / "scene.cue", "0 a.wav pair=1\n0 sub/b.wav alias=bee\n");
    const CliResult result =
        RunOrvane({"play", "a.wav", "sub/b.wav", "--mix", "--cues", "scene.cue", "--out", "out.wav",
                   "--verbose", "--buffers", "4", "--buffer-size", "2048"},
                  folder_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("# seconds from the start: done, when the device had played", 0), 0u)
        << result.out;
    for (const char* line : {"\n0.155 done a.wav\n", "\n0.155 done b.wav\n", "\n0.155 done #3\n",
                             "\n0.155 done bee\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    }
}

// The first index of value in samples, or SIZE_MAX.
size_t FirstOf(const std::vector<uint8_t>& samples, uint8_t value) {
    const auto at = std::find(samples.begin(), samples.end(), value);
    return at == samples.end() ? SIZE_MAX : static_cast<size_t>(at - samples.begin());
}

// Sounds named on the command line play one after another, each once the one before has ended
// (all its passes), whole and in order; --mix starts them together.
TEST_F(Play, CommandLineSoundsPlayInTurnOrTogetherWithMix) {
    const uint8_t values[] = {60, 120, 200};
    for (size_t i = 0; i < 3; ++i) {
        WriteConstant(folder_ / ("s" + std::to_string(i) + ".wav"), 5000, values[i]);
    }
    const struct {
        std::vector<std::string> extra;
        size_t passes;
    } cases[] = {{{}, 1}, {{"--loop", "1"}, 2}, {{"--buffer-size", "512", "--pair", "1"}, 1}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"play",  "s0.wav",  "s1.wav",   "s2.wav",
                                         "--out", "out.wav", "--verbose"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult result = RunOrvane(args, folder_.path());
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<uint8_t> out = Output();
        size_t last = 0;
        for (const uint8_t value : values) {
            EXPECT_EQ(CountOf(out, value), c.passes * 5000) << int{value} << " " << c.passes;
            EXPECT_GT(FirstOf(out, value), last) << int{value};
            last = FirstOf(out, value) + c.passes * 5000 - 1;
        }
        EXPECT_EQ(CountOf(out, kSilence) + 3 * c.passes * 5000, out.size()) << "nothing mixed";
        EXPECT_EQ(result.err.find(" replaced #"), std::string::npos) << result.err;
    }

    const CliResult mixed = RunOrvane(
        {"play", "s0.wav", "s1.wav", "s2.wav", "s0.wav", "--mix", "--out", "out.wav", "--verbose"},
        folder_.path());
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    const std::pair<const char*, size_t> done[] = {{"s0.wav", 2}, {"s1.wav", 1}, {"s2.wav", 1}};
    for (const auto& [file, times] : done) {
        size_t found = 0;
        for (size_t at = mixed.out.find(std::string(" done ") + file + "\n");
             at != std::string::npos;
             at = mixed.out.find(std::string(" done ") + file + "\n", at + 1)) {
            ++found;
        }
        EXPECT_EQ(found, times) << file << "\n" << mixed.out;
    }
    EXPECT_EQ(mixed.err.find(" replaced #"), std::string::npos) << mixed.err;
    EXPECT_EQ(mixed.err.find(" refused #"), std::string::npos) << mixed.err;
    EXPECT_LT(Output().size(), 5000 + SampleAt(0.8)) << "together, not in turn";
}

// A sound without data hands out one block of silence when it plays once, and one block a
// repeat when it loops: its first pass has none. The sound after it in turn is requested
// once those blocks are handed out, so it starts where it does after a sound of one silent
// sample that takes as many blocks (a pass of one block, one repeat fewer). With one buffer,
// or ticks slower than the writes, a request one fill cycle late would start it later.
TEST_F(Play, TheSoundAfterAnEmptyOneStartsOnceItsSilentBlocksAreHandedOut) {
    WriteSound(folder_ / "empty.wav", {});
    WriteConstant(folder_ / "one.wav", 1, kSilence);
    WriteConstant(folder_ / "after.wav", 1000);
    const struct {
        int loop;      // of the empty sound
        int sameLoop;  // of the one-sample sound that takes as many blocks
    } cases[] = {{0, 0}, {1, 0}, {3, 2}};
    const std::vector<std::string> settings[] = {{"--buffers", "1"}, {"--tick", "50"}};
    for (const auto& setting : settings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(setting[0] + " " + setting[1] + ", loop " + std::to_string(c.loop));
            std::optional<size_t> starts[2];
            for (const auto& [first, loop] :
                 {std::pair{"empty.wav", c.loop}, {"one.wav", c.sameLoop}}) {
                std::vector<std::string> args = {
                    "play",  first,     "after.wav", "--loop", std::to_string(loop),
                    "--out", "out.wav", "--verbose"};
                args.insert(args.end(), setting.begin(), setting.end());
                const CliResult result = RunOrvane(args, folder_.path());
                ASSERT_EQ(result.status, 0) << result.err;
                const std::vector<uint8_t> out = Output();
                EXPECT_EQ(CountOf(out, kTone), (static_cast<size_t>(loop) + 1) * 1000) << first;
                EXPECT_NE(result.out.find(std::string(" done ") + first + "\n"), std::string::npos)
                    << result.out;
                starts[first == std::string("one.wav") ? 1 : 0] = FirstOf(out, kTone);
            }
            EXPECT_EQ(starts[0], starts[1]);
        }
    }
}

// The per-sound options reach the requests: on pair 1 at priority 9 the command line's sound
// is the one a cue's more important sound replaces there.
TEST_F(Play, PairAndPriorityOfTheCommandLinesSounds) {
    WriteConstant(folder_ / "long.wav", SampleAt(1));
    WriteConstant(folder_ / "t.wav", 500, 90);
    WriteText(folder_ / "scene.cue",
              "0.1 t.wav pair=1 alias=x priority=9\n0.1 t.wav pair=1 alias=y\n");
    const CliResult result = RunOrvane({"play", "long.wav", "--pair", "1", "--priority", "9",
                                        "--cues", "scene.cue", "--out", "out.wav", "--verbose"},
                                       folder_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("0.100 replaced #1 (long.wav) by y\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("done #1"), std::string::npos) << result.out;
}

// Mistakes in the command line are usage errors, refused before any file is read or written.
TEST_F(Play, CommandLineMistakesAreUsageErrors) {
    WriteConstant(folder_ / "a.wav", 100);
    WriteText(folder_ / "ever.cue", "0 a.wav alias=hum loop=-1\n1 stop other\n");
    WriteText(folder_ / "released.cue", "0 a.wav\n1 active 0\n");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"a.wav", "a.wav", "a.wav", "a.wav", "a.wav", "--mix"}, "--mix plays at most 4 sounds"},
        {{"a.wav", "a.wav", "--mix", "--pair", "1"}, "--pair does not go with --mix"},
        {{"a.wav", "a.wav", "--loop", "-1", "--max-seconds", "3"},
         "--loop -1 plays the first sound for ever"},
        {{"a.wav", "--loop", "-2"}, "--loop"},
        {{"a.wav", "--loop", "32768"}, "--loop"},
        {{"a.wav", "--pair", "2"}, "--pair"},
        {{"a.wav", "--priority", "256"}, "--priority"},
        {{"a.wav", "--priority", "-1"}, "--priority"},
        {{"a.wav", "--loop", "-1"},
         "--out needs --max-seconds for a run that cannot end by itself: the command line's #1 "
         "(a.wav) loops for ever and no later cue stops it"},
        {{"--cues", "ever.cue"}, "ever.cue:1: hum (a.wav) loops for ever"},
        {{"--cues", "released.cue"}, "released.cue:2: active 0 releases the device for good"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"play", "--out", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = RunOrvane(args, folder_.path());
        EXPECT_EQ(result.status, 2) << c.says << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder_ / "out.wav")) << c.says;
    }
    // The same runs end by a stop, by a limit, or play on a device until Ctrl-C.
    WriteText(folder_ / "stopped.cue", "0.5 stop \"#1\"\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a.wav", "--loop", "-1", "--cues", "stopped.cue"},
          std::vector<std::string>{"--cues", "ever.cue", "--max-seconds", "1"}}) {
        std::vector<std::string> full = {"play", "--out", "out.wav"};
        full.insert(full.end(), args.begin(), args.end());
        EXPECT_EQ(RunOrvane(full, folder_.path()).status, 0) << args.back();
    }
}

// A render runs until its sounds have ended, however long; only --max-seconds cuts it short,
// and says so.
TEST_F(Play, RunsEndWhenTheSoundsEndOrAtTheLimitWithALine) {
    WriteConstant(folder_ / "hour.wav", SampleAt(610));
    WriteConstant(folder_ / "t.wav", 3000);
    const struct {
        std::vector<std::string> args;
        double seconds;  // the render's length, near enough
        std::string err;
    } cases[] = {
        {{"hour.wav"}, 610.2, ""},
        {{"hour.wav", "--max-seconds", "5"},
         5,
         "orvane: stopped at the --max-seconds limit of 5 s; sounds were still playing\n"},
        {{"t.wav", "--loop", "-1", "--max-seconds", "1.5"},
         1.5,
         "orvane: stopped at the --max-seconds limit of 1.5 s; sounds were still playing\n"},
        {{"t.wav", "--max-seconds", "5"}, 0.55, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"play", "--out", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = RunOrvane(args, folder_.path());
        EXPECT_EQ(result.status, 0) << c.seconds << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_NEAR(static_cast<double>(Output().size()) / kRate, c.seconds, 0.25) << c.seconds;
    }
}

// Far more requests than there are far pointers or names: every sound of a repeated file is
// sent with the one mapping of its path, so the last of 65,600 requests is heard; sounds whose
// alias the name service can no longer name are refused, each with a line, and no SOUND_DONE
// is taken for another's.
TEST_F(Play, TensOfThousandsOfRequestsAreSentOrRefusedWithALine) {
    WriteConstant(folder_ / "q.wav", 100, kSilence);
    WriteConstant(folder_ / "t.wav", 800);
    constexpr int kRequests = 65600;
    std::string aliased;
    std::string unaliased;
    char line[64];
    for (int i = 0; i < kRequests; ++i) {
        std::snprintf(line, sizeof line, "%d.%03d q.wav alias=s%d pair=%d\n", i / 1000, i % 1000,
                      i % 4, i % 2);
        aliased += line;
        std::snprintf(line, sizeof line, "%d.%03d q.wav\n", i / 1000, i % 1000);
        unaliased += line;
    }
    const CliResult named = Render(aliased + "65.6 t.wav alias=last\n");
    ASSERT_EQ(named.status, 0) << named.err.substr(0, 500);
    std::istringstream warnings(named.err);
    for (std::string warning; std::getline(warnings, warning);) {
        ASSERT_NE(warning.find(" replaced s"), std::string::npos) << "not an error: " << warning;
    }
    EXPECT_EQ(CountOf(Output(), kTone), 800u);
    EXPECT_NE(named.out.find(" done last\n"), std::string::npos);

    const CliResult unnamed = Render(unaliased);
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_NE(unnamed.err.find(" (q.wav) not sent: its alias gets no name"), std::string::npos)
        << unnamed.err.substr(0, 500);
    std::vector<std::string> done;
    for (size_t at = unnamed.out.find(" done #"); at != std::string::npos;
         at = unnamed.out.find(" done #", at + 1)) {
        done.push_back(unnamed.out.substr(at, unnamed.out.find_first_of(" \n", at + 6) - at));
    }
    std::sort(done.begin(), done.end());
    EXPECT_EQ(std::adjacent_find(done.begin(), done.end()), done.end()) << "a done twice";
}

// On a terminal the event lines stand on lines of their own: the progress line is taken away
// (carriage return, erase to the end of the line) before each and drawn again after, and is
// gone at the end, where the summary stands.
TEST(Terminal, EventLinesNeverGlueOntoTheProgressLine) {
    TempFolder folder;
    WriteConstant(folder / "a.wav", 3000);
    WriteConstant(folder / "long.wav", SampleAt(1));
    WriteText(folder / "scene.cue", "0 long.wav alias=x\n0.2 a.wav alias=x\n");
    const std::string written = RunOnTerminal(
        {"play", "a.wav", "a.wav", "--cues", "scene.cue", "--out", "out.wav", "--verbose"},
        folder.path());
    ASSERT_NE(written.find(" 0:0"), std::string::npos) << "no progress line: " << written;
    // What the terminal shows of each line: the text after its last carriage return, which
    // is followed by an erase, so nothing before it stays visible.
    std::vector<std::string> shown;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        const size_t back = line.rfind('\r');
        if (back != std::string::npos) {
            ASSERT_EQ(line.compare(back, 4, "\r\033[K"), 0) << line;
            line.erase(0, back + 4);
        }
        shown.push_back(line);
    }
    ASSERT_FALSE(shown.empty());
    int events = 0;
    for (const std::string& line : shown) {
        if (line.starts_with("#")) {
            continue;  // --verbose's heading
        }
        if (line.find(" done ") != std::string::npos ||
            line.find(" replaced ") != std::string::npos) {
            EXPECT_TRUE(line.starts_with("0.") || line.starts_with("1.")) << line;
            EXPECT_EQ(line.find(" 0:0"), std::string::npos) << line;
            ++events;
        }
    }
    EXPECT_EQ(events, 4) << written;  // 3 done, 1 replaced
    // The closing lines: the count, and the samples the mix of two tones clipped.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2],
              "orvane: 4 sounds played, 1 replaced, 0 refused, 0 underruns")
        << written;
    EXPECT_EQ(shown.back(), "orvane: 5560 samples clipped") << written;
    EXPECT_EQ(written.back(), '\n');
}

// The closing line counts underruns only where the device ran dry under a sound that had
// started: a sound requested as the device plays out the last buffer of the one before waits
// a moment to start, which is none; ticks slower than a buffer make real ones.
TEST(Terminal, TheClosingLineCountsOnlyGapsUnderAStartedSound) {
    TempFolder folder;
    WriteConstant(folder / "one.wav", SampleAt(1));
    WriteConstant(folder / "short.wav", SampleAt(0.2));
    const struct {
        const char* cues;
        std::vector<std::string> settings;
        bool underruns;
    } cases[] = {
        {"0 one.wav\n1.036 one.wav alias=b\n", {}, false},
        {"0 short.wav\n0.4 short.wav alias=b\n",
         {"--buffers", "4", "--buffer-size", "2048"},
         false},
        {"0 one.wav\n", {"--tick", "400"}, true},
    };
    for (const auto& c : cases) {
        WriteText(folder / "scene.cue", c.cues);
        std::vector<std::string> args = {"play", "--cues", "scene.cue", "--out", "out.wav"};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        const std::string written = RunOnTerminal(args, folder.path());
        const size_t at = written.rfind("orvane: ");
        ASSERT_NE(at, std::string::npos) << c.cues << written;
        const std::string line = written.substr(at);
        EXPECT_TRUE(line.starts_with("orvane: 2 sounds played") || c.underruns) << line;
        EXPECT_EQ(line.find(" 0 underruns") == std::string::npos, c.underruns) << c.cues << line;
    }
#ifdef ORVANE_HAVE_SDL2
    // On a real device (SDL's disk driver plays in real time) slow ticks are underruns too.
    const std::string written =
        RunOnTerminal({"play", "one.wav", "--tick", "400"}, folder.path(),
                      {{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder / "sdl.raw"}});
    if (written.find("no audio device") != std::string::npos) {
        GTEST_SKIP() << "SDL's disk audio driver is not available";
    }
    const size_t at = written.rfind("orvane: ");
    ASSERT_NE(at, std::string::npos) << written;
    EXPECT_EQ(written.find(" 0 underruns", at), std::string::npos) << written.substr(at);
    EXPECT_NE(written.find(" underrun", at), std::string::npos) << written.substr(at);
#endif
}

// Without a timeline a run keeps only what its lines need (a sound's record goes once its
// done line is out): alias reuse, replacement, a refusal, stops before and after a sound is
// heard, a release and underruns must say and render the same with the timeline asked as
// without.
TEST(Records, ARunWithoutATimelineSaysAndRendersWhatItDoesWithOne) {
    TempFolder folder;
    WriteConstant(folder / "long.wav", SampleAt(1));
    WriteConstant(folder / "short.wav", SampleAt(0.2), 90);
    WriteText(folder / "scene.cue",
              "0 long.wav alias=x loop=1\n"
              "0 long.wav alias=y priority=20\n"
              "0.1 short.wav alias=x\n"
              "0.15 short.wav alias=z priority=30\n"
              "0.2 short.wav pair=1 alias=s loop=-1\n"
              "0.5 stop s\n"
              "0.5 short.wav pair=1 alias=s\n"
              "0.52 stop s\n"
              "0.6 active 0\n"
              "0.9 active 1\n"
              "1.0 short.wav pair=1 alias=x\n"
              "1.3 stopall\n"
              "1.4 short.wav\n"
              "1.4 short.wav alias=x loop=2\n");
    const struct {
        std::vector<std::string> settings;
        bool underruns;
    } cases[] = {{{}, false},
                 {{"--buffers", "1", "--buffer-size", "512", "--tick", "29"}, true},
                 {{"--buffers", "4", "--buffer-size", "2048", "--tick", "7"}, false}};
    // The closing line, shown on a terminal only.
    const auto summary = [&folder](std::vector<std::string> args) {
        const std::string written = RunOnTerminal(args, folder.path());
        const size_t at = written.rfind("orvane: ", written.rfind(" played, "));
        return written.substr(at, written.find('\n', at) - at);
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"play", "--cues", "scene.cue", "--verbose"};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        std::vector<std::string> plain = args;
        plain.insert(plain.end(), {"--out", "plain.wav"});
        std::vector<std::string> drawn = args;
        drawn.insert(drawn.end(), {"--out", "drawn.wav", "--timeline", "run.svg"});
        const CliResult without = RunOrvane(plain, folder.path());
        const CliResult with = RunOrvane(drawn, folder.path());
        const std::string what = testing::PrintToString(c.settings);
        ASSERT_EQ(without.status, 0) << what << without.err;
        EXPECT_EQ(with.status, without.status) << what;
        EXPECT_NE(without.out.find(" done "), std::string::npos) << what << without.out;
        EXPECT_EQ(with.out, without.out) << what;
        EXPECT_EQ(with.err, without.err) << what;
        EXPECT_EQ(ReadBytes(folder / "drawn.wav"), ReadBytes(folder / "plain.wav")) << what;
        const std::string line = summary(plain);
        EXPECT_EQ(summary(drawn), line) << what;
        EXPECT_EQ(line.find(" 0 underruns") == std::string::npos, c.underruns) << what << line;
    }
}

// --device none is a dry run: the device takes every buffer and discards it on the virtual
// clock, so a run says and draws exactly what the render of the same run does, ends when its
// sounds end however long they are, and leaves no file but the ones asked for.
TEST(DryRun, SaysAndDrawsWhatTheRenderDoesWithoutTheFile) {
    TempFolder folder;
    WriteConstant(folder / "a.wav", SampleAt(0.3));
    WriteConstant(folder / "b.wav", SampleAt(0.2), 90);
    WriteConstant(folder / "long.wav", SampleAt(100));
    WriteText(folder / "scene.cue",
              "0 b.wav alias=x loop=2\n"
              "0 a.wav alias=y priority=20\n"
              "0.1 b.wav alias=x\n"
              "0.15 a.wav alias=z priority=30\n"
              "0.2 b.wav pair=1 alias=s loop=-1\n"
              "0.5 stop s\n"
              "0.6 active 0\n"
              "0.9 active 1\n"
              "1.3 stopall\n"
              "1.4 a.wav\n");
    const std::vector<std::string> cases[] = {
        {"a.wav", "b.wav"},
        {"long.wav", "a.wav"},
        {"--cues", "scene.cue"},
        {"--cues", "scene.cue", "--buffers", "1", "--buffer-size", "512", "--tick", "29"},
        {"a.wav", "--loop", "-1", "--max-seconds", "1.5"},
    };
    for (const auto& c : cases) {
        const std::string what = testing::PrintToString(c);
        std::vector<std::string> args = {"play", "--verbose"};
        args.insert(args.end(), c.begin(), c.end());
        std::vector<std::string> render = args;
        render.insert(render.end(), {"--out", "out.wav", "--timeline", "render.svg"});
        std::vector<std::string> dry = args;
        dry.insert(dry.end(), {"--device", "none", "--timeline", "dry.svg"});
        const CliResult rendered = RunOrvane(render, folder.path());
        std::filesystem::remove(folder / "out.wav");
        const auto names = [&folder] {
            std::set<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
                found.insert(entry.path().filename().string());
            }
            return found;
        };
        std::set<std::string> expected = names();
        expected.insert("dry.svg");
        const CliResult ran = RunOrvane(dry, folder.path());
        ASSERT_EQ(rendered.status, 0) << what << rendered.err;
        EXPECT_EQ(ran.status, 0) << what << ran.err;
        EXPECT_NE(ran.out.find(" done "), std::string::npos) << what << ran.out;
        EXPECT_EQ(ran.out, rendered.out) << what;
        EXPECT_EQ(ran.err, rendered.err) << what;
        EXPECT_EQ(ReadBytes(folder / "dry.svg"), ReadBytes(folder / "render.svg")) << what;
        EXPECT_EQ(names(), expected) << what << ": a dry run writes only its timeline";
        // The closing line, on a terminal only.
        const std::string onTerminal = RunOnTerminal(dry, folder.path());
        std::filesystem::remove(folder / "out.wav");
        const std::string renderedOnTerminal = RunOnTerminal(render, folder.path());
        EXPECT_EQ(onTerminal.substr(onTerminal.rfind("orvane: ")),
                  renderedOnTerminal.substr(renderedOnTerminal.rfind("orvane: ")))
            << what;
    }
}

// A dry run that cannot end by itself needs --max-seconds, as a render does.
TEST(DryRun, ARunThatCannotEndByItselfNeedsALimit) {
    TempFolder folder;
    WriteConstant(folder / "a.wav", 100);
    const CliResult endless =
        RunOrvane({"play", "a.wav", "--loop", "-1", "--device", "none"}, folder.path());
    EXPECT_EQ(endless.status, 2) << endless.err;
    EXPECT_EQ(endless.err,
              "orvane: --device none needs --max-seconds for a run that cannot end by itself: the "
              "command line's #1 (a.wav) loops for ever and no later cue stops it\n");
    const CliResult limited = RunOrvane(
        {"play", "a.wav", "--loop", "-1", "--device", "none", "--max-seconds", "2"}, folder.path());
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.err,
              "orvane: stopped at the --max-seconds limit of 2 s; sounds were still playing\n");
}

// A render whose file cannot be written whole (here: larger than the files the process may
// write) stops, says why in one line, exits with 1 and leaves neither OUT nor its temporary
// file; OUT as it was before stays.
TEST(Output, ARenderThatCannotBeWrittenLeavesNothingAndSaysWhy) {
    TempFolder folder;
    WriteConstant(folder / "long.wav", SampleAt(30));
    WriteText(folder / "out.wav", "before");
    const pid_t pid = fork();
    if (pid == 0) {
        constexpr rlim_t kLimit = 20000;
        const rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const int err = open((folder.path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(err, STDERR_FILENO);
        if (chdir(folder.path().c_str()) != 0) {
            _exit(127);
        }
        std::string program = ORVANE_PROGRAM;
        std::vector<std::string> args = {program, "play", "long.wav", "--out", "out.wav"};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> err = ReadBytes(folder / "stderr.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "orvane: out.wav: could not be written: " + std::string(std::strerror(EFBIG)) + "\n");
    const std::vector<uint8_t> kept = ReadBytes(folder / "out.wav");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "before");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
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

// With standard output piped into a program that writes it to the terminal the progress line
// is on, the done lines reach the terminal after orvane wrote them: the progress line waits
// for them, so that each still stands on a line of its own.
TEST(Terminal, PipedEventLinesNeverGlueOntoTheProgressLine) {
    TempFolder folder;
    WriteConstant(folder / "a.wav", SampleAt(0.4));
    WriteConstant(folder / "b.wav", SampleAt(0.4), 90);
    TerminalSetup setup;
    setup.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder / "sdl.raw"};
    const std::string written = RunShellOnTerminal(
        "\"$ORVANE\" play a.wav b.wav a.wav b.wav --verbose | cat", folder.path(), setup);
    int done = 0;
    for (const std::string& line : ShownLines(written)) {
        const size_t at = line.find(" done ");
        if (at != std::string::npos) {
            ++done;
            EXPECT_TRUE(line.starts_with("0.") || line.starts_with("1.") || line.starts_with("2."))
                << line;
            EXPECT_EQ(line.find(' '), at) << line;
        }
    }
    EXPECT_EQ(done, 4) << written;
}
#endif

}  // namespace
}  // namespace orvane::test
