// orvane spy as a user runs it: on the examples, on orvane play's render, on a host of the
// tests' own, and on programs that are missing or die.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/apps/orvane/cli_runner.h"

namespace orvane::test {
namespace {

// Substring search line by line, in the order of the text. The tests mostly look at how many lines
// come back: size() == 1 says that something was traced exactly once, and an empty result that it
// was not traced at all.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        if (line.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// A file that cannot be opened reads as an empty string, so a trace or picture that was not
// written fails the test's next expectation instead of throwing here.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether text is pattern, where "{n}" in the pattern stands for one or more digits and "{*}"
// for anything.
bool Matches(std::string_view text, std::string_view pattern) {
    // Tries each length from nothing up to the whole rest of the text, so "{*}" also matches where
    // there is nothing to skip. Each recursion drops the three characters of the token from the
    // pattern, which is why the search ends.
    if (pattern.starts_with("{*}")) {
        for (size_t skip = 0; skip <= text.size(); ++skip) {
            if (Matches(text.substr(skip), pattern.substr(3))) {
                return true;
            }
        }
        return false;
    }
    // Measures the run of digits first. The cast is needed because isdigit is undefined for a
    // negative char.
    if (pattern.starts_with("{n}")) {
        size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
            ++digits;
        }
        // Takes the longest run first and gives digits back until the rest fits: "{n}0" on "120"
        // fails with n = 3, where nothing is left for the "0", and matches with n = 2. Stopping
        // above 0 makes at least one digit compulsory.
        for (size_t n = digits; n > 0; --n) {
            if (Matches(text.substr(n), pattern.substr(3))) {
                return true;
            }
        }
        return false;
    }
    // The pattern has to cover the whole text, so both must run out together. A trailing "{*}" is
    // dealt with above, before an empty text can end the match here. This also guards the [0]
    // accesses below.
    if (pattern.empty() || text.empty()) {
        return pattern.empty() && text.empty();
    }
    return text[0] == pattern[0] && Matches(text.substr(1), pattern.substr(1));
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty one is found at every position
// and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The clock's readings are the one thing two runs of a host may differ in: "N ms" for each.
std::string WithoutTimes(const std::string& text) {
    // Turns "posted 200 ms ago" into "posted N ms ago". Digits with anything but " ms" behind them
    // are copied one by one, so ids and counts still take part in a comparison.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t digits = i;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
            ++digits;
        }
        // A run of digits that ends the text gives digits == text.size(), which compare accepts as
        // a position: it then compares an empty piece, which differs from " ms".
        if (digits > i && text.compare(digits, 3, " ms") == 0) {
            out += "N";
            // Skips the number but not the " ms", which the next rounds copy as ordinary
            // characters.
            i = digits;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
// Declared for its address alone, which SpyPreload uses to find the file the sanitizer's runtime
// was loaded from; nothing here calls it.
extern "C" void __asan_init();  // NOLINT: the sanitizer runtime's entry
#endif

// LD_PRELOAD as README tells a host to set it; in a sanitizer build the sanitizer's runtime
// comes first.
std::string SpyPreload() {
    std::string value = "LD_PRELOAD=";
#if defined(__SANITIZE_ADDRESS__)
    Dl_info info{};
    // dladdr returns 0 if no loaded object holds the address; the value then names the spy alone.
    // The colon separates entries of LD_PRELOAD, which the loader takes from left to right.
    if (dladdr(reinterpret_cast<void*>(&__asan_init), &info) != 0 && info.dli_fname != nullptr) {
        value += std::string(info.dli_fname) + ":";
    }
#endif
    return value + ORVANE_SPY_LIBRARY;
}

// Builds "spy OPTIONS -- PROGRAM ARGS". The "--" ends the spy's own options, so that an argument
// such as --out goes to the program. The run takes place in the test's folder, which is where
// relative names like cap.pcap end up.
CliResult Spy(const std::vector<std::string>& options, const std::string& program,
              const std::vector<std::string>& args, const TempFolder& folder) {
    std::vector<std::string> all = {"spy"};
    all.insert(all.end(), options.begin(), options.end());
    all.push_back("--");
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return RunOrvane(all, folder.path());
}

TEST(SpyHelloPorts, TraceShowsPortFieldAndDelayedPostAndOutputStaysTheSame) {
    TempFolder folder;
    // The run without the spy is the yardstick: the spied one has to print the same, apart from
    // the milliseconds it measured.
    const CliResult plain = RunProgram(ORVANE_HELLO_PORTS, {}, folder.path());
    const CliResult spied = Spy({}, ORVANE_HELLO_PORTS, {}, folder);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(spied.status, 0) << spied.err;
    EXPECT_EQ(WithoutTimes(spied.out), WithoutTimes(plain.out));

    const std::vector<std::string> lines = Lines(spied.err);
    // An ASSERT, because lines[0] and lines[1] are read below: with fewer lines the test has to
    // stop here.
    ASSERT_EQ(lines.size(), 2u) << spied.err;
    // The ids of strings are left open as {n}, while the text the spy finds for them is spelled
    // out. So the line fails if an id is shown without its name or with another one.
    EXPECT_TRUE(Matches(lines[0],
                        "#1 {n} ms sent \"HelloPort\" type 1 TEXT=short:{n} \"hello, ports\""
                        " PORTNAME=short:{n} \"HelloPort\" handlers=2 from=host"))
        << lines[0];
    // Both clock readings are open, but the delay is fixed at 200 ms because it is what the
    // program asked for, not something measured. The {*} lets other fields stand between TEXT and
    // handlers.
    EXPECT_TRUE(Matches(lines[1],
                        "#2 {n} ms delayed(at {n} ms, delay 200 ms) \"HelloPort\" type 2"
                        " TEXT=short:{n} \"posted 200 ms ago\" {*} handlers=2 from=host"))
        << lines[1];
}

// Everything the host says, the handlers' order included, is the same under the spy; the
// chain of sends and posts is read back from the trace.
TEST(SpyFixtureHost, SendsAndPostsInOrderWithWhoSentThem) {
    TempFolder folder;
    const CliResult plain = RunProgram(ORVANE_SPY_FIXTURE_HOST, {"chain"}, folder.path());
    const CliResult spied = Spy({}, ORVANE_SPY_FIXTURE_HOST, {"chain"}, folder);
    ASSERT_EQ(spied.status, 0) << spied.err;
    EXPECT_EQ(spied.out, plain.out);
    // Numbers follow the order of delivery, not the types: the post of type 4 made by SecondPort's
    // handler is #3, ahead of the host's own post of type 3, which is #4. The from part tells a
    // message sent inside a handler (#2, #3) from one the host sent itself (#1, #4, #5).
    const char* const expected[] = {
        "#1 {n} ms sent \"FirstPort\" type 1 COUNT=long:-7 PORTNAME=short:{n} \"FirstPort\""
        " handlers=2 from=host",
        "#2 {n} ms sent \"SecondPort\" type 2 PORTNAME=short:{n} \"SecondPort\" handlers=1"
        " from=\"FirstPort\"",
        "#3 {n} ms posted(at {n} ms) \"FirstPort\" type 4 PORTNAME=short:{n} \"FirstPort\""
        " handlers=2 from=\"SecondPort\"",
        "#4 {n} ms posted(at {n} ms) \"SecondPort\" type 3 PORTNAME=short:{n} \"SecondPort\""
        " handlers=1 from=host",
        "#5 {n} ms delayed(at {n} ms, delay 30 ms) \"SecondPort\" type 5 PORTNAME=short:{n}"
        " \"SecondPort\" handlers=1 from=host",
    };
    const std::vector<std::string> lines = Lines(spied.err);
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(lines.size(), std::size(expected)) << spied.err;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(Matches(lines[i], expected[i])) << lines[i];
    }
}

TEST(SpyFixtureHost, MalformedRecordIsShownAsSuchAndTheHostGoesOn) {
    TempFolder folder;
    const CliResult plain = RunProgram(ORVANE_SPY_FIXTURE_HOST, {"malformed"}, folder.path());
    const CliResult spied = Spy({"--json"}, ORVANE_SPY_FIXTURE_HOST, {"malformed"}, folder);
    ASSERT_EQ(spied.status, 0) << spied.err;
    EXPECT_EQ(spied.out, plain.out);
    // Picks out the delivery to FirstPort by its name in the JSON, so the check does not depend on
    // how many other lines the host causes.
    const std::vector<std::string> lines = LinesWith(spied.err, "\"port_name\":\"FirstPort\"");
    ASSERT_EQ(lines.size(), 1u) << spied.err;
    // The broken end_of_data of 600 is reported as it stands, while the field list stays empty:
    // nothing is read out of a record that failed the check.
    EXPECT_NE(lines[0].find("\"malformed\":true,\"end_of_data\":600,\"fields\":[]"),
              std::string::npos)
        << lines[0];
}

// ZMNAMEGETUNIQUE returns an id only; its text follows from the names registered before.
TEST(SpyFixtureHost, FreshNamesAreShownWithTheirText) {
    TempFolder folder;
    const CliResult spied = Spy({}, ORVANE_SPY_FIXTURE_HOST, {"unique"}, folder);
    ASSERT_EQ(spied.status, 0) << spied.err;
    const std::vector<std::string> lines = Lines(spied.err);
    ASSERT_EQ(lines.size(), 2u) << spied.err;
    // The step from "@0" to "@2" is the point: FreshNames gives it when "@1" is registered
    // already, so a spy that merely counted its calls would show "@1" in the second line and fail.
    EXPECT_TRUE(Matches(lines[0], "#1 {n} ms sent \"@0\" type 1 {*}")) << lines[0];
    EXPECT_TRUE(Matches(lines[1], "#2 {n} ms sent \"@2\" type 2 {*}")) << lines[1];
}

// The capture and the picture through the command: both written, and no lines unless --output
// asks for them.
TEST(SpyHelloPorts, CaptureAndPictureLeaveStandardErrorToTheProgram) {
    TempFolder folder;
    const CliResult spied =
        Spy({"--pcap", "cap.pcap", "--sequence", "seq.svg"}, ORVANE_HELLO_PORTS, {}, folder);
    ASSERT_EQ(spied.status, 0) << spied.err;
    // With --pcap or --sequence alone the text lines are off, so standard error has to be empty,
    // not just free of errors.
    EXPECT_EQ(spied.err, "");
    const std::vector<uint8_t> capture = ReadBytes(folder / "cap.pcap");
    // 24 bytes is the length of the header that opens a pcap file, so a shorter file is no capture
    // at all. The ASSERT also covers the two indexed reads below.
    ASSERT_GE(capture.size(), 24u);
    EXPECT_EQ(capture[0], 0xd4);  // the classic pcap magic, little-endian
    EXPECT_EQ(capture[3], 0xa1);
    // SVG is text, so the port's name can be searched for in the picture as it is.
    EXPECT_NE(ReadText(folder / "seq.svg").find("HelloPort"), std::string::npos);

    // Writes to the same cap.pcap a second time, now with --output: the lines come back beside the
    // capture, and there are two of them as in the trace of the plain run.
    const CliResult withLines =
        Spy({"--pcap", "cap.pcap", "--output", "trace.txt"}, ORVANE_HELLO_PORTS, {}, folder);
    ASSERT_EQ(withLines.status, 0) << withLines.err;
    EXPECT_EQ(Lines(ReadText(folder / "trace.txt")).size(), 2u);
    EXPECT_EQ(ReadBytes(folder / "cap.pcap").size(), capture.size());  // emptied, then written
}

// Records of random bytes: every one is listed, mostly as malformed, and the host's run is the
// same as without the spy.
TEST(SpyFixtureHost, RandomRecordsNeitherCrashNorStopTheHost) {
    TempFolder folder;
    const CliResult plain = RunProgram(ORVANE_SPY_FIXTURE_HOST, {"random"}, folder.path());
    // One run writes text lines and the other JSON, so both ways of formatting meet the random
    // records.
    for (const char* format : {"--ticks", "--json"}) {
        const CliResult spied = Spy({format}, ORVANE_SPY_FIXTURE_HOST, {"random"}, folder);
        ASSERT_EQ(spied.status, 0) << spied.err;
        EXPECT_EQ(spied.out, plain.out);
        EXPECT_EQ(Lines(spied.err).size(), 500u) << format;
        // Text lines say MALFORMED and JSON lines "malformed":true, so adding the two counts
        // serves both formats. The bound is below 500 because random bytes may happen to form a
        // valid record.
        EXPECT_GT(LinesWith(spied.err, "MALFORMED").size() +
                      LinesWith(spied.err, "\"malformed\":true").size(),
                  400u);
    }
}

// A host that preloads the library itself, as README says, gets the same trace into its file.
TEST(SpyFixtureHost, PreloadedByHandWritesToTheOutputFile) {
    TempFolder folder;
    // No orvane command is involved: the library is preloaded through the environment, and
    // variables take the place of the options --output and --port.
    const CliResult spied =
        RunProgram(ORVANE_SPY_FIXTURE_HOST, {"chain"}, folder.path(),
                   {SpyPreload(), "ORVANE_SPY_OUTPUT=trace.txt", "ORVANE_SPY_PORT=SecondPort"});
    ASSERT_EQ(spied.status, 0) << spied.err;
    EXPECT_EQ(spied.err, "");
    const std::string trace = ReadText(folder / "trace.txt");
    // Of the five deliveries of "chain", #2, #4 and #5 go to SecondPort, which makes three lines
    // once ORVANE_SPY_PORT has filtered out the two for FirstPort.
    EXPECT_EQ(Lines(trace).size(), 3u) << trace;
    EXPECT_EQ(LinesWith(trace, "\"SecondPort\" type").size(), 3u) << trace;
}

// The service's protocol from a plain C host: the wave it renders is the same byte for byte.
TEST(SpyPlaySound, SeesTheStartThePlayAndTheServicesDone) {
    TempFolder folder;
    // The two runs share a folder, so each needs a file name of its own; otherwise the second
    // would overwrite the wave it is compared with.
    const CliResult plain = RunProgram(ORVANE_PLAY_SOUND, {"--out", "plain.wav"}, folder.path());
    const CliResult spied = Spy({}, ORVANE_PLAY_SOUND, {"--out", "spied.wav"}, folder);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(spied.status, 0) << spied.err;
    EXPECT_EQ(ReadBytes(folder / "spied.wav"), ReadBytes(folder / "plain.wav"));
    // The program prints the name of its file, so "spied" is turned back into "plain" before the
    // outputs are compared.
    EXPECT_EQ(Replaced(spied.out, "spied", "plain"), plain.out);

    EXPECT_EQ(LinesWith(spied.err, " sent \"SoundPort\" SOUND_START ").size(), 1u) << spied.err;
    EXPECT_EQ(LinesWith(spied.err, "\"SoundPort\" SOUND_PLAY MEMORY=pointer:0x").size(), 1u)
        << spied.err;
    // Where the message came from and how it arrived are checked on one and the same line: posted
    // rather than sent, to the program's own port, with the sound's name as text, and from the
    // service's port.
    const std::vector<std::string> done = LinesWith(spied.err, " SOUND_DONE ");
    ASSERT_EQ(done.size(), 1u) << spied.err;
    EXPECT_NE(done[0].find("posted(at "), std::string::npos) << done[0];
    EXPECT_NE(done[0].find("\"PlaySoundPort\" SOUND_DONE NAME=short:"), std::string::npos);
    EXPECT_NE(done[0].find(" \"example\" "), std::string::npos) << done[0];
    EXPECT_NE(done[0].find("from=\"SoundPort\""), std::string::npos) << done[0];
    // Without --ticks the tick messages are left out and one closing line gives their count. That
    // line has no "SoundPort" in quotes before SOUND_TICK, so it does not disturb the first of
    // these two checks.
    EXPECT_TRUE(LinesWith(spied.err, "\"SoundPort\" SOUND_TICK").empty());
    EXPECT_EQ(LinesWith(spied.err, "SOUND_TICK deliveries counted, not listed").size(), 1u);
}

// orvane's own play, which loads the libraries with dlopen: every request and every end.
class SpyOrvanePlay : public ::testing::Test {
  protected:
    // Runs before each test, in a new folder each time. A failed ASSERT here keeps the test's body
    // from running, so a test does not go on without its tones.
    void SetUp() override {
        for (const auto& [name, hz] :
             {std::pair{"drone.wav", "220"}, std::pair{"bell.wav", "880"}}) {
            ASSERT_EQ(
                RunOrvane({"tone", name, "--hz", hz, "--seconds", "0.4"}, folder.path()).status, 0);
        }
        // Three cues on two files: drone.wav is played under the aliases "drone" and "again", so
        // those two plays can be told apart by alias but not by file.
        WriteText(folder / "demo.cue",
                  "0 drone.wav alias=drone priority=0\n"
                  "0.1 bell.wav pair=1 alias=bell loop=1\n"
                  "0.2 drone.wav alias=again\n");
    }
    // Puts the spy in front of "orvane play" with the demo cues. The output's name comes last
    // because it is the value of the --out that ends the fixed words.
    CliResult Play(const std::vector<std::string>& options, const std::string& out) {
        std::vector<std::string> args = {"spy"};
        args.insert(args.end(), options.begin(), options.end());
        for (const char* word : {"--", ORVANE_PROGRAM, "play", "--cues", "demo.cue", "--out"}) {
            args.emplace_back(word);
        }
        args.push_back(out);
        return RunOrvane(args, folder.path());
    }
    // googletest makes a new fixture object for each test, and so a new folder: files of one test
    // are not seen by another.
    TempFolder folder;
};

TEST_F(SpyOrvanePlay, EveryStartPlayAndDoneWithTheSoundsNames) {
    const CliResult plain =
        RunOrvane({"play", "--cues", "demo.cue", "--out", "plain.wav"}, folder.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    const CliResult spied = Play({}, "spied.wav");
    ASSERT_EQ(spied.status, 0) << spied.err;
    EXPECT_EQ(ReadBytes(folder / "spied.wav"), ReadBytes(folder / "plain.wav"));

    EXPECT_EQ(LinesWith(spied.err, " SOUND_START ").size(), 1u) << spied.err;
    EXPECT_EQ(LinesWith(spied.err, " SOUND_SHUTDOWN ").size(), 1u) << spied.err;
    const std::vector<std::string> plays = LinesWith(spied.err, " SOUND_PLAY ");
    ASSERT_EQ(plays.size(), 3u) << spied.err;
    const std::vector<std::string> done = LinesWith(spied.err, " SOUND_DONE ");
    ASSERT_EQ(done.size(), 3u) << spied.err;
    // Together with the totals of three above, one match for each alias means that no play or end
    // is missing, doubled or under a wrong name.
    for (const char* alias : {"drone", "bell", "again"}) {
        EXPECT_EQ(std::count_if(plays.begin(), plays.end(),
                                [&](const std::string& line) {
                                    // The quotes and spaces make this a match of the whole name:
                                    // "drone" in quotes is not found in a file name such as
                                    // drone.wav.
                                    return line.find(" \"" + std::string(alias) + "\" ") !=
                                           std::string::npos;
                                }),
                  1)
            << alias << "\n"
            << spied.err;
        EXPECT_EQ(std::count_if(done.begin(), done.end(),
                                [&](const std::string& line) {
                                    // All three parts must be on the same line, so an end with the
                                    // right alias but without its sender does not count.
                                    return line.find("NAME=short:") != std::string::npos &&
                                           line.find(" \"" + std::string(alias) + "\" ") !=
                                               std::string::npos &&
                                           line.find("from=\"SoundPort\"") != std::string::npos;
                                }),
                  1)
            << alias << "\n"
            << spied.err;
    }
}

TEST_F(SpyOrvanePlay, FiltersChooseByPortAndType) {
    // Repeated options of one kind add up: three plays and one shutdown, asked for by number, make
    // 4. Options of different kinds narrow each other: SoundPort does get messages, but no
    // SOUND_STOP, so the third case lists nothing. The last case needs --ticks as well, since
    // ticks are otherwise not listed.
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> kept;  // every line listed has one of these
        int lines;                      // how many; -1: many (more than ten)
    } cases[] = {
        {{"--type", "SOUND_PLAY", "--type", "31101"}, {" SOUND_PLAY ", " SOUND_SHUTDOWN "}, 4},
        {{"--port", "OrvaneHostPort"}, {"\"OrvaneHostPort\" SOUND_DONE "}, 3},
        {{"--port", "SoundPort", "--type", "SOUND_STOP"}, {}, 0},
        {{"--type", "SOUND_TICK", "--ticks"}, {" SOUND_TICK "}, -1},
    };
    for (const auto& c : cases) {
        const CliResult spied = Play(c.options, "out.wav");
        ASSERT_EQ(spied.status, 0) << spied.err;
        // The spied orvane's own warning (its two tones clip where they meet) is not the spy's.
        std::vector<std::string> lines = Lines(spied.err);
        // Drops a line only if both its beginning and its end fit that warning. Any other message
        // from orvane stays in the list and fails the checks below.
        std::erase_if(lines, [](const std::string& line) {
            return line.starts_with("orvane: ") && line.ends_with(" samples clipped");
        });
        // How many ticks there are is not fixed by the cues, so a lower bound has to do.
        if (c.lines < 0) {
            EXPECT_GT(lines.size(), 10u) << spied.err;
        } else {
            EXPECT_EQ(lines.size(), static_cast<size_t>(c.lines)) << c.options[1] << "\n"
                                                                  << spied.err;
        }
        // Where nothing is expected the list of kept parts is empty and any_of would be false for
        // every line; the count of 0 above has then already ruled lines out.
        for (const std::string& line : lines) {
            EXPECT_TRUE(std::any_of(c.kept.begin(), c.kept.end(), [&](const std::string& k) {
                return line.find(k) != std::string::npos;
            })) << line;
        }
    }
}

TEST_F(SpyOrvanePlay, JsonLinesToAFileLeaveStandardErrorAlone) {
    const CliResult spied = Play({"--json", "--output", "trace.json"}, "out.wav");
    ASSERT_EQ(spied.status, 0) << spied.err;
    // Standard error holds what orvane play says there without the spy, and nothing else.
    const CliResult plain =
        RunOrvane({"play", "--cues", "demo.cue", "--out", "plain.wav"}, folder.path());
    // Compared with the plain run rather than with an empty string, because orvane may print its
    // warning about clipped samples in both.
    EXPECT_EQ(spied.err, plain.err);
    const std::vector<std::string> lines = Lines(ReadText(folder / "trace.json"));
    // Also keeps lines.back() below from being called on an empty list.
    ASSERT_GT(lines.size(), 5u);
    for (const std::string& line : lines) {
        // Each line is a complete JSON object, so a reader can take the file line by line.
        EXPECT_EQ(line.front(), '{');
        EXPECT_EQ(line.back(), '}');
    }
    EXPECT_EQ(
        LinesWith(ReadText(folder / "trace.json"), "\"type\":31320,\"type_name\":\"SOUND_DONE\"")
            .size(),
        3u);
    // The last line is no delivery but the count of ticks left out, written when the deliveries
    // are over. It is an object too, so it passes the loop above.
    EXPECT_NE(lines.back().find("{\"ticks_not_listed\":"), std::string::npos) << lines.back();
}

TEST(SpyCommand, RefusalsAndTheProgramsOwnEnd) {
    TempFolder folder;
    // The statuses follow the shell: 127 for a program not found, 126 for one that cannot be
    // executed, 128 plus the number for a signal (128 + 15 = 143), and otherwise the program's own
    // status without a word added. Mistakes in the command line give 2, an output that cannot be
    // opened gives 1.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // the one line on standard error, or a part of it
    } cases[] = {
        {{"spy", "--", "no-such-program-here"}, 127, "orvane: no-such-program-here: not found\n"},
        {{"spy", "--", "sh", "-c", "kill -TERM $$"},
         128 + 15,
         "orvane: sh: killed by signal 15 (SIGTERM)\n"},
        {{"spy", "--", "sh", "-c", "exit 3"}, 3, ""},
        {{"spy", "--", "./"}, 126, "orvane: ./: Permission denied\n"},
        {{"spy", "--type", "SOUND_NOPE", "--", "true"}, 2, "SOUND_NOPE"},
        {{"spy"}, 2, "PROGRAM is required"},
        {{"spy", "--output", "no/such/folder/trace.txt", "--", "true"},
         1,
         "orvane: no/such/folder/trace.txt: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(c.args, folder.path());
        EXPECT_EQ(result.status, c.status) << c.args.back() << ": " << result.err;
        // A text that is empty or ends in a line break is the complete standard error; anything
        // else is a fragment that has to occur in a message of exactly one line.
        if (c.err.empty() || c.err.back() == '\n') {
            EXPECT_EQ(result.err, c.err) << c.args.back();
        } else {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
            EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        }
    }
}

// The spy runs inside the program as the user, so a copy that others can change is refused as
// orvane refuses such a library of its own.
TEST(SpyCommand, RefusesASpyLibraryOthersCanWrite) {
    TempFolder folder;
    namespace fs = std::filesystem;
    // Sets up an installation of its own, with the program in bin and the library in lib, because
    // the permissions of the built files must stay as they are.
    fs::create_directories(folder.path() / "bin");
    fs::create_directories(folder.path() / "lib");
    // With a permissive umask the new folder could be writable by others itself. Taking that away
    // leaves the library's own mode as the one reason to refuse.
    fs::permissions(folder.path() / "lib", fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::copy_file(ORVANE_PROGRAM, folder.path() / "bin" / "orvane");
    const fs::path library = folder.path() / "lib" / "libovspy.so";
    fs::copy_file(ORVANE_SPY_LIBRARY, library);
    fs::permissions(library, fs::perms::others_write, fs::perm_options::add);
    // Starts the copied program, not the built one, so that it looks for the library in the folder
    // prepared above. The message has to name that very path.
    const CliResult result =
        RunProgram(folder / "bin/orvane", {"spy", "--", "true"}, folder.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "orvane: " + library.string() + ": not loaded: it can be written by others\n");
}

}  // namespace
}  // namespace orvane::test
