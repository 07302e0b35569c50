// The timeline in a real browser: headless Chromium lays out the pictures of the demo, a
// 60-second soundscape of 87 cues and a one-hour render, and a script in the page checks
// through the DOM (getBBox) that no two texts overlap, that every text lies inside the picture
// and that every bar has a tooltip. Skipped where no Chromium is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "browser_layout.h"
#include "cli_runner.h"
#include "files/device_wave_writer.h"

namespace orvane::test {
namespace {

// Writes a square wave around 127 that flips every 20 samples: a period of 40 samples at 11025 a
// second is about 276 Hz. A level above 127 would wrap in the cast to uint8_t.
void WriteTone(const TempFolder& folder, const std::string& name, double seconds, int level) {
    std::string error;
    std::vector<uint8_t> samples(static_cast<size_t>(seconds * 11025));
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<uint8_t>(127 + ((n / 20) % 2 == 0 ? level : -level));
    }
    ASSERT_TRUE(WriteDeviceWave(folder / name, samples, error)) << error;
}

class TimelineInABrowser : public ::testing::Test {
  protected:
    // A skip here keeps the test body from running, so the tests can rely on chromium_ being set.
    void SetUp() override {
        chromium_ = orvane_testing::FindChromium();
        if (chromium_.empty()) {
            GTEST_SKIP() << "no Chromium (chromium) installed: the timeline's browser checks "
                            "are skipped";
        }
    }
    void ExpectLegible(const std::string& svg) {
        const std::string verdict = orvane_testing::LayoutVerdict(
            chromium_, folder_.path().string(), svg, {"rect.bar", ""});
        // rfind from position 0 matches only at the very start, so a PASS further on in the
        // verdict does not count.
        EXPECT_EQ(verdict.rfind("PASS", 0), 0u) << verdict;
        std::printf("%s: %s\n", svg.c_str(), verdict.c_str());
    }

    std::string chromium_;
    TempFolder folder_;
};

TEST_F(TimelineInABrowser, TheDemo) {
    // The driver name is one SDL does not have, so the demo cannot open a sound device through
    // SDL.
    const std::string command = "ORVANE='" ORVANE_PROGRAM "' SDL_AUDIODRIVER=no-such-driver '" +
                                std::string(ORVANE_SOURCE_DIR) + "/scripts/demo' '" +
                                folder_.path().string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ExpectLegible(folder_ / "demo.svg");
}

// 87 cues in 60 s: long and short names, slivers, loops, replacements, refusals, stops, a
// release.
TEST_F(TimelineInABrowser, ASixtySecondSoundscapeOf87Cues) {
    const char* files[] = {"horn.wav", "a.wav", "rain-on-the-window-at-night.wav", "tick.wav",
                           "WWWWWWWW.wav"};
    // Matched by index with files; 0.02 s is cut to 220 samples and gives the slivers.
    const double seconds[] = {1.5, 0.02, 4, 0.1, 0.7};
    for (size_t i = 0; i < std::size(files); ++i) {
        WriteTone(folder_, files[i], seconds[i], 20 + static_cast<int>(i) * 5);
    }
    std::ostringstream cues;
    unsigned seed = 7;
    auto next = [&seed](unsigned range) {
        // The fixed seed and unsigned wraparound give the same cues on each run; the upper bits
        // are used because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    int count = 0;
    // A looping sound adds a stop line too, so 77 passes write 77 sounds and 7 stops, the last
    // sound at 52.44 s; the three lines after the loop make 87.
    for (int i = 0; count < 84; ++i) {
        const double at = i * 0.69;
        cues << at << " " << files[next(std::size(files))] << " pair=" << next(2)
             << " priority=" << next(40);
        if (i % 11 == 5) {
            cues << " loop=" << (i % 2 == 0 ? -1 : 3) << " alias=loop" << i;
        } else if (i % 3 != 0) {
            cues << " alias=a" << i;
        }
        cues << "\n";
        ++count;
        if (i % 11 == 5) {
            // The stop directly follows its sound, ahead of sounds with earlier times: loop5
            // starts at 3.45 and stops at 5.95, yet the next line is for 4.14. The test thus
            // relies on cues being accepted out of time order.
            cues << at + 2.5 << " stop loop" << i << "\n";
            ++count;
        }
    }
    cues << "30 active 0\n33 active 1\n59 stopall\n";
    count += 3;
    ASSERT_GE(count, 87);
    WriteText(folder_ / "scape.cue", cues.str());
    const CliResult result = RunOrvane({"play", "--cues", "scape.cue", "--out", "scape.wav",
                                        "--timeline", "scape.svg", "--max-seconds", "70"},
                                       folder_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    ExpectLegible(folder_ / "scape.svg");
}

TEST_F(TimelineInABrowser, AOneHourRender) {
    WriteTone(folder_, "hum.wav", 0.5, 10);
    WriteTone(folder_, "horn.wav", 1.5, 30);
    WriteTone(folder_, "bell.wav", 0.3, 40);
    std::ostringstream cues;
    cues << "0 hum.wav pair=1 alias=hum loop=-1 priority=200\n";
    for (int i = 0; i < 300; ++i) {
        // Even steps put a horn on pair 0, odd ones a bell on pair 1 beside the endless hum. The
        // last starts at 3560.1 s, before hum is stopped at 3595.
        cues << 2 + i * 11.9 << (i % 2 == 0 ? " horn.wav" : " bell.wav") << " pair=" << i % 2
             << " alias=s" << i << "\n";
    }
    cues << "1800 active 0\n1830 active 1\n3595 stop hum\n";
    WriteText(folder_ / "hour.cue", cues.str());
    const CliResult result = RunOrvane({"play", "--cues", "hour.cue", "--out", "hour.wav",
                                        "--timeline", "hour.svg", "--max-seconds", "3700"},
                                       folder_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    ExpectLegible(folder_ / "hour.svg");
}

}  // namespace
}  // namespace orvane::test
