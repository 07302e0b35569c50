// Cue files as orvane play reads them: many bad lines, a byte-order mark, quotes in paths, a
// large file from standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace orvane::test {
namespace {

std::string Repeat(const std::string& line, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

// A cue file that does not parse, or names sounds that are not there, gets twenty refusals and a
// count of the rest, whether it comes from a file or from standard input.
TEST(CueInput, ManyBadLinesGiveTwentyRefusalsAndACountOfTheRest) {
    const std::string garbage = Repeat("garbage\n", (size_t{1} << 20) / 8);  // 1 MiB
    const struct {
        std::string cues;
        bool fromInput;
        std::string last;  // the closing line; "" when every refusal is shown
    } cases[] = {
        {Repeat("x t.wav\n", 100), false, "orvane: c.cue: and 80 more errors"},
        {Repeat("x t.wav\n", 21), false, "orvane: c.cue: and 1 more error"},
        {Repeat("x t.wav\n", 20), false, ""},
        // Lines that do not parse and sounds that are not there count together.
        {Repeat("x t.wav\n", 15) + Repeat("0 missing.wav\n", 10), false,
         "orvane: c.cue: and 5 more errors"},
        {garbage, true,
         "orvane: <stdin>: and " + std::to_string(garbage.size() / 8 - 20) + " more errors"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        CliSetup setup;
        std::vector<std::string> args = {"play", "--out", "o.wav", "--cues"};
        if (c.fromInput) {
            setup.input = c.cues;
            args.push_back("-");
        } else {
            WriteText(folder / "c.cue", c.cues);
            args.push_back("c.cue");
        }
        const CliResult result = RunOrvaneWith(args, folder.path(), setup);
        EXPECT_EQ(result.status, 1);
        const std::vector<std::string> lines = Lines(result.err);
        ASSERT_EQ(lines.size(), c.last.empty() ? 20u : 21u) << c.last << "\n" << result.err;
        const std::string name = c.fromInput ? "orvane: <stdin>:" : "orvane: c.cue:";
        for (size_t i = 0; i < 20; ++i) {
            EXPECT_TRUE(lines[i].starts_with(name + std::to_string(i + 1) + ": ")) << lines[i];
        }
        if (!c.last.empty()) {
            EXPECT_EQ(lines.back(), c.last);
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "o.wav"));
    }
}

// A byte-order mark before the first line is skipped; inside quotes \" is a quote and \\ a
// backslash, so that any path can be written.
TEST(CueInput, AByteOrderMarkAndEscapedQuotesAreRead) {
    const struct {
        std::string cues;
        std::string file;  // the sound the line names
        int status;
        std::string err;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "0 t.wav\n",
         "t.wav", 0, ""},
        {"0 \"say \\\"hi\\\".wav\" alias=\"a \\\"b\\\"\"\n", "say \"hi\".wav", 0, ""},
        {"0 \"back\\\\slash.wav\"\n", "back\\slash.wav", 0, ""},
        {"0 \"back\\slash.wav\"\n", "back\\slash.wav", 0, ""},  // a lone backslash is itself
        {"0 \"ends with\\\\\"\n", "ends with\\", 0, ""},
        // Only before the first line: elsewhere it is part of the line.
        {"0 t.wav\n\xEF\xBB\xBF"
         "0 t.wav\n",
         "t.wav", 1,
         "orvane: c.cue:2: time '\xEF\xBB\xBF"
         "0' is not decimal seconds\n"},
        {"0 \"say \\\"hi.wav\n", "say \"hi.wav", 1,
         "orvane: c.cue:1: a double quote is not closed\n"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        ASSERT_EQ(RunOrvane({"tone", "t.wav", "--seconds", "0.1"}, folder.path()).status, 0);
        if (c.file != "t.wav") {
            std::filesystem::copy_file(folder / "t.wav", folder / c.file);
        }
        WriteText(folder / "c.cue", c.cues);
        const CliResult result =
            RunOrvane({"play", "--out", "o.wav", "--cues", "c.cue"}, folder.path());
        EXPECT_EQ(result.status, c.status) << c.cues << result.err;
        EXPECT_EQ(result.err, c.err) << c.cues;
    }
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizer reserves more address space than any limit
// The largest cue file standard input takes, 16 MiB of ordinary lines, is read, checked and
// played within eight times its size.
TEST(CueInput, ALargeCueFileFromStandardInputPlaysInBoundedMemory) {
    TempFolder folder;
    for (const char* name : {"s0.wav", "s1.wav", "s2.wav"}) {
        ASSERT_EQ(RunOrvane({"tone", name, "--seconds", "0.05"}, folder.path()).status, 0);
    }
    constexpr size_t kLimit = size_t{16} << 20;
    std::string cues;
    for (size_t i = 0;; ++i) {
        const std::string line = std::to_string(i / 100) + "." + std::to_string(i % 100 + 100) +
                                 " s" + std::to_string(i % 3) + ".wav alias=a" +
                                 std::to_string(i % 7) + " pair=" + std::to_string(i % 2) +
                                 " priority=" + std::to_string(i % 5) + "  # a comment\n";
        if (cues.size() + line.size() >= kLimit) {
            break;
        }
        cues += line;
    }
    CliSetup setup;
    setup.input = cues;
    setup.addressSpaceLimit = 8 * kLimit;
    const CliResult result = RunOrvaneWith(
        {"play", "--out", "o.wav", "--max-seconds", "5", "--cues", "-"}, folder.path(), setup);
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 400);
    EXPECT_TRUE(std::filesystem::exists(folder / "o.wav"));
}
#endif

}  // namespace
}  // namespace orvane::test
