// orvane play with "-" for a file, as a user's pipeline runs it: the render on standard output
// read by sox from a pipe, a sound read from standard input, and the refusals around them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_runner.h"
#include "files/device_wave_writer.h"

namespace orvane::test {
namespace {

// Runs the shell command line in folder with $ORVANE naming the program; its exit status.
int Shell(const std::string& command, const TempFolder& folder) {
    const std::string line = "cd '" + folder.path().string() +
                             "' && ORVANE='" ORVANE_PROGRAM "' && export ORVANE && " + command;
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveSox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

void WriteSound(const std::string& path, size_t count) {
    std::vector<uint8_t> samples(count);
    for (size_t n = 0; n < count; ++n) {
        samples[n] = static_cast<uint8_t>(40 + n * 7 % 170);
    }
    std::string error;
    ASSERT_TRUE(WriteDeviceWave(path, samples, error)) << error;
}

// What sox reads from the pipe is what the same render writes into a file, sample for sample,
// with a sound from a file, from standard input, and converted from standard input.
TEST(Streams, ARenderOnStandardOutputIsWhatSoxReadsFromThePipe) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed (scripts/setup installs it)";
    }
    TempFolder folder;
    WriteSound(folder / "a.wav", 3000);
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 tone.flac synth 0.3 sine 300 vol 0.5", folder), 0);
    const struct {
        std::string render;  // the play command line, with OUT for the output
        std::string input;   // what is piped into it, if anything
    } cases[] = {
        {"play a.wav a.wav --mix --out OUT", ""},
        {"play a.wav - --out OUT", "a.wav"},
        {"play - --out OUT --verbose", "tone.flac"},
    };
    for (const auto& c : cases) {
        const auto with = [&c](const std::string& out) {
            std::string line = c.render;
            line.replace(line.find("OUT"), 3, out);
            return (c.input.empty() ? "" : "cat " + c.input + " | ") + "\"$ORVANE\" " + line;
        };
        ASSERT_EQ(Shell(with("file.wav") + " >/dev/null 2>&1", folder), 0) << c.render;
        ASSERT_EQ(Shell(with("-") + " 2>err.txt | sox -t wav - -t wav piped.wav 2>sox.txt", folder),
                  0)
            << c.render;
        EXPECT_EQ(ReadBytes(folder / "sox.txt"), std::vector<uint8_t>{}) << "sox warned";
        const std::vector<uint8_t> file = ReadSamples(folder / "file.wav");
        ASSERT_GT(file.size(), 3000u) << c.render;
        EXPECT_EQ(ReadSamples(folder / "piped.wav"), file) << c.render;
        // The event lines keep out of the sound: they go to standard error.
        const std::vector<uint8_t> err = ReadBytes(folder / "err.txt");
        const std::string said(err.begin(), err.end());
        if (c.render.find("--verbose") != std::string::npos) {
            EXPECT_NE(said.find(" done -\n"), std::string::npos) << said;
        }
    }
}

// "-" reads standard input once; a terminal on either side is refused, as are two readers of
// standard input and a reader that goes away.
TEST(Streams, StandardStreamsAreRefusedWhereTheyCannotServe) {
    TempFolder folder;
    WriteSound(folder / "a.wav", 3000);
    const struct {
        std::string command;
        int status;
        std::string says;
    } cases[] = {
        {"cat a.wav | \"$ORVANE\" play - - --out r.wav", 2,
         "orvane: - reads one sound from standard input; it was given 2 times\n"},
        {"\"$ORVANE\" play - --cues - --out r.wav </dev/null", 2,
         "orvane: - as a sound and --cues - would both read standard input; give one of them\n"},
        {"echo nonsense | \"$ORVANE\" play - --out r.wav", 1,
         "orvane: -: not a RIFF file, nor a sound file libsndfile reads"},
        {"{ \"$ORVANE\" play a.wav --loop 3000 --out - 2>err.txt; echo $? >status; } | true; "
         "exit $(cat status)",
         1, "orvane: standard output: could not be written: Broken pipe\n"},
        {"\"$ORVANE\" play a.wav --out x.mp3", 2, "orvane: --out 'x.mp3' does not end in .wav"},
    };
    for (const auto& c : cases) {
        const bool redirects = c.command.find("err.txt") != std::string::npos;
        EXPECT_EQ(Shell(c.command + (redirects ? "" : " 2>err.txt"), folder), c.status)
            << c.command;
        const std::vector<uint8_t> err = ReadBytes(folder / "err.txt");
        EXPECT_TRUE(std::string(err.begin(), err.end()).starts_with(c.says))
            << c.command << "\n"
            << std::string(err.begin(), err.end());
        EXPECT_FALSE(std::filesystem::exists(folder / "r.wav")) << c.command;
    }
    const std::vector<std::string> onTerminal[] = {{"play", "a.wav", "--out", "-"},
                                                   {"play", "-", "--out", "r.wav"}};
    for (const auto& args : onTerminal) {
        const std::string written = RunOnTerminal(args, folder.path());
        EXPECT_NE(written.find("is a terminal"), std::string::npos) << args[1] << ": " << written;
        EXPECT_EQ(written.find("RIFF"), std::string::npos) << args[1];
    }
}

}  // namespace
}  // namespace orvane::test
