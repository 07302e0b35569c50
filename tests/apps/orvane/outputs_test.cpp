// The files orvane writes, run as a user runs it: names of the right kind, targets that are
// links, pipes or folders, and nothing but the whole file or the file as it was.
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cli_runner.h"
#include "files/device_wave_writer.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The files in folder but what the runner writes there, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Hidden files in folder: the temporaries an output is written to before its rename.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> names = Names(folder);
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("."); });
    return names;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += " " + arg;
    }
    return text;
}

// A FLAC file of frames frames of one constant value at rate Hz: a few KB that claim as long a
// sound as asked for (each second of 44 Hz converts into 11025 samples).
void WriteConstantFlac(const std::string& path, int rate, int64_t frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<short> block(size_t{1} << 16, 8000);
    for (int64_t left = frames; left > 0;) {
        const auto count = std::min<int64_t>(left, static_cast<int64_t>(block.size()));
        ASSERT_EQ(sf_writef_short(file, block.data(), count), count);
        left -= count;
    }
    sf_close(file);
}

class Written : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteDeviceWave(folder_ / "a.wav", std::vector<uint8_t>(2000, 200), error))
            << error;
    }
    TempFolder folder_;
};

// A name that promises another kind of file is a usage error before anything is read or
// written, in any case of the extension.
TEST_F(Written, NamesOfTheWrongKindAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"play", "a.wav", "--out", "x.mp3"},
         "--out 'x.mp3' does not end in .wav: the render is a WAVE file"},
        {{"play", "a.wav", "--out", "render"},
         "--out 'render' does not end in .wav: the render is a WAVE file"},
        {{"play", "a.wav", "--out", "sub/.wav"},
         "--out 'sub/.wav' does not end in .wav: the render is a WAVE file"},
        {{"play", "a.wav", "--out", "x.wav", "--timeline", "x.png"},
         "--timeline 'x.png' does not end in .svg: the timeline is an SVG picture"},
        {{"play", "a.wav", "--device", "none", "--timeline", "run.svg.txt"},
         "--timeline 'run.svg.txt' does not end in .svg: the timeline is an SVG picture"},
        {{"convert", "a.wav", "x.flac"},
         "OUT 'x.flac' does not end in .wav: convert writes only WAVE files"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(c.args, folder_.path());
        EXPECT_EQ(result.status, 2) << Joined(c.args);
        EXPECT_EQ(result.err, "orvane: " + c.says + "\n") << Joined(c.args);
        EXPECT_EQ(Names(folder_.path()), std::vector<std::string>{"a.wav"}) << Joined(c.args);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"play", "a.wav", "--out", "X.WAV", "--timeline", "R.Svg"},
          std::vector<std::string>{"convert", "a.wav", "C.Wav"}}) {
        EXPECT_EQ(RunOrvane(args, folder_.path()).status, 0) << Joined(args);
    }
}

// The timeline is written as every output is: a link at its name is replaced, never written
// through; a target it cannot be renamed onto is refused before anything plays (no render
// appears), and a pipe is never opened.
TEST_F(Written, TheTimelineReplacesLinksAndRefusesWhatItCannotReplace) {
    WriteText(folder_ / "kept.txt", "kept");
    fs::create_directory(folder_.path() / "folder.svg");
    ASSERT_EQ(mkfifo((folder_ / "pipe.svg").c_str(), 0600), 0);
    // Read end held open, so that a program writing into the pipe would not block.
    const int reader = open((folder_ / "pipe.svg").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink("kept.txt", folder_.path() / "linked.svg");
    fs::create_symlink("elsewhere.svg", folder_.path() / "dangling.svg");
    const std::string notRegular =
        "not a regular file (the output is written beside it and renamed onto it)";
    const struct {
        std::string timeline;
        std::string refusal;  // empty: drawn
    } cases[] = {
        {"linked.svg", ""},
        {"dangling.svg", ""},
        {"pipe.svg", notRegular},
        {"folder.svg", "is a folder"},
        {"no/such/run.svg", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(
            {"play", "a.wav", "--out", "out.wav", "--timeline", c.timeline}, folder_.path());
        if (c.refusal.empty()) {
            EXPECT_EQ(result.status, 0) << c.timeline << ": " << result.err;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_.path() / c.timeline)))
                << c.timeline;
            EXPECT_TRUE(Text(folder_ / c.timeline).starts_with("<svg")) << c.timeline;
        } else {
            EXPECT_EQ(result.status, 1) << c.timeline;
            EXPECT_EQ(result.err, "orvane: " + c.timeline + ": " + c.refusal + "\n");
            EXPECT_FALSE(fs::exists(folder_ / "out.wav")) << c.timeline << ": played";
        }
        fs::remove(folder_ / "out.wav");
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the pipe";
    close(reader);
    EXPECT_EQ(Text(folder_ / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(folder_ / "elsewhere.svg"));
    EXPECT_EQ(Temporaries(folder_.path()), std::vector<std::string>{});
}

// The outputs are opened before any sound is read or converted, so that a target that cannot
// be written is refused at once, not after a long conversion: here the sound is missing too,
// and the refusal names the output.
TEST_F(Written, AnOutputThatCannotBeWrittenIsRefusedBeforeTheSoundsAreRead) {
    const std::vector<std::string> cases[] = {
        {"play", "missing.flac", "--out", "no/such/out.wav"},
        {"play", "missing.flac", "--out", "out.wav", "--timeline", "no/such/run.svg"},
    };
    for (const auto& args : cases) {
        const CliResult result = RunOrvane(args, folder_.path());
        EXPECT_EQ(result.status, 1) << Joined(args);
        EXPECT_TRUE(result.err.starts_with("orvane: no/such/")) << result.err;
        EXPECT_EQ(result.err.find("missing.flac"), std::string::npos) << result.err;
    }
    EXPECT_EQ(Temporaries(folder_.path()), std::vector<std::string>{});
}

// A timeline that cannot be written whole (here: larger than the files the process may write,
// as on a full disk) leaves the file as it was and no temporary beside it.
TEST_F(Written, ATimelineThatCannotBeWrittenWholeLeavesTheOldOne) {
    WriteText(folder_ / "run.svg", "old");
    CliSetup setup;
    setup.fileSizeLimit = 1000;  // the picture is several times larger
    const CliResult result = RunOrvaneWith(
        {"play", "a.wav", "--device", "none", "--timeline", "run.svg"}, folder_.path(), setup);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "orvane: run.svg: " + std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(Text(folder_ / "run.svg"), "old");
    EXPECT_EQ(Temporaries(folder_.path()), std::vector<std::string>{});
}

// A WAVE file holds 4 GiB of samples, 389566 s: a render that could last longer is refused
// before anything plays, by the limit given or by the run's own length; one that ends sooner
// by itself is not.
TEST_F(Written, ARenderLongerThanAWaveFileHoldsIsRefusedBeforeItStarts) {
    WriteText(folder_ / "late.cue", "400000 a.wav\n");
    const std::string holds = "a render into a WAVE file holds at most ";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"a.wav", "--loop", "-1", "--max-seconds", "400000"},
         2,
         "--max-seconds 400000: " + holds + "389566 s (4 GiB of samples)"},
        {{"a.wav", "--loop", "-1", "--max-seconds", "389566.5"},
         2,
         "--max-seconds 389566.5: " + holds + "389566 s (4 GiB of samples)"},
        {{"a.wav", "--loop", "-1", "--max-seconds", "389566", "--tick", "1000"},
         2,
         "--max-seconds 389566: " + holds + "389565 s (4 GiB of samples)"},
        {{"--cues", "late.cue"},
         1,
         "big.wav: the run may last up to 400000 s, more than the 389566 s a WAVE file holds "
         "(4 GiB of samples); give --max-seconds 389566 or less"},
        {{"a.wav", "--max-seconds", "400000"}, 0, ""},
        {{"--cues", "late.cue", "--max-seconds", "1"}, 0, ""},
    };
    CliSetup setup;
    setup.fileSizeLimit = size_t{1}
                          << 20;  // a render that starts after all ends here, not at 4 GiB
    for (const auto& c : cases) {
        std::vector<std::string> args = {"play", "--out", "big.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = RunOrvaneWith(args, folder_.path(), setup);
        EXPECT_EQ(result.status, c.status) << Joined(args) << ": " << result.err;
        if (c.status != 0) {
            EXPECT_EQ(result.err, "orvane: " + c.says + "\n") << Joined(args);
        }
        EXPECT_EQ(fs::exists(folder_ / "big.wav"), c.status == 0) << Joined(args);
        fs::remove(folder_ / "big.wav");
    }
    EXPECT_EQ(Temporaries(folder_.path()), std::vector<std::string>{});
}

// A signal that ends orvane while it writes removes the temporary file first and ends it as the
// signal would have (the shell's status 128 + N): during a conversion, and during a render with
// its timeline (also when standard output is a pipe whose reader has gone: at the first
// --verbose line). The signal comes once the temporary file exists.
TEST_F(Written, ASignalThatEndsOrvaneLeavesNoTemporaryFile) {
    WriteConstantFlac(folder_ / "long.flac", 44,
                      1'000'000);  // converts into 250 MB, a second or so
    const std::vector<std::string> render = {"play",          "a.wav",  "--loop", "-1",
                                             "--max-seconds", "300000", "--out",  "big.wav",
                                             "--timeline",    "run.svg"};
    const struct {
        std::vector<std::string> args;
        int signal;
        bool closedOutput;  // the signal is SIGPIPE, from the pipe
    } cases[] = {
        {{"convert", "long.flac", "big.wav"}, SIGINT, false},
        {{"convert", "long.flac", "big.wav"}, SIGTERM, false},
        {{"convert", "long.flac", "big.wav"}, SIGHUP, false},
        {render, SIGTERM, false},
        {render, SIGHUP, false},
        {{"play", "a.wav", "--out", "big.wav", "--verbose"}, SIGPIPE, true},
    };
    for (const auto& c : cases) {
        const std::string what = Joined(c.args) + " (" + strsignal(c.signal) + ")";
        CliSetup setup;
        setup.closedOutput = c.closedOutput;
        setup.fileSizeLimit = size_t{256} << 20;  // a run the signal misses ends here
        const pid_t pid = StartOrvaneWith(c.args, folder_.path(), setup);
        ASSERT_GT(pid, 0);
        if (!c.closedOutput) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (Temporaries(folder_.path()).empty() &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_FALSE(Temporaries(folder_.path()).empty()) << what << ": nothing written";
            kill(pid, c.signal);
        }
        const CliResult result = WaitOrvane(pid, folder_.path());
        EXPECT_EQ(result.signal, c.signal)
            << what << ": exit status " << result.status << ", " << result.err;
        EXPECT_EQ(Temporaries(folder_.path()), std::vector<std::string>{}) << what;
        EXPECT_FALSE(fs::exists(folder_ / "big.wav")) << what;
        EXPECT_FALSE(fs::exists(folder_ / "run.svg")) << what;
        for (const std::string& name : Temporaries(folder_.path())) {
            fs::remove(folder_.path() / name);
        }
    }
}

// What a run holds of its sounds in memory is bounded together (--max-memory, default 512 MiB),
// refused in one line before anything is converted or played; with --max-seconds a converted
// sound holds only what the run can play of it. The fixture: FLAC files of a few KB that
// claim 100000 s at 44 Hz, 1051 MiB each once converted.
TEST_F(Written, WhatARunHoldsInMemoryIsBoundedBeforeAnythingPlays) {
    WriteConstantFlac(folder_ / "big.flac", 44, 4'400'000);
    fs::copy_file(folder_ / "big.flac", folder_ / "other.flac");
    WriteText(folder_ / "two.cue", "0 big.flac\n0 other.flac pair=1\n");
    std::string error;
    ASSERT_TRUE(
        WriteDeviceWave(folder_ / "block.wav", std::vector<uint8_t>(size_t{3} << 20, 200), error));
    const std::string more =
        " MiB in memory together (converted, or from=memory), more than "
        "--max-memory ";
    const std::string advice =
        " MiB; give a larger --max-memory, or --max-seconds to hold only what plays";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // the whole of standard error, when not empty
        std::string out;  // in standard output
    } cases[] = {
        {{"big.flac"}, 1, "the sounds take 1052" + more + "512" + advice, ""},
        // The same file twice is converted once.
        {{"big.flac", "big.flac", "--mix"}, 1, "the sounds take 1052" + more + "512" + advice, ""},
        {{"--cues", "two.cue", "--max-memory", "2000"},
         1,
         "the sounds take 2103" + more + "2000" + advice,
         ""},
        {{"--cues", "two.cue", "--max-seconds", "10", "--verbose"},
         0,
         "",
         "0.000 converted other.flac (FLAC, 1 channel, 44 Hz) into memory, its first 10.3 s\n"},
        {{"block.wav", "--max-memory", "2"}, 0, "", ""},  // from=file: the service reads it
        {{"--cues", "-", "--max-memory", "2"}, 1, "the sounds take 4" + more + "2" + advice, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"play", "--out", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliSetup setup;
        setup.input = "0 block.wav from=memory\n";
        const CliResult result = RunOrvaneWith(args, folder_.path(), setup);
        EXPECT_EQ(result.status, c.status) << Joined(args) << ": " << result.err;
        if (c.status != 0) {
            EXPECT_EQ(result.err, "orvane: " + c.err + "\n") << Joined(args);
        }
        EXPECT_NE(result.out.find(c.out), std::string::npos) << Joined(args) << ": " << result.out;
        // Nothing converted in full: a sound converted whole would take a GiB.
        EXPECT_LT(result.peakKib, 256 << 10) << Joined(args);
        EXPECT_EQ(fs::exists(folder_ / "out.wav"), c.status == 0) << Joined(args);
        fs::remove(folder_ / "out.wav");
    }
    for (const char* value : {"0", "1048577", "lots"}) {
        const CliResult result = RunOrvane(
            {"play", "big.flac", "--out", "out.wav", "--max-memory", value}, folder_.path());
        EXPECT_EQ(result.status, 2) << value;
        EXPECT_EQ(result.err, "orvane: --max-memory " + std::string(value) +
                                  ": must be a whole number from 1 to 1048576\n");
    }
}

// A converted sound cut to what the run can play renders as the whole sound does: the same
// file as the sound converted beforehand and played by name (never cut), and no end heard.
TEST_F(Written, ASoundCutToTheLimitRendersAsTheWholeSound) {
    WriteStereo(folder_ / "song.wav", 0, 44100 * 20);
    ASSERT_EQ(RunOrvane({"convert", "song.wav", "device.wav"}, folder_.path()).status, 0);
    const std::vector<std::vector<std::string>> settings = {
        {"--max-seconds", "2"},
        {"--max-seconds", "2", "--buffers", "9", "--buffer-size", "8192"},
        {"--max-seconds", "3.5", "--tick", "1000", "--loop", "-1"},
    };
    for (const auto& extra : settings) {
        std::vector<std::string> cut = {"play", "song.wav", "--out", "cut.wav", "--verbose"};
        std::vector<std::string> whole = {"play", "device.wav", "--out", "whole.wav", "--verbose"};
        cut.insert(cut.end(), extra.begin(), extra.end());
        whole.insert(whole.end(), extra.begin(), extra.end());
        const CliResult fromCut = RunOrvane(cut, folder_.path());
        const CliResult fromWhole = RunOrvane(whole, folder_.path());
        ASSERT_EQ(fromCut.status, 0) << Joined(cut) << ": " << fromCut.err;
        ASSERT_EQ(fromWhole.status, 0) << Joined(whole) << ": " << fromWhole.err;
        const std::string converted =
            "0.000 converted song.wav (WAV, 2 channels, 44100 Hz) "
            "into memory, its first ";
        ASSERT_TRUE(fromCut.out.starts_with(converted)) << fromCut.out;
        EXPECT_EQ(fromCut.out.substr(fromCut.out.find('\n') + 1), fromWhole.out) << Joined(cut);
        EXPECT_EQ(fromWhole.out.find(" done "), std::string::npos) << fromWhole.out;
        EXPECT_EQ(ReadSamples(folder_ / "cut.wav"), ReadSamples(folder_ / "whole.wav"))
            << Joined(cut);
    }
}

}  // namespace
}  // namespace orvane::test
