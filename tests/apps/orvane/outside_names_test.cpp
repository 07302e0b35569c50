// Names from outside (file names, cue lines, chunk ids, aliases) as orvane passes them on: the
// command lines it suggests, what it shows on a terminal, its JSON and its SVG.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "text/printable_text.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// The line of text that starts with prefix, without the prefix; "" when there is none.
std::string LineAfter(const std::string& text, const std::string& prefix) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, prefix.size(), prefix) == 0) {
            return text.substr(at + prefix.size(), end - at - prefix.size());
        }
        at = end + 1;
    }
    return "";
}

// Whether text holds a byte a terminal could take for a control (other than the line end, C1
// controls included) or a byte that is not UTF-8.
bool HoldsRawBytes(const std::string& text) {
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7F;
    });
    return control || !IsUtf8(text) || text.find("\xc2\x9b") != std::string::npos;
}

// Runs a shell command line in folder with orvane on the PATH.
CliResult RunShell(const std::string& shell, const std::string& line,
                   const std::filesystem::path& folder) {
    const std::string bin = std::filesystem::path(ORVANE_PROGRAM).parent_path().string();
    return RunProgram(shell, {"-c", line}, folder, {"PATH=" + bin + ":/usr/bin:/bin"});
}

// A fix line pasted into a shell converts the file it names and runs nothing else, however the
// name is made.
TEST(SuggestedCommands, APastedFixConvertsTheNamedFileAndRunsNothingElse) {
    const struct {
        std::string name;
        bool posixSh;  // sh without $'...' gets it right too
    } cases[] = {
        {"a'$(touch PWNED)'.wav", true},        {"it's 'quoted'.wav", true},
        {"$(touch PWNED).wav", true},           {"`touch PWNED`.wav", true},
        {"\"; touch PWNED; \".wav", true},      {"back\\slash ; &.wav", true},
        {"caf\xc3\xa9 \xe2\x99\xaa.wav", true}, {"esc\x1b]0;x\x07'.wav", false},
        {"not utf-8 \xff\xfe.wav", false},      {"new\nline.wav", false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteStereo(folder / c.name, 0, 441);
        const CliResult info = RunOrvane({"info", c.name}, folder.path());
        ASSERT_EQ(info.status, 0) << info.err;
        const std::string fix = LineAfter(info.out, "fix: ");
        ASSERT_FALSE(fix.empty()) << info.out;
        EXPECT_FALSE(HoldsRawBytes(fix)) << fix;

        const std::string stem = c.name.substr(0, c.name.size() - 4);
        std::vector<std::string> shells = {"/bin/bash"};
        if (c.posixSh) {
            shells.push_back("/bin/sh");
        }
        for (const std::string& shell : shells) {
            std::filesystem::remove(folder / (stem + "-11k.wav"));
            const CliResult pasted = RunShell(shell, fix, folder.path());
            EXPECT_EQ(pasted.status, 0) << shell << ": " << fix << "\n" << pasted.err;
            EXPECT_TRUE(std::filesystem::exists(folder / (stem + "-11k.wav")))
                << shell << ": " << fix;
            EXPECT_FALSE(std::filesystem::exists(folder / "PWNED")) << shell << ": " << fix;
        }
    }
}

// What a terminal gets of a name or a cue line: control bytes, C1 controls and bytes that are
// not UTF-8 as \xNN; UTF-8 text as it is.
TEST(TerminalText, NamesAndCueLinesFromOutsideReachTheTerminalEscaped) {
    const std::string screen = "a\x1b[2Jb\x1b]0;title\x07.wav";
    const std::string screenShown = "a\\x1b[2Jb\\x1b]0;title\\x07.wav";
    const struct {
        std::string what;
        std::vector<std::string> args;
        std::string cues;       // written to c.cue when not empty
        std::string stereo;     // a sound file to make first, when not empty
        bool toOutput = false;  // looked for on standard output, else standard error
        std::string shown;
    } cases[] = {
        {"a missing file", {"info", screen}, "", "", false, "orvane: " + screenShown + ": "},
        {"a file's own line", {"info", screen}, "", screen, true, screenShown + ": "},
        {"the fix line", {"info", screen}, "", screen, true, "'a'$'\\x1b''[2Jb'$'\\x1b'"},
        {"a cue's alias",
         {"play", "--out", "o.wav", "--cues", "c.cue"},
         "0 t.wav alias=\"#\x1b[2J\"\n",
         "",
         false,
         "c.cue:1: alias '#\\x1b[2J': "},
        {"a cue's time",
         {"play", "--out", "o.wav", "--cues", "c.cue"},
         "\x1b[2J t.wav\n",
         "",
         false,
         "c.cue:1: time '\\x1b[2J' is not decimal seconds"},
        {"a sound the cue file names",
         {"play", "--out", "o.wav", "--cues", "c.cue"},
         "0 " + screen + "\n",
         "",
         false,
         "c.cue:1: " + screenShown + ": "},
        {"a verbose line",
         {"play", screen, "--out", "o.wav", "--verbose"},
         "",
         screen,
         true,
         "0.000 converted " + screenShown + " ("},
        {"bytes that are not UTF-8 and a C1 control",
         {"info", "x\xff\xc3(\xc2\x9b.wav"},
         "",
         "",
         false,
         "orvane: x\\xff\\xc3(\\xc2\\x9b.wav: "},
        {"an unknown command", {"pl\x1b[2Jay"}, "", "", false, "'pl\\x1b[2Jay'"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        if (!c.cues.empty()) {
            WriteText(folder / "c.cue", c.cues);
        }
        if (!c.stereo.empty()) {
            WriteStereo(folder / c.stereo, 0, 441);
        }
        const CliResult result = RunOrvane(c.args, folder.path());
        const std::string& text = c.toOutput ? result.out : result.err;
        EXPECT_NE(text.find(c.shown), std::string::npos) << c.what << ":\n" << text;
        EXPECT_FALSE(HoldsRawBytes(result.out + result.err)) << c.what << ":\n"
                                                             << result.out << result.err;
    }
    // Text that is UTF-8 is shown as it is.
    TempFolder folder;
    const CliResult result = RunOrvane({"info", "caf\xc3\xa9.wav"}, folder.path());
    EXPECT_EQ(result.err.rfind("orvane: caf\xc3\xa9.wav: ", 0), 0u) << result.err;
}

// A RIFF WAVE file of one 16-bit stereo frame with one more chunk of the given id before the
// samples: the service does not play it, and libsndfile reads it only when it knows the id.
std::string WaveWithChunk(const std::string& id) {
    const auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    };
    const auto le16 = [](uint16_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    const std::string format =
        le16(1) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16);
    const std::string body = "WAVE"s + "fmt " + le32(16) + format + id + le32(2) + "ab" + "data" +
                             le32(4) + std::string(4, '\0');
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// info --json is UTF-8 JSON whatever the names: a strict reader takes every line, and a name
// that is not UTF-8 comes back whole from its _hex key.
TEST(InfoJson, IsStrictUtf8JsonAndKeepsEveryNameWhole) {
    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 (Debian python3) is not installed";
    }
    const struct {
        std::string name;
        std::string chunk;  // four bytes
    } cases[] = {
        {"plain.wav", "LIST"},
        {"caf\xc3\xa9.wav", "\xc3\xa9xy"},
        {"ctl\x01\x1b\x7f.wav", "\x01\x1b\"\\"},
        {"\xff\xfe half \xc3.wav", "\xff\xfe\xc3("},
        {"surrogate \xed\xa0\x80 overlong \xc0\xaf.wav", "\xed\xa0\x80 "},
        {"nonchar \xef\xbf\xbe\xef\xbf\xbf.wav", "\xef\xbf\xbf "},
    };
    // Reads the lines as strict UTF-8 JSON and prints, for each object, the exact bytes of its
    // file, its convert command and its chunk ids, in hex.
    const std::string reader = R"(
import json, sys
def exact(o, key):
    return bytes.fromhex(o[key + '_hex']) if key + '_hex' in o else o[key].encode()
for line in open(sys.argv[1], 'rb').read().decode('utf-8', 'strict').splitlines():
    o = json.loads(line)
    ids = [exact(c, 'id').hex() for c in o.get('wave', {}).get('chunks', [])]
    print(exact(o, 'file').hex(), o.get('convert', '').encode().hex(), ','.join(ids))
)";
    for (const auto& c : cases) {
        TempFolder folder;
        WriteText(folder / c.name, WaveWithChunk(c.chunk));
        const std::string missing = "missing " + c.name;
        const CliResult json = RunOrvane({"info", "--json", c.name, missing}, folder.path());
        EXPECT_EQ(json.status, 1) << json.err;  // the missing one
        WriteText(folder / "info.json", json.out);
        const CliResult read =
            RunProgram("/usr/bin/python3", {"-c", reader, "info.json"}, folder.path());
        ASSERT_EQ(read.status, 0) << Hex(c.name) << "\n" << json.out << read.err;
        // The convert command, when info offers one (not for a file libsndfile cannot read).
        std::string fix = LineAfter(RunOrvane({"info", c.name}, folder.path()).out, "fix: ");
        if (fix.starts_with("none, ")) {
            fix.clear();
        }
        const std::string ids =
            Hex("RIFF") + "," + Hex("fmt ") + "," + Hex(c.chunk) + "," + Hex("data");
        EXPECT_EQ(read.out, Hex(c.name) + " " + Hex(fix) + " " + ids + "\n" + Hex(missing) + "  \n")
            << json.out;
    }
}

// The timeline is well-formed XML whatever the aliases and paths hold.
TEST(TimelineSvg, IsWellFormedXmlWhateverTheNamesHold) {
    if (!std::filesystem::exists("/usr/bin/xmllint")) {
        GTEST_SKIP() << "xmllint (Debian libxml2-utils) is not installed";
    }
    const std::string names[] = {
        "c0 \x01\x02\x1b\x1f", "not utf-8 \xff\xc3(",    "nonchar \xef\xbf\xbe \xef\xbf\xbf",
        "markup <&'>",         "surrogate \xed\xb0\x80",
    };
    for (const std::string& name : names) {
        TempFolder folder;
        ASSERT_EQ(RunOrvane({"tone", name + ".wav", "--seconds", "0.2"}, folder.path()).status, 0);
        std::string alias = name;
        std::replace(alias.begin(), alias.end(), '"', '\'');
        WriteText(folder / "c.cue", "0 \"" + name + ".wav\" alias=\"" + alias + "\"\n0.1 \"" +
                                        name + ".wav\" alias=\"" + alias + "\"\n0.15 \"" + name +
                                        ".wav\" pair=1\n");
        const CliResult played = RunOrvane(
            {"play", "--cues", "c.cue", "--out", "o.wav", "--timeline", "t.svg"}, folder.path());
        ASSERT_EQ(played.status, 0) << played.err;
        const CliResult checked =
            RunProgram("/usr/bin/xmllint", {"--noout", "t.svg"}, folder.path());
        EXPECT_EQ(checked.status, 0) << Hex(name) << "\n" << checked.err;
    }
}

}  // namespace
}  // namespace orvane::test
