// The timeline of orvane play, run as a user runs it: each bar's heard span against where the
// sound's samples lie in the render, underruns only where the device ran dry under a sound,
// refused requests on their pair, and a tooltip on every bar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "files/device_wave_writer.h"

namespace orvane::test {
namespace {

constexpr uint32_t kRate = 11025;
constexpr uint8_t kSilence = 127;

struct Bar {
    std::string alias;
    int channel = -1;
    std::optional<uint32_t> heardFrom, heardTo;  // ms
};

std::string Attribute(const std::string& tag, const std::string& name) {
    const std::string start = " " + name + "=\"";
    const size_t at = tag.find(start);
    if (at == std::string::npos) {
        return {};
    }
    const size_t from = at + start.size();
    return tag.substr(from, tag.find('"', from) - from);
}

// The tags that start with `start`, whole.
std::vector<std::string> Tags(const std::string& svg, const std::string& start) {
    std::vector<std::string> tags;
    for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
        tags.push_back(svg.substr(at, svg.find('>', at) + 1 - at));
    }
    return tags;
}

// Every bar of the picture, by alias.
std::map<std::string, Bar> Bars(const std::string& svg) {
    std::map<std::string, Bar> bars;
    for (const std::string& text : Tags(svg, "<rect class=\"bar\"")) {
        Bar bar;
        bar.alias = Attribute(text, "data-alias");
        bar.channel = std::atoi(Attribute(text, "data-channel").c_str());
        if (const std::string from = Attribute(text, "data-heard-from"); !from.empty()) {
            bar.heardFrom = static_cast<uint32_t>(std::stoul(from));
            bar.heardTo = static_cast<uint32_t>(std::stoul(Attribute(text, "data-heard-to")));
        }
        bars[bar.alias] = bar;
    }
    return bars;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class Timeline : public ::testing::Test {
  protected:
    // A sound of constant level 127 + value: mixed sounds add their distances from silence,
    // so sounds of different bits are told apart in the render.
    void WriteLevel(const std::string& name, double seconds, uint8_t value) {
        std::string error;
        const std::vector<uint8_t> samples(static_cast<size_t>(seconds * kRate),
                                           static_cast<uint8_t>(kSilence + value));
        ASSERT_TRUE(WriteDeviceWave(folder_ / name, samples, error)) << error;
    }
    // The times below are those of 4 buffers of 2048 bytes (the library's own settings) unless
    // a case names its own.
    CliResult Render(const std::string& cues, std::vector<std::string> extra = {}) {
        WriteText(folder_ / "scene.cue", cues);
        std::vector<std::string> args = {"play",    "--cues",     "scene.cue", "--out",
                                         "out.wav", "--timeline", "run.svg"};
        for (const auto& [option, value] :
             {std::pair{"--buffers", "4"}, {"--buffer-size", "2048"}}) {
            if (std::find(extra.begin(), extra.end(), option) == extra.end()) {
                args.insert(args.end(), {option, value});
            }
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return RunOrvane(args, folder_.path());
    }
    std::string Svg() {
        const std::vector<uint8_t> bytes = ReadBytes(folder_ / "run.svg");
        return {bytes.begin(), bytes.end()};
    }

    TempFolder folder_;
};

// Where a sound of bit `value` is in the render: its first and last sample, in ms.
std::optional<std::pair<uint32_t, uint32_t>> Heard(const std::vector<uint8_t>& out, uint8_t value) {
    std::optional<size_t> first;
    size_t last = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        if (((out[n] - kSilence) & value) != 0) {
            first = first.value_or(n);
            last = n + 1;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return std::pair{static_cast<uint32_t>(*first * 1000 / kRate),
                     static_cast<uint32_t>(last * 1000 / kRate)};
}

TEST_F(Timeline, EachBarIsWhereItsSoundLiesInTheRender) {
    WriteLevel("a.wav", 0.4, 1);
    WriteLevel("b.wav", 0.4, 2);
    WriteLevel("c.wav", 0.2, 4);
    WriteLevel("d.wav", 0.3, 8);
    WriteLevel("long.wav", 3, 1);
    WriteLevel("hum.wav", 0.25, 2);
    const struct {
        const char* what;
        std::string cues;
        std::vector<std::string> args;
        std::map<std::string, uint8_t> sounds;  // alias: its bit
    } cases[] = {
        {"four channels, staggered",
         "0 a.wav alias=a\n0.3 b.wav alias=b\n0.5 c.wav pair=1 alias=c\n0.9 d.wav pair=1 alias=d\n",
         {},
         {{"a", 1}, {"b", 2}, {"c", 4}, {"d", 8}}},
        {"a replacement, and a sound mixed into buffers filled before it",
         "0 long.wav alias=a\n0 b.wav alias=b priority=20\n0.3 c.wav alias=c priority=10\n"
         "0.35 d.wav pair=1 alias=d\n",
         {},
         {{"a", 1}, {"b", 2}, {"c", 4}, {"d", 8}}},
        {"a stop with nine long buffers is heard for seconds",
         "0 hum.wav alias=hum loop=-1\n0.6 stop hum\n",
         {"--buffers", "9", "--buffer-size", "8192"},
         {{"hum", 2}}},
        {"held across a release", "0 long.wav alias=a\n1 active 0\n2 active 1\n", {}, {{"a", 1}}},
        {"ticks slower than the buffers", "0 long.wav alias=a\n", {"--tick", "400"}, {{"a", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult result = Render(c.cues, c.args);
        ASSERT_EQ(result.status, 0) << result.err;
        int bufferSize = 2048;
        for (size_t i = 0; i + 1 < c.args.size(); ++i) {
            if (c.args[i] == "--buffer-size") {
                bufferSize = std::atoi(c.args[i + 1].c_str());
            }
        }
        const uint32_t bufferMs = static_cast<uint32_t>(1000 * bufferSize / kRate);
        const std::vector<uint8_t> out = ReadSamples(folder_ / "out.wav");
        const std::map<std::string, Bar> bars = Bars(Svg());
        EXPECT_EQ(bars.size(), c.sounds.size());
        for (const auto& [alias, bit] : c.sounds) {
            SCOPED_TRACE(alias);
            const auto heard = Heard(out, bit);
            ASSERT_TRUE(heard.has_value());
            ASSERT_EQ(bars.count(alias), 1u);
            const Bar& bar = bars.at(alias);
            ASSERT_TRUE(bar.heardFrom.has_value());
            EXPECT_NEAR(*bar.heardFrom, heard->first, bufferMs);
            EXPECT_NEAR(*bar.heardTo, heard->second, bufferMs);
        }
    }
}

// An underrun is the device running dry under a sound that has started: silence between two
// sounds is none, and neither is the wait before a sound requested just as the device plays out
// the last buffer of the one before (it first sounds after a short gap); ticks slower than a
// buffer's duration make the device run dry under a playing sound, and each such gap is one.
TEST_F(Timeline, AnUnderrunIsTheDeviceRunningDryUnderASound) {
    WriteLevel("a.wav", 0.2, 1);
    WriteLevel("one.wav", 1, 1);
    WriteLevel("long.wav", 2, 1);
    const struct {
        const char* what;
        const char* cues;
        std::vector<std::string> extra;
        size_t underruns;  // at least this many; none when 0
    } cases[] = {
        {"apart", "0 a.wav\n0.5 a.wav\n", {}, 0},
        {"a start delay", "0 a.wav\n0.4 a.wav alias=b\n", {}, 0},
        {"a start delay at the host's defaults",
         "0 one.wav\n1.036 one.wav alias=b\n",
         {"--buffers", "2", "--buffer-size", "512"},
         0},
        {"slow ticks", "0 long.wav\n", {"--tick", "400"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult result = Render(c.cues, c.extra);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string svg = Svg();
        const size_t count = Count(svg, "class=\"underrun\"");
        if (c.underruns == 0) {
            EXPECT_EQ(count, 0u) << svg;
        } else {
            EXPECT_GE(count, c.underruns);
            EXPECT_NE(svg.find("while long.wav was playing"), std::string::npos);
        }
    }
}

// A refused request is a marker on its pair with the reason; every bar has its tooltip with
// the heard and held times and the outcome. (The service reads a sound ahead into the free
// buffers, so the pair is still full at 0.1 s only with sounds longer than the buffers.)
TEST_F(Timeline, RefusedRequestsAreMarkedAndEveryBarHasItsTooltip) {
    WriteLevel("a.wav", 2, 1);
    const CliResult result = Render(
        "0 a.wav alias=x priority=0\n0 a.wav alias=y priority=0\n0.1 a.wav alias=z priority=9\n");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = Svg();
    EXPECT_EQ(Count(svg,
                    "<g class=\"refused\"><title>refused at 0.100 s: z (a.wav): pair 0 has "
                    "no channel free or at priority 9 or less important</title>"),
              1u)
        << svg;
    EXPECT_EQ(Count(svg, "<g class=\"sound\"><title>"), 2u);
    EXPECT_EQ(Count(svg, "<rect class=\"bar\""), 2u);
    const std::string tip =
        "<title>x, a.wav, channel 0, priority 0, loop 0: heard 0.050-2.050 s; "
        "held 0.000-";
    const size_t at = svg.find(tip);
    ASSERT_NE(at, std::string::npos) << svg;
    EXPECT_EQ(svg.substr(at + tip.size() + 5, 15), " s; ended</titl") << svg.substr(at, 200);
}

#ifdef ORVANE_HAVE_SDL2
// On a real device (SDL's disk driver plays in real time), the same gaps are underruns.
TEST(TimelineOnADevice, SlowTicksShowUnderrunsOnTheSdlDevice) {
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDeviceWave(folder / "long.wav", std::vector<uint8_t>(kRate, 200), error));
    const CliResult result =
        RunOrvane({"play", "long.wav", "--tick", "400", "--timeline", "run.svg"}, folder.path(),
                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder / "sdl.raw"});
    if (result.status == 1 && result.err.find("no audio device") != std::string::npos) {
        GTEST_SKIP() << "SDL's disk audio driver is not available";
    }
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> bytes = ReadBytes(folder / "run.svg");
    const std::string svg(bytes.begin(), bytes.end());
    EXPECT_GE(Count(svg, "class=\"underrun\""), 2u);
    const auto bars = Bars(svg);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_TRUE(bars.begin()->second.heardTo.has_value());
    EXPECT_NE(svg.find("<path class=\"level\" stroke=\"#455a64\" stroke-width=\"1\" d=\"M"),
              std::string::npos)
        << "the level strip from the buffers written to the device";
}

// Two buffers whose size is not a whole number of SDL's 512-sample pulls: a pull that ends one
// buffer goes on into the next at once, so the device must already hold it.
TEST(TimelineOnADevice, BuffersThatEndInsideAPullPlayWithoutGaps) {
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDeviceWave(folder / "long.wav", std::vector<uint8_t>(kRate, 200), error));
    for (const char* size : {"640", "768"}) {
        const CliResult result = RunOrvane(
            {"play", "long.wav", "--buffers", "2", "--buffer-size", size, "--timeline", "run.svg"},
            folder.path(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder / "sdl.raw"});
        if (result.status == 1 && result.err.find("no audio device") != std::string::npos) {
            GTEST_SKIP() << "SDL's disk audio driver is not available";
        }
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<uint8_t> bytes = ReadBytes(folder / "run.svg");
        EXPECT_EQ(Count(std::string(bytes.begin(), bytes.end()), "class=\"underrun\""), 0u) << size;
    }
}
#endif

}  // namespace
}  // namespace orvane::test

namespace orvane::test {
namespace {

// Where two sounds together reach the end of the range the level strip has red marks (and the
// legend says what they are); where they stay inside it, none. The title names the sounds or
// the cue file.
TEST_F(Timeline, ClippedColumnsAreMarkedAndTheTitleNamesTheRun) {
    const struct {
        uint8_t second;  // the distance from silence of the sound mixed with one at 100
        bool clips;
    } cases[] = {{100, true}, {20, false}};
    for (const auto& c : cases) {
        WriteLevel("a.wav", 1, 100);
        WriteLevel("b.wav", 0.4, c.second);
        const CliResult cued = Render("0 a.wav\n0.3 b.wav pair=1\n");
        ASSERT_EQ(cued.status, 0) << cued.err;
        const std::string svg = Svg();
        EXPECT_EQ(Count(svg, "<path class=\"clipped\""), c.clips ? 1u : 0u) << int{c.second};
        EXPECT_EQ(Count(svg, ">clipped</text>"), c.clips ? 1u : 0u) << int{c.second};
        EXPECT_NE(svg.find(">orvane play --cues scene.cue</text>"), std::string::npos);
        EXPECT_EQ(cued.err.find(" samples clipped") != std::string::npos, c.clips) << cued.err;
    }
    const CliResult named =
        RunOrvane({"play", "a.wav", "b.wav", "--mix", "--out", "o.wav", "--timeline", "run.svg"},
                  folder_.path());
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_NE(Svg().find(">orvane play a.wav b.wav --mix</text>"), std::string::npos);
}

// The seconds an axis label stands for: "2.5 s", "1:30" or "1:00:00".
double LabelSeconds(const std::string& label) {
    double seconds = 0;
    std::istringstream parts(label.substr(0, label.find_first_of(" <")));
    for (std::string part; std::getline(parts, part, ':');) {
        seconds = seconds * 60 + std::stod(part);
    }
    return seconds;
}

// The axis steps by 1, 2 or 5 times a power of ten with at most 15 labels, past two minutes by
// steps a clock reads easily, labelled m:ss (h:mm:ss past an hour); the picture grows with the
// run within its bounds.
TEST_F(Timeline, TheAxisAndTheWidthFollowTheRun) {
    WriteLevel("a.wav", 0.3, 1);
    const struct {
        const char* cues;
        double stepSeconds;
        const char* width;
        const char* lastLabel;
    } cases[] = {
        {"0 a.wav\n", 0.05, "width=\"1180\"", ">0.60 s<"},          // 0.6 s
        {"0 a.wav\n6 a.wav\n", 0.5, "width=\"1180\"", ">6.5 s<"},   // 6.6 s
        {"0 a.wav\n59 a.wav\n", 5, "width=\"2566\"", ">55 s<"},     // 59.6 s: 40 pixels a second
        {"0 a.wav\n119 a.wav\n", 10, "width=\"3180\"", ">110 s<"},  // at most 3000 for the plot
        {"0 a.wav\n180 a.wav\n", 15, "width=\"3180\"", ">3:00<"},   // 3 minutes: a clock
        {"0 a.wav\n900 a.wav\n", 120, "width=\"3180\"", ">14:00<"},
        {"0 a.wav\n3700 a.wav\n", 300, "width=\"3180\"", ">1:00:00<"},  // past an hour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cues);
        const CliResult result = Render(c.cues, {"--max-seconds", "4000"});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string svg = Svg();
        EXPECT_NE(svg.find(c.width), std::string::npos) << svg.substr(0, 120);
        std::vector<double> labels;
        const std::string axis = "<text class=\"axis\"";
        for (size_t at = svg.find(axis); at != std::string::npos; at = svg.find(axis, at + 1)) {
            labels.push_back(LabelSeconds(svg.substr(svg.find('>', at) + 1)));
        }
        EXPECT_NE(svg.find(c.lastLabel), std::string::npos) << c.lastLabel;
        ASSERT_GE(labels.size(), 2u);
        EXPECT_LE(labels.size(), 15u);
        for (size_t i = 1; i < labels.size(); ++i) {
            EXPECT_NEAR(labels[i] - labels[i - 1], c.stepSeconds, 1e-9);
        }
    }
}

// A sound without data hands out no block of a first pass: it leaves its channel after one
// fill cycle when it plays once or loops once, after three with loop=3. The host follows the
// service there: a less important sound requested just after that takes the freed channel
// (where it would be refused while the pair was full), heard where the render holds it, and
// the empty sound's held line ends before that request. Its first pass is played where the
// buffer of its first block starts, the buffer that starts long.wav beside it: its done line
// says so, in order with the others.
TEST_F(Timeline, AnEmptySoundLeavesItsChannelWhenTheServiceReapsIt) {
    WriteLevel("empty.wav", 0, 0);
    WriteLevel("long.wav", 3, 1);
    WriteLevel("c.wav", 0.3, 2);
    // 4 buffers of 2048 bytes: the fill cycles of the start run at 0, 10, 20 and 30 ms.
    const struct {
        int loop;
        const char* request;  // the time of the request of c, just after the empty sound left
    } cases[] = {{0, "0.005"}, {1, "0.005"}, {3, "0.025"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("loop " + std::to_string(c.loop));
        const CliResult result =
            Render("0 empty.wav alias=e loop=" + std::to_string(c.loop) + "\n0 long.wav alias=l\n" +
                       c.request + " c.wav alias=c priority=5\n",
                   {"--verbose"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("refused"), std::string::npos) << result.err;
        const std::string svg = Svg();
        const std::map<std::string, Bar> bars = Bars(svg);
        ASSERT_EQ(bars.count("c"), 1u) << svg;
        const Bar& bar = bars.at("c");
        EXPECT_EQ(bar.channel, 0);
        const std::vector<uint8_t> out = ReadSamples(folder_ / "out.wav");
        const auto heard = Heard(out, 2);
        ASSERT_TRUE(heard.has_value());
        ASSERT_TRUE(bar.heardFrom.has_value());
        constexpr uint32_t kBufferMs = 1000 * 2048 / kRate;
        EXPECT_NEAR(*bar.heardFrom, heard->first, kBufferMs);
        EXPECT_NEAR(*bar.heardTo, heard->second, kBufferMs);
        // Its done line is where its samples end in the render.
        std::map<std::string, uint32_t> done;  // alias: ms
        for (const std::string& line : Lines(result.out)) {
            if (const size_t at = line.find(" done "); at != std::string::npos) {
                done[line.substr(at + 6)] =
                    static_cast<uint32_t>(std::lround(std::stod(line) * 1000));
            }
        }
        ASSERT_EQ(done.count("c"), 1u) << result.out;
        EXPECT_NEAR(done.at("c"), heard->second, kBufferMs);
        ASSERT_EQ(done.count("e"), 1u) << result.out;
        const auto longHeard = Heard(out, 1);
        ASSERT_TRUE(longHeard.has_value());
        ASSERT_TRUE(bars.at("l").heardFrom.has_value());
        EXPECT_EQ(done.at("e"), *bars.at("l").heardFrom);
        EXPECT_NEAR(done.at("e"), longHeard->first, kBufferMs);
        EXPECT_LE(done.at("e"), done.at("c"));
        // The first done line, as its time is the first, and with no word of SOUND_DONE's time.
        EXPECT_TRUE(Lines(result.out).at(1).ends_with(" done e")) << result.out;
        // The empty sound was ended, and its channel free, by the time c was requested.
        const std::string held = "empty.wav, channel 0, priority 0, loop " +
                                 std::to_string(c.loop) + ": heard never; held 0.000-";
        const size_t at = svg.find(held);
        ASSERT_NE(at, std::string::npos) << svg;
        const std::string rest = svg.substr(at + held.size());
        EXPECT_LE(std::stod(rest), std::stod(c.request));
        EXPECT_TRUE(rest.find(" s; ended</title>") == 5) << rest.substr(0, 40);
    }
}

}  // namespace
}  // namespace orvane::test
