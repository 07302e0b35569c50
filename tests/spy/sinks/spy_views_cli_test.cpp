// orvane spy --pcap and --sequence as a user runs them: on the hello_ports example and on
// orvane play of the demo's render; the capture dissected by tshark, the picture parsed by
// xmllint and laid out in Chromium. Each check is skipped where its tool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "browser_layout.h"
#include "tests/apps/orvane/cli_runner.h"
#include "tests/spy/sinks/tshark_pdml.h"

namespace orvane::spy::test {
namespace {

using orvane::test::CliResult;
using orvane::test::ReadBytes;
using orvane::test::RunOrvane;
using orvane::test::RunProgram;
using orvane::test::TempFolder;

// The output with every run of digits before " ms" as N: the clock is all two runs differ in.
std::string WithoutTimes(const std::string& text) {
    // Turns "type 2 after 200 ms" into "type 2 after N ms": a number without " ms" behind it
    // stays, so a wrong type or count still shows up as a difference.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        // With digits at the very end of the text, end equals the size; compare accepts that
        // position and finds nothing to match, so the digits are kept.
        if (end > i && text.compare(end, 3, " ms") == 0) {
            out += 'N';
            i = end;
        } else if (end > i) {
            // The run is copied whole and i moves past it, so the scan does not start again in the
            // middle of a number.
            out.append(text, i, end - i);
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The packets tshark dissects in capture, none of them with a failure of the dissector.
std::vector<PdmlPacket> Dissected(const TempFolder& folder, const std::string& capture) {
    // The checks here are EXPECTs, so after a failure the packets are still parsed and returned,
    // and the caller's own checks on them run too.
    const Dissection d = DissectCapture(folder / capture, folder / "tshark.err");
    EXPECT_EQ(d.status, 0) << d.errors;
    // The failure texts are looked for in the whole dissection, not packet by packet, so one bad
    // packet anywhere fails the test.
    for (const char* failure : kDissectorFailures) {
        EXPECT_EQ(d.pdml.find(failure), std::string::npos) << failure;
    }
    return ParsePdml(d.pdml);
}

// The first value shown for field: the one of the lowest directory entry.
std::string First(const PdmlPacket& packet, const std::string& field) {
    // The name is counted before it is read because at() throws on a missing key, and a field need
    // not have a name.
    const auto found = std::find_if(packet.begin(), packet.end(), [&](const PdmlField& f) {
        return f.count("name") != 0 && f.at("name") == field;
    });
    // A field that is absent and one that shows nothing both give "(none)", which then appears in
    // the failed comparison.
    return found == packet.end() || found->count("show") == 0 ? "(none)" : found->at("show");
}

// Demands exactly one value: with none or several the result is "0 shown" or "2 shown", which
// fails the caller's comparison and tells why. The multiset keeps duplicates, so two equal values
// count as two.
std::string One(const PdmlPacket& packet, const std::string& field) {
    const std::multiset<std::string> shown = Shown(packet, field);
    return shown.size() == 1 ? *shown.begin() : std::to_string(shown.size()) + " shown";
}

// The two tools are independent: without xmllint the layout is still checked, and without Chromium
// the parse still is.
void ExpectPictureLegible(const TempFolder& folder, const std::string& svg) {
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        const std::string command = "xmllint --noout '" + folder / svg + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::string chromium = orvane_testing::FindChromium();
    if (chromium.empty()) {
        // Prints and returns instead of marking the test skipped, because the callers go on to
        // check the capture.
        std::printf("no Chromium installed: %s is not laid out\n", svg.c_str());
        return;
    }
    const std::string verdict = orvane_testing::LayoutVerdict(
        chromium, folder.path().string(), folder / svg, {"g.delivery > .arrow", ""});
    // Looking backwards from position 0 can match only at the start, so this asks whether the
    // verdict begins with PASS.
    EXPECT_EQ(verdict.rfind("PASS", 0), 0u) << verdict;
    std::printf("%s: %s\n", svg.c_str(), verdict.c_str());
}

TEST(SpyViewsHelloPorts, CaptureAndPictureOfTheSendAndTheDelayedPost) {
    TempFolder folder;
    // The example is run once without the spy, as the measure for what it prints under the spy.
    const CliResult plain = RunProgram(ORVANE_HELLO_PORTS, {}, folder.path());
    // The output names are relative and the program runs in the scratch folder, so both files land
    // there.
    const CliResult spied = RunOrvane(
        {"spy", "--pcap", "hello.pcap", "--sequence", "hello.svg", "--", ORVANE_HELLO_PORTS},
        folder.path());
    ASSERT_EQ(spied.status, 0) << spied.err;
    // The spy must not add to or change what the program prints; the times are masked because they
    // vary from run to run.
    EXPECT_EQ(WithoutTimes(spied.out), WithoutTimes(plain.out));

    ExpectPictureLegible(folder, "hello.svg");
    const std::vector<uint8_t> svg = ReadBytes(folder / "hello.svg");
    const std::string picture(svg.begin(), svg.end());
    // The labels are matched with the > and the closing tag around them, so the text has to be the
    // whole label. Quotes inside the picture are escaped, hence &quot; around the posted text.
    for (const char* shows : {">HelloPort</text>", ">host</text>", ">type 2 +200 ms</text>",
                              "TEXT=short:", "&quot;posted 200 ms ago&quot;"}) {
        EXPECT_NE(picture.find(shows), std::string::npos) << shows;
    }

    // Comes after the picture's checks, so those have run even where the rest of the test is
    // skipped.
    if (Tshark().empty()) {
        GTEST_SKIP() << "no tshark installed: the capture's dissection is not checked";
    }
    const std::vector<PdmlPacket> packets = Dissected(folder, "hello.pcap");
    // An ASSERT, since the loop below indexes two-element arrays by packet and packets[1] is read
    // after it.
    ASSERT_EQ(packets.size(), 2u);
    // The send comes first and the delayed post second; their types, 1 and 2, follow from the
    // index as i + 1.
    const std::string arrivals[] = {"0", "2"};
    const std::string texts[] = {"hello, ports", "posted 200 ms ago"};
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(One(packets[i], "orvane.port_name"), "HelloPort");
        EXPECT_EQ(One(packets[i], "orvane.from_port_name"), "host");
        EXPECT_EQ(One(packets[i], "orvane.arrival"), arrivals[i]);
        EXPECT_EQ(One(packets[i], "orvane.type"), std::to_string(i + 1));
        EXPECT_EQ(One(packets[i], "orvane.handlers"), "2");
        // Compared as multisets, so the order of the fields does not matter, but a field that is
        // missing, extra or doubled does.
        EXPECT_EQ(Shown(packets[i], "orvane.field.key_name"),
                  (std::multiset<std::string>{"TEXT", "PORTNAME"}));
        EXPECT_EQ(Shown(packets[i], "orvane.field.short_name"),
                  (std::multiset<std::string>{texts[i], "HelloPort"}));
    }
    EXPECT_EQ(One(packets[1], "orvane.delay_ms"), "200");
}

// The demo soundscape of scripts/demo, rendered by orvane play under the spy.
TEST(SpyViewsDemo, EveryRequestAndEveryEndInTheCaptureAndThePicture) {
    TempFolder folder;
    // The variables are set for this one command. SDL is given a driver name it does not have, so
    // the demo cannot depend on a sound device.
    const std::string demo = "ORVANE='" ORVANE_PROGRAM "' SDL_AUDIODRIVER=no-such-driver '" +
                             std::string(ORVANE_SOURCE_DIR) + "/scripts/demo' '" +
                             folder.path().string() + "' >/dev/null 2>&1";
    // Has to succeed first: the run below reads demo.cue from this folder, and its result is
    // compared with demo.wav.
    ASSERT_EQ(std::system(demo.c_str()), 0) << demo;
    // What stands before the -- belongs to the spy, what follows is the program it runs, here
    // orvane itself.
    const CliResult spied =
        RunOrvane({"spy", "--pcap", "demo.pcap", "--sequence", "demo-sequence.svg", "--output",
                   "trace", "--", ORVANE_PROGRAM, "play", "--cues", "demo.cue", "--out",
                   "spied.wav", "--buffers", "4", "--buffer-size", "2048"},
                  folder.path());
    ASSERT_EQ(spied.status, 0) << spied.err;
    // Byte for byte the same sound, so being watched does not alter the render.
    EXPECT_EQ(ReadBytes(folder / "spied.wav"), ReadBytes(folder / "demo.wav"));
    ExpectPictureLegible(folder, "demo-sequence.svg");

    if (Tshark().empty()) {
        GTEST_SKIP() << "no tshark installed: the capture's dissection is not checked";
    }
    const std::vector<PdmlPacket> packets = Dissected(folder, "demo.pcap");
    // Multisets rather than sets, so a sound played or ended twice would be seen as an extra
    // entry.
    std::multiset<std::string> played;
    std::multiset<std::string> ended;
    size_t starts = 0;
    for (const PdmlPacket& packet : packets) {
        // A packet without exactly one type gives a text such as "0 shown", matches no branch and
        // is left out of the counts.
        const std::string type = One(packet, "orvane.type");
        if (type == "31100") {
            ++starts;
            EXPECT_EQ(One(packet, "orvane.port_name"), "SoundPort");
        } else if (type == "31301") {
            // ALIAS is the first short field, before PORT and PORTNAME.
            played.insert(First(packet, "orvane.field.short_name"));
            EXPECT_EQ(One(packet, "orvane.port_name"), "SoundPort");
        } else if (type == "31320") {
            ended.insert(First(packet, "orvane.field.short_name"));
            // Having NAME as the first key is what makes the first short value above the name of
            // the sound that ended.
            EXPECT_EQ(First(packet, "orvane.field.key_name"), "NAME");
            EXPECT_EQ(One(packet, "orvane.from_port_name"), "SoundPort");
        }
    }
    // Five sounds are played, yet the port is started once for all of them.
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(played, (std::multiset<std::string>{"drone", "ticker", "bell", "alarm", "hum"}));
    // Each sound whose data was used up once, loops too; the bell was replaced before.
    EXPECT_EQ(ended, (std::multiset<std::string>{"drone", "ticker", "alarm", "hum"}));
}

// A capture or a picture that cannot be written is refused before the program runs.
TEST(SpyViewsRefusals, TargetsThatCannotBeWrittenStopTheRunBeforeItStarts) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> options;
        std::string says;
    };
    // The expected texts are beginnings of the message: "No such file" leaves the rest of the
    // system's wording open.
    const Case cases[] = {
        {{"--pcap", "no-such-folder/c.pcap"}, "orvane: no-such-folder/c.pcap: No such file"},
        {{"--sequence", "no-such-folder/s.svg"}, "orvane: no-such-folder/s.svg: No such file"},
        {{"--sequence", "."}, "orvane: .: is a folder"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"spy"};
        // The refused option must come before the --, or it would be handed to the example as an
        // argument.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--", ORVANE_HELLO_PORTS});
        const CliResult result = RunOrvane(args, folder.path());
        EXPECT_EQ(result.status, 1) << c.says;
        EXPECT_EQ(result.err.rfind(c.says, 0), 0u) << result.err;
        // Anything on stdout would be the example's own printing, so an empty output shows that it
        // was not started.
        EXPECT_EQ(result.out, "") << "the program ran";
    }
}

}  // namespace
}  // namespace orvane::spy::test
