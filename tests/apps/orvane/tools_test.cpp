// orvane convert, tone and info, and the command line's exit statuses, run as a user runs them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "cli_runner.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;

// Checks orvane from outside: a test prepares input in its own TempFolder, starts the program
// through RunOrvane or RunOrvaneWith, then compares exit status, both output streams and the files
// left behind. Status 0 is success, 1 a failure while a command works, and 2 a mistake on the
// command line. Riff and Fmt assemble WAVE images byte by byte, so that the info cases can be
// malformed in chosen ways, while NamesWord serves the comparison of help text with the shell
// completion. The tests share no state beyond constants and helpers, so they can run in any order.
constexpr int kDeviceRate = 11025;

TEST(Convert, MixesDownResamplesAndKeepsSilenceAt127) {
    TempFolder folder;
    WriteStereo(folder / "cd.wav", 22050, 22050);
    const CliResult result = RunOrvane({"convert", "cd.wav", "out.wav"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> samples = ReadSamples(folder / "out.wav");
    // One second of input gives 11025 samples at the device's rate; the margin of 2 lets the
    // resampler round the length at its edges. It is an assertion because the loop and the
    // iterators below rely on that length.
    ASSERT_NEAR(static_cast<double>(samples.size()), kDeviceRate, 2);
    // The silent half stays exactly 127 up to where the filter reaches the tone.
    for (int n = 0; n < kDeviceRate / 2 - 200; ++n) {
        ASSERT_EQ(samples[static_cast<size_t>(n)], 127) << n;
    }
    // The tone: 127 + round(128 x) with x up to 0.5.
    const auto [low, high] =
        std::minmax_element(samples.begin() + kDeviceRate / 2 + 200, samples.end() - 200);
    // Half of full scale is 0.5 * 128 = 64, so the peaks lie near 191 and 63. The search skips 200
    // samples at both ends of the tone, where the filter mixes it with what lies outside, and the
    // margin of 2 allows for ripple.
    EXPECT_NEAR(*high, 127 + 64, 2);
    EXPECT_NEAR(*low, 127 - 64, 2);

    // Feeding convert's own output to info ties the two commands together: what one writes, the
    // other must accept as playable.
    const CliResult info = RunOrvane({"info", "out.wav"}, folder.path());
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("PCM, 1 channel, 11025 Hz, 8 bits"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("plays: yes"), std::string::npos) << info.out;
}

// At the device's rate nothing is resampled, so each float sample shows the quantisation.
TEST(Convert, EachSampleBecomes127PlusRound128xClampedAndNaNIsSilence) {
    // The two halfway cases pin the rounding to away from zero: 1/256 * 128 = 0.5 becomes 1,
    // giving 128, and -3/256 * 128 = -1.5 becomes -2, giving 125. Rounding half to even would give
    // 127 for the first, and rounding half up would give 126 for the second. At -1.0 the sum is
    // 127 - 128 = -1, so even an input within range needs the clamp to 0.
    const struct {
        float x;
        uint8_t sample;
    } cases[] = {
        {0.0f, 127},
        {-1.0f, 0},
        {1.0f, 255},
        {0.5f, 191},
        {-0.5f, 63},
        {1 / 256.0f, 128},
        {0.99f, 254},
        {1.5f, 255},
        {-1.5f, 0},
        {-3 / 256.0f, 125},
        {std::numeric_limits<float>::quiet_NaN(), 127},
    };
    TempFolder folder;
    SF_INFO info{};
    info.samplerate = kDeviceRate;
    info.channels = 1;
    // A float file stores 1.5, -1.5 and NaN as they are, so the clamping and the NaN rule are
    // exercised in convert and not while this input is written.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((folder / "float.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    for (const auto& c : cases) {
        // One mono frame is written per case, so output sample i belongs to case i.
        sf_writef_float(file, &c.x, 1);
    }
    // Closing must come before the run: libsndfile completes the header and flushes the data here,
    // and the program opens the file from another process.
    sf_close(file);
    const CliResult result = RunOrvane({"convert", "float.wav", "out.wav"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> samples = ReadSamples(folder / "out.wav");
    // Equal lengths show that no sample was added or dropped at this rate, and they keep the index
    // into cases within bounds.
    ASSERT_EQ(samples.size(), std::size(cases));
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i], cases[i].sample) << "x = " << cases[i].x;
    }
}

TEST(Convert, RefusesWhatLibsndfileCannotReadWithTheReason) {
    TempFolder folder;
    WriteText(folder / "notes.txt", "not a sound at all\n");
    // One input exists but holds no sound, the other does not exist; both must fail in the same
    // way.
    for (const char* input : {"notes.txt", "missing.wav"}) {
        const CliResult result = RunOrvane({"convert", input, "out.wav"}, folder.path());
        EXPECT_EQ(result.status, 1) << input;
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test. The reason after the file name is left open, since its wording may differ.
        EXPECT_EQ(result.err.rfind(std::string("orvane: ") + input + ": ", 0), 0u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

TEST(Tone, WritesTheDeviceFormatAroundSilence) {
    TempFolder folder;
    const CliResult result =
        RunOrvane({"tone", "t.wav", "--hz", "1000", "--seconds", "0.25"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> samples = ReadSamples(folder / "t.wav");
    ASSERT_EQ(samples.size(), 2756u);  // 0.25 s, rounded
    EXPECT_EQ(samples[0], 127);
    // Exact equality is possible because 1000 Hz at 11025 Hz repeats only after 441 samples, so
    // the 2756 samples include one very close to each peak. Its value, just under 64, still rounds
    // to 64, giving 191 at the top and 63 at the bottom.
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 127 + 64);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 127 - 64);
}

// A RIFF image built from chunks (id, body), with pad bytes.
std::string Riff(const std::vector<std::pair<std::string, std::string>>& chunks,
                 const std::string& form = "WAVE") {
    // Each cast keeps the low eight bits, so the bytes come out lowest first, as RIFF wants them.
    // The braces build a string of exactly four characters, zero bytes included.
    const auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    std::string body = form;
    for (const auto& [id, data] : chunks) {
        // The size field holds the length without the pad byte: a body of 3 bytes is recorded as 3
        // but takes 4 in the file. The id must have exactly four characters, as nothing here pads
        // or cuts it.
        body += id + le32(static_cast<uint32_t>(data.size())) + data;
        if (data.size() % 2 != 0) {
            body += '\0';
        }
    }
    // The outer size counts the form, the chunk headers, the bodies and the pad bytes, but not the
    // first eight bytes. A 16-byte format chunk and 4 bytes of data give 4 + 24 + 12 = 40, so the
    // file is 48 bytes long.
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // Starts as 16 zero bytes, the size of a plain PCM format body, and put then fills the fields
    // at their fixed offsets.
    std::string f(16, '\0');
    // Writes the lowest given number of bytes of v, low byte first. It does not check the offset,
    // so a field must end within the 16 bytes.
    const auto put = [&f](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            f[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        }
    };
    put(0, tag, 2);
    put(2, channels, 2);
    put(4, rate, 4);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    // Multiplying before dividing by 8 keeps the result exact, and the product must stay below
    // 2^32.
    put(8, rate * channels * bits / 8, 4);
    put(12, static_cast<uint32_t>(channels * bits / 8), 2);
    put(14, bits, 2);
    return f;
}

TEST(Info, ShowsChunksFormatAndWhetherTheServicePlaysIt) {
    TempFolder folder;
    const std::string mono = Fmt(1, 1, 11025, 8);
    // Literals with zero bytes carry the s suffix, because a plain literal would end at its first
    // zero. Durations follow from the data: 4410 frames of 4 bytes at 44100 Hz last 0.100 s, while
    // 3 bytes at 11025 Hz show as 0.000. short.wav is 48 bytes cut to 46, so only 2 of its 4 data
    // bytes remain, yet it still counts as playable.
    const struct {
        const char* name;
        std::string image;
        int status;
        std::vector<std::string> says;  // on standard output, or on error for status 1
    } cases[] = {
        {"good.wav",
         Riff({{"fmt ", mono}, {"LIST", "INFOISFT\4\0\0\0abc\0"s}, {"data", "\x80\x90\x7f"}}),
         0,
         {"'fmt ' 16 bytes", "'LIST'", "'ISFT'", "'data' 3 bytes", "duration: 0.000 s",
          "plays: yes"}},
        {"stereo.wav",
         Riff({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", std::string(4410 * 4, '\0')}}),
         0,
         {"PCM, 2 channels, 44100 Hz, 16 bits", "duration: 0.100 s", "plays: no",
          "fix: orvane convert 'stereo.wav' 'stereo-11k.wav'"}},
        {"long-fmt.wav",
         Riff({{"fmt ", mono + "\0\0"s}, {"data", "ab"}}),
         0,
         {"'fmt ' 18 bytes", "plays: yes",
          "from=memory or from=handle: no: the \"fmt \" chunk is 18"}},
        {"float.wav",
         Riff({{"fmt ", Fmt(3, 1, 11025, 32)}, {"data", "abcd"}}),
         0,
         {"plays: no: format tag 3 is not PCM"}},
        {"nodata.wav", Riff({{"fmt ", mono}}), 0, {"plays: no: no \"data\" chunk"}},
        {"short.wav",
         Riff({{"fmt ", mono}, {"data", "abcd"}}).substr(0, 46),
         0,
         {"(the file ends after 2)", "plays: yes"}},
        {"text.wav", "hello, this is text", 1, {"text.wav: not a RIFF file"}},
        {"avi.wav", Riff({}, "AVI "), 1, {"form 'AVI '"}},
        {"empty.wav", "", 1, {"not a RIFF file"}},
    };
    for (const auto& c : cases) {
        WriteText(folder / c.name, c.image);
        const CliResult result = RunOrvane({"info", c.name}, folder.path());
        EXPECT_EQ(result.status, c.status) << c.name << result.err;
        for (const std::string& text : c.says) {
            const std::string& where = c.status == 0 ? result.out : result.err;
            EXPECT_NE(where.find(text), std::string::npos) << c.name << ": " << where;
        }
    }
    const CliResult missing = RunOrvane({"info", "missing.wav"}, folder.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.wav: No such file"), std::string::npos);
}

TEST(CommandLine, HelpForEverySubcommandAndUsageErrorsExitTwo) {
    TempFolder folder;
    for (const char* sub : {"play", "convert", "tone", "info", "names"}) {
        const CliResult result = RunOrvane({sub, "--help"}, folder.path());
        EXPECT_EQ(result.status, 0) << sub;
        EXPECT_NE(result.out.find("Usage"), std::string::npos) << sub;
    }
    // play takes any sound convert reads, not only WAVE files.
    const CliResult play = RunOrvane({"play", "--help"}, folder.path());
    EXPECT_NE(play.out.find("any file convert reads"), std::string::npos) << play.out;
    EXPECT_EQ(play.out.find("WAVE files to play"), std::string::npos) << play.out;
    // The empty list stands for a run without arguments, which is why the message below tests
    // args.empty() before it reads args[0].
    const std::vector<std::vector<std::string>> usage = {{},
                                                         {"dance"},
                                                         {"tone"},
                                                         {"tone", "t.wav", "--hz", "-5"},
                                                         {"info"},
                                                         {"convert", "in.wav"},
                                                         {"tone", "t.wav", "--loud"}};
    for (const auto& args : usage) {
        const CliResult result = RunOrvane(args, folder.path());
        EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_TRUE(result.err.starts_with("orvane: ")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
}

// Each mistake on the command line is one line on standard error and exit status 2; a value
// outside an option's range is such a mistake, whatever the option, and nothing is written.
TEST(CommandLine, EveryMistakeIsOneLineAndExitTwo) {
    // Close misspellings get a suggestion, while distant or very short words such as 'xyzzy' and
    // 't' get none. Values that look like options must be consumed first: -1 belongs to --loop and
    // --odd.cue to --cues, so the error names the later argument. An option written with = is
    // reported without its value. NaN has its own cases because it fails every comparison, and so
    // can slip past a check that only looks for values below or above the limits.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"tnoe"}, "unknown command 'tnoe'; did you mean 'tone'?"},
        {{"inf"}, "unknown command 'inf'; did you mean 'info'?"},
        {{"convret", "a.wav", "b.wav"}, "unknown command 'convret'; did you mean 'convert'?"},
        {{"xyzzy"}, "unknown command 'xyzzy'"},
        {{"help"}, "unknown command 'help'; did you mean '--help'?"},
        {{"t"}, "unknown command 't'"},
        {{"--bogus"}, "unknown option '--bogus' (orvane --help lists the commands)"},
        {{"tone", "t.wav", "--loud"},
         "unknown option '--loud' (orvane tone --help lists the options)"},
        {{"play", "t.wav", "--vebose"}, "unknown option '--vebose'; did you mean '--verbose'?"},
        {{"play", "--loop", "-1", "--mix", "--timline=x.svg", "t.wav"},
         "unknown option '--timline'; did you mean '--timeline'?"},
        {{"play", "--cues", "--odd.cue", "t.wav", "-x"},
         "unknown option '-x' (orvane play --help lists the options)"},
        {{"convert", "--gian", "3", "a.wav", "b.wav"},
         "unknown option '--gian'; did you mean '--gain'?"},
        {{"--verison"}, "unknown option '--verison'; did you mean '--version'?"},
        {{"--version", "extra"}, "--version takes nothing after it: 'extra'"},
        {{"tone", "t.wav", "--seconds", "nan"},
         "--seconds nan: must be a finite number from 0.001 to 3600"},
        {{"tone", "t.wav", "--seconds", "inf"},
         "--seconds inf: must be a finite number from 0.001 to 3600"},
        {{"tone", "t.wav", "--seconds", "-inf"},
         "--seconds -inf: must be a finite number from 0.001 to 3600"},
        {{"tone", "t.wav", "--seconds", "0"},
         "--seconds 0: must be a finite number from 0.001 to 3600"},
        {{"tone", "t.wav", "--seconds", "3600.5"},
         "--seconds 3600.5: must be a finite number from 0.001 to 3600"},
        {{"tone", "t.wav", "--seconds", "1s"},
         "--seconds 1s: must be a finite number from 0.001 to 3600"},
        {{"tone", "t.wav", "--hz", "nan"}, "--hz nan: must be a finite number from 1 to 5512.5"},
        {{"tone", "t.wav", "--hz", "5513"}, "--hz 5513: must be a finite number from 1 to 5512.5"},
        {{"tone", "t.wav", "--hz", "0.5"}, "--hz 0.5: must be a finite number from 1 to 5512.5"},
        {{"plya", "a.wav"}, "unknown command 'plya'; did you mean 'play'?"},
        {{"nmaes"}, "unknown command 'nmaes'; did you mean 'names'?"},
        {{"play", "t.wav", "--buffers", "0"}, "--buffers 0: must be a whole number from 1 to 9"},
        {{"play", "t.wav", "--buffers", "10"}, "--buffers 10: must be a whole number from 1 to 9"},
        {{"play", "t.wav", "--buffer-size", "511"},
         "--buffer-size 511: must be a whole number from 512 to 8192"},
        {{"play", "t.wav", "--buffer-size", "2048.5"},
         "--buffer-size 2048.5: must be a whole number from 512 to 8192"},
        {{"play", "t.wav", "--tick", "0"}, "--tick 0: must be a whole number from 1 to 1000"},
        {{"play", "t.wav", "--tick", "1001"}, "--tick 1001: must be a whole number from 1 to 1000"},
        {{"play", "t.wav", "--max-seconds", "0"},
         "--max-seconds 0: must be a finite number above 0, up to 4294967"},
        {{"play", "t.wav", "--max-seconds", "nan"},
         "--max-seconds nan: must be a finite number above 0, up to 4294967"},
        {{"play", "t.wav", "--max-seconds", "-1"},
         "--max-seconds -1: must be a finite number above 0, up to 4294967"},
        {{"play", "t.wav", "--max-seconds", "1e300"},
         "--max-seconds 1e300: must be a finite number above 0, up to 4294967"},
        {{"play", "t.wav", "--loop", "-2"}, "--loop -2: must be a whole number from -1 to 32767"},
        {{"play", "t.wav", "--loop", "32768"},
         "--loop 32768: must be a whole number from -1 to 32767"},
        {{"play", "t.wav", "--loop", "nan"}, "--loop nan: must be a whole number from -1 to 32767"},
        {{"play", "t.wav", "--pair", "2"}, "--pair 2: must be a whole number from 0 to 1"},
        {{"play", "t.wav", "--pair", "0x1"}, "--pair 0x1: must be a whole number from 0 to 1"},
        {{"play", "t.wav", "--priority", "256"},
         "--priority 256: must be a whole number from 0 to 255"},
        {{"play", "t.wav", "--priority", "-1"},
         "--priority -1: must be a whole number from 0 to 255"},
        {{"play", "t.wav", "--out", "r.wav", "--device", "sdl"},
         "--out renders with the file device, not --device sdl"},
    };
    TempFolder folder;
    // The play cases need a real, playable t.wav, so that the option is the only thing wrong with
    // them. Without it, a missing file could be what stops the run.
    ASSERT_EQ(RunOrvane({"tone", "t.wav", "--seconds", "0.01"}, folder.path()).status, 0);
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(c.args, folder.path());
        std::string command;
        for (const std::string& arg : c.args) {
            command += " " + arg;
        }
        EXPECT_EQ(result.status, 2) << command;
        // The whole of standard error is compared, so an extra line, a usage dump or changed
        // wording fails the case.
        EXPECT_EQ(result.err, "orvane: " + c.says + "\n") << command;
        EXPECT_EQ(result.out, "") << command;
        EXPECT_FALSE(std::filesystem::exists(folder / "r.wav")) << command;
    }
}

// Whatever goes wrong inside a command, the host says so in one line and exits 1.
TEST(CommandLine, FailuresInsideACommandAreOneLineAndExitOne) {
    TempFolder folder;
    // On Linux this file opens, but reading it from the start fails because nothing is mapped at
    // address 0. That reaches the error path for reading, which a missing file would not.
    const CliResult unreadable = RunOrvane({"info", "/proc/self/mem"}, folder.path());
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_TRUE(unreadable.err.starts_with("orvane: ")) << unreadable.err;
    EXPECT_EQ(std::count(unreadable.err.begin(), unreadable.err.end(), '\n'), 1) << unreadable.err;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer reserves more address space than any limit
    // An hour of tone needs 40 MB more than the process has.
    CliSetup setup;
    // The limit is 30 MiB, or 31457280 bytes, while an hour at 11025 one-byte samples per second
    // takes 39690000. It must stay large enough for the program to start and parse its arguments,
    // and 3600 must stay within the range of --seconds, or another error would come first.
    setup.addressSpaceLimit = size_t{30} << 20;
    const CliResult starved =
        RunOrvaneWith({"tone", "t.wav", "--seconds", "3600"}, folder.path(), setup);
    EXPECT_EQ(starved.status, 1);
    EXPECT_EQ(starved.err, "orvane: out of memory\n");
#endif
}

// Whether text holds word on its own, not as the start of a longer option name.
bool NamesWord(const std::string& text, const std::string& word) {
    // Goes on to the next match when one turns out to be part of a longer name: looking for
    // --buffer in "--buffers --buffer" passes over the first and accepts the second. Only the
    // character after the match is examined, and the end of the text counts as a boundary.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if (end == text.size() || (text[end] != '-' && std::isalnum(text[end]) == 0)) {
            return true;
        }
    }
    return false;
}

// The manual page and the bash completion know every command and option the program has.
TEST(CommandLine, ManualPageAndCompletionNameEveryOption) {
    TempFolder folder;
    const auto text = [](const std::string& path) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    // The source folder is a string literal joined at compile time, so these are the files of the
    // source tree and not copies in the temporary folder.
    const std::string page = text(ORVANE_SOURCE_DIR "/docs/orvane.1");
    const std::string completion = text(ORVANE_SOURCE_DIR "/apps/orvane/completion/orvane.bash");
    // The manual page writes each hyphen of an option as \-.
    const auto roff = [](const std::string& option) {
        std::string escaped;
        // For example, --max-seconds becomes \-\-max\-seconds.
        for (char c : option) {
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        return escaped;
    };
    std::vector<std::string> commands = {"convert", "tone", "info"};
    commands.insert(commands.end(), {"play", "names"});
    for (const std::string& command : commands) {
        EXPECT_NE(page.find(".B orvane " + command), std::string::npos) << command;
        EXPECT_NE(completion.find(command), std::string::npos) << command;
        const CliResult help = RunOrvane({command, "--help"}, folder.path());
        ASSERT_EQ(help.status, 0) << command;
        size_t at = 0;
        // Two spaces before the dashes mark an option in the help text, and its name runs to the
        // next space or line end. Taking the names from the help means that a new option fails
        // here until both documents mention it. If the text ends right after a name, end is npos
        // and the next search finds nothing, so the loop stops.
        while ((at = help.out.find("  --", at)) != std::string::npos) {
            const size_t end = help.out.find_first_of(" \n", at + 2);
            const std::string option = help.out.substr(at + 2, end - at - 2);
            at = end;
            if (option == "--help") {
                continue;
            }
            // An option with a value is set with .BI and followed by a space; one without a value
            // is set with .B and ends its line. The closing space or line end keeps a longer
            // option name from matching.
            EXPECT_TRUE(page.find(".BI " + roff(option) + " ") != std::string::npos ||
                        page.find(".B " + roff(option) + "\n") != std::string::npos)
                << command << " " << option << " is not in orvane.1";
            EXPECT_TRUE(NamesWord(completion, option))
                << command << " " << option << " is not in orvane.bash";
        }
    }
}

// --cues - reads the cues from standard input; relative paths are taken from the current folder.
TEST(CommandLine, CuesFromStandardInput) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "sounds");
    ASSERT_EQ(RunOrvane({"tone", "sounds/a.wav", "--seconds", "0.2"}, folder.path()).status, 0);
    // The second sound starts at 0.5 s, well after the first has ended at 0.2 s. The bare a.wav
    // must fail because the file lies in sounds, not in the current folder. The last input is 16
    // MiB of '#' plus a newline, one byte over the limit.
    const struct {
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        {"0 sounds/a.wav\n0.5 sounds/a.wav alias=again\n", 0, ""},
        {"0 sounds/a.wav pair=2\n", 1, "orvane: <stdin>:1: "},
        {"0 a.wav\n", 1, "orvane: <stdin>:1: a.wav: "},
        {std::string(size_t{16} << 20, '#') + "\n", 1,
         "orvane: <stdin>: longer than 16 MiB, more than a cue file holds\n"},
    };
    for (const auto& c : cases) {
        // Removes the result of an earlier case, so that a successful run has to write its own;
        // removing a file that is not there is no error.
        std::filesystem::remove(folder / "r.wav");
        CliSetup setup;
        setup.input = c.input;
        const CliResult result =
            RunOrvaneWith({"play", "--cues", "-", "--out", "r.wav"}, folder.path(), setup);
        // Cut to 40 characters so that a failure in the 16 MiB case does not print all of its
        // input.
        const std::string shown = c.input.substr(0, 40);
        EXPECT_EQ(result.status, c.status) << shown << result.err;
        EXPECT_TRUE(result.err.starts_with(c.err)) << shown << result.err;
        if (c.status == 0) {
            // Both sounds played: the second starts at 0.5 s.
            const std::vector<uint8_t> samples = ReadSamples(folder / "r.wav");
            // Both sounds together reach 0.7 s, or 7717 samples. The assertion also protects the
            // range below, which ends at sample 6063 + 1102 = 7165.
            ASSERT_GT(samples.size(), size_t{kDeviceRate * 7 / 10});
            const auto second = samples.begin() + kDeviceRate * 55 / 100;
            // The window from 0.55 s to 0.65 s lies inside the second sound. Silence would make
            // all 1102 samples 127; a tone may pass through 127 now and then, so the test asks
            // only that not all of them are.
            EXPECT_NE(std::count(second, second + kDeviceRate / 10, 127), kDeviceRate / 10);
        } else {
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

}  // namespace
}  // namespace orvane::test
