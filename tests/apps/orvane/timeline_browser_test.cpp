// The timeline in a real browser: headless Chromium lays out the pictures of the demo, a
// 60-second soundscape of 87 cues and a one-hour render, and a script in the page checks
// through the DOM (getBBox) that no two texts overlap, that every text lies inside the picture
// and that every bar has a tooltip. Skipped where no Chromium is installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "cli_runner.h"
#include "wave_image.h"

namespace orvane::test {
namespace {

// The checks, run by the page once the picture is in it; the verdict goes into #verdict.
constexpr const char* kChecks = R"JS(
const svg = document.querySelector('svg');
const width = svg.width.baseVal.value, height = svg.height.baseVal.value;
const box = (element) => {
  const b = element.getBBox(), m = element.getCTM();
  const xs = [], ys = [];
  for (const [x, y] of [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height],
                        [b.x + b.width, b.y + b.height]]) {
    xs.push(m.a * x + m.c * y + m.e);
    ys.push(m.b * x + m.d * y + m.f);
  }
  return {left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys),
          bottom: Math.max(...ys)};
};
const problems = [];
const texts = [...svg.querySelectorAll('text')].filter((t) => t.textContent.length > 0);
const boxes = texts.map(box);
const name = (i) => JSON.stringify(texts[i].textContent);
boxes.forEach((b, i) => {
  if (b.left < 0 || b.top < 0 || b.right > width || b.bottom > height) {
    problems.push('outside the picture: ' + name(i));
  }
});
for (let i = 0; i < boxes.length; ++i) {
  for (let j = i + 1; j < boxes.length; ++j) {
    const a = boxes[i], b = boxes[j];
    if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5) {
      problems.push('overlap: ' + name(i) + ' and ' + name(j));
    }
  }
}
const bars = [...svg.querySelectorAll('rect.bar')];
for (const bar of bars) {
  const title = bar.parentNode.querySelector(':scope > title');
  if (!title || title.textContent.trim() === '') {
    problems.push('a bar without a tooltip: ' + bar.getAttribute('data-alias'));
  }
}
document.getElementById('verdict').textContent = problems.length === 0
    ? 'PASS texts=' + texts.length + ' bars=' + bars.length
    : 'FAIL ' + problems.length + ': ' + problems.slice(0, 15).join('; ');
)JS";

// Takes the first of the two names that is an executable file in /usr/bin. An empty result means
// none was found, and SetUp() then skips the test.
std::string Chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const std::string path = "/usr/bin/" + std::string(name);
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The page's verdict after Chromium has loaded it, or what went wrong.
std::string Verdict(const std::string& chromium, const TempFolder& folder, const std::string& svg) {
    const std::string page = folder / "page.html";
    // The picture is pasted into the page itself, so the script can reach its elements with
    // querySelector. The script comes last because it runs as soon as it is parsed and needs both
    // the svg and the pre before it. If it throws, "not run" stays in place and doesn't count as a
    // pass.
    WriteText(page, "<!DOCTYPE html><html><body style=\"margin:0\">" + ReadText(svg) +
                        "<pre id=\"verdict\">not run</pre><script>" + kChecks +
                        "</script></body></html>\n");
    const std::string profile = folder / ("profile-" + std::to_string(rand()));
    std::ostringstream command;
    // --dump-dom prints the document after the script has changed it, which is how the verdict
    // gets out of the browser. Chromium refuses to start as root with its sandbox on, hence the
    // switch for user id 0. The timeout ends a browser that hangs, so the test can't wait forever.
    command << "timeout 180 '" << chromium << "' --headless --disable-gpu --disable-quic "
            << "--no-first-run --disable-background-networking --disable-component-update "
            << "--disable-sync " << (geteuid() == 0 ? "--no-sandbox " : "") << "--user-data-dir='"
            << profile << "' --dump-dom 'file://" << page << "' 2>/dev/null";
    std::FILE* pipe = popen(command.str().c_str(), "r");
    if (pipe == nullptr) {
        return "chromium could not be started";
    }
    std::string dom;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        dom.append(chunk, got);
    }
    // The exit status isn't used: a browser that failed or was stopped shows up as a dump without
    // a verdict.
    pclose(pipe);
    const std::string open = "<pre id=\"verdict\">";
    const size_t at = dom.find(open);
    if (at == std::string::npos) {
        return "no verdict in the page Chromium dumped (" + std::to_string(dom.size()) + " bytes)";
    }
    // The pre stands before the script in the page, so the first match is the element itself.
    // Should the closing tag be missing, the length becomes huge and substr cuts it off at the end
    // of the dump.
    return dom.substr(at + open.size(), dom.find("</pre>", at) - at - open.size());
}

void WriteTone(const TempFolder& folder, const std::string& name, double seconds, int level) {
    std::string error;
    std::vector<uint8_t> samples(static_cast<size_t>(seconds * 11025));
    for (size_t n = 0; n < samples.size(); ++n) {
        // The wave swings around 127 and changes side every 20 samples, so level 20 gives 147 and
        // 107 in turn. The level must stay within 0 to 127 for both values to fit a byte.
        samples[n] = static_cast<uint8_t>(127 + ((n / 20) % 2 == 0 ? level : -level));
    }
    ASSERT_TRUE(WriteDeviceWave(folder / name, samples, error)) << error;
}

class TimelineInABrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        chromium_ = Chromium();
        if (chromium_.empty()) {
            GTEST_SKIP() << "no Chromium (chromium) installed: the timeline's browser checks "
                            "are skipped";
        }
    }
    void ExpectLegible(const std::string& svg) {
        const std::string verdict = Verdict(chromium_, folder_, svg);
        // Searching backwards from position 0 can match only at the very start, so a FAIL verdict
        // that quotes a text containing PASS still fails.
        EXPECT_EQ(verdict.rfind("PASS", 0), 0u) << verdict;
        std::printf("%s: %s\n", svg.c_str(), verdict.c_str());
    }

    std::string chromium_;
    TempFolder folder_;
};

TEST_F(TimelineInABrowser, TheDemo) {
    // The demo script gets the program through ORVANE and the output folder as its argument, and
    // has to leave demo.svg there. SDL has no driver of the given name, so it can't open a sound
    // device.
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
    // Lengths belong to the files by index, so both arrays must stay equally long. The 0.02 s clip
    // makes the sliver.
    const double seconds[] = {1.5, 0.02, 4, 0.1, 0.7};
    for (size_t i = 0; i < std::size(files); ++i) {
        WriteTone(folder_, files[i], seconds[i], 20 + static_cast<int>(i) * 5);
    }
    std::ostringstream cues;
    unsigned seed = 7;
    auto next = [&seed](unsigned range) {
        // A small generator with a fixed seed, so every run draws the same cues. Unsigned overflow
        // wraps by definition, and the upper bits are used because the low bits of such a
        // generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    int count = 0;
    // Each round adds one clip, and every round with i % 11 == 5 adds a stop as well. The count
    // reaches 84 at i = 76, with 77 clips, the last at 52.44 s, and 7 stops.
    for (int i = 0; count < 84; ++i) {
        const double at = i * 0.69;
        // Since C++17 the operands of << are evaluated from left to right, so file, pair and
        // priority are drawn in a fixed order.
        cues << at << " " << files[next(std::size(files))] << " pair=" << next(2)
             << " priority=" << next(40);
        // Loops always get an alias, since the stop below needs a name to refer to. Of the other
        // clips, those with i divisible by 3 have none, so the picture shows cues both with and
        // without an alias.
        if (i % 11 == 5) {
            cues << " loop=" << (i % 2 == 0 ? -1 : 3) << " alias=loop" << i;
        } else if (i % 3 != 0) {
            cues << " alias=a" << i;
        }
        cues << "\n";
        ++count;
        if (i % 11 == 5) {
            // The stop is written right after its loop though later clips start before it: the
            // loop of i = 5 starts at 3.45 s and stops at 5.95 s, while the next line is for 4.14
            // s. The program must therefore accept cues that aren't sorted by time.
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

// On an hour's scale even the longest clip, 1.5 s, is a tiny part of the width, so this is the
// test for crowded labels and very narrow bars.
TEST_F(TimelineInABrowser, AOneHourRender) {
    WriteTone(folder_, "hum.wav", 0.5, 10);
    WriteTone(folder_, "horn.wav", 1.5, 30);
    WriteTone(folder_, "bell.wav", 0.3, 40);
    std::ostringstream cues;
    cues << "0 hum.wav pair=1 alias=hum loop=-1 priority=200\n";
    for (int i = 0; i < 300; ++i) {
        // Horns fall on even i and pair 0, bells on odd i and pair 1, which the hum uses too. The
        // last clip starts at 2 + 299 * 11.9 = 3560.1 s, before the hum is stopped at 3595 s and
        // well within the limit of 3700 s.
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
