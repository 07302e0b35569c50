// The sequence picture in a real browser: headless Chromium lays out a short run of every kind
// of delivery, a run between many ports with long names, and a run longer than the picture
// keeps; the page checks that no two texts overlap, that every text lies inside the picture,
// that every arrow has a tooltip, that each arrow runs from its sender's lifeline to its
// receiver's and that the kinds of arrival look different. Skipped where no Chromium is
// installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser_layout.h"
#include "orvane/sound.h"
#include "spy/sinks/sequence_sink.h"
#include "tests/spy/sinks/sink_fixtures.h"

namespace orvane::spy::test {
namespace {

// Each arrow starts and ends on lifelines (lanes are told by data-from and data-to), and the
// four kinds of arrow differ in colour or dashes.
constexpr const char* kSequenceChecks = R"JS(
const lifelines = [...svg.querySelectorAll('line.lifeline')].map((l) => l.x1.baseVal.value);
const looks = new Map();
for (const group of svg.querySelectorAll('g.delivery')) {
  const arrow = group.querySelector('.arrow');
  const from = lifelines[+group.dataset.from], to = lifelines[+group.dataset.to];
  const b = arrow.getBBox();
  const reach = from === to ? [from, b.x + b.width] : [Math.min(from, to), Math.max(from, to)];
  if (Math.abs(b.x - reach[0]) > 1.5 || Math.abs(b.x + b.width - reach[1]) > 1.5) {
    problems.push('arrow ' + group.dataset.sequence + ' does not join its lanes');
  }
  const style = getComputedStyle(arrow);
  const kind = arrow.getAttribute('class');
  looks.set(kind, style.stroke + ' ' + style.strokeDasharray);
}
if (new Set(looks.values()).size !== looks.size) {
  problems.push('kinds of arrival that look alike: ' + JSON.stringify([...looks]));
}
)JS";

class SequenceInABrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        chromium_ = orvane_testing::FindChromium();
        if (chromium_.empty()) {
            GTEST_SKIP() << "no Chromium (chromium) installed: the sequence picture's browser "
                            "checks are skipped";
        }
    }
    void Draw(const std::vector<Delivery>& deliveries) {
        std::string error;
        auto sink = MakeSequenceSink(scratch_ / "seq.svg", &error);
        ASSERT_NE(sink, nullptr) << error;
        for (const Delivery& d : deliveries) {
            sink->Deliver(d, names_);
        }
        sink->Finish(names_);
    }
    void ExpectLegible() {
        const std::string verdict =
            orvane_testing::LayoutVerdict(chromium_, scratch_.path().string(), scratch_ / "seq.svg",
                                          {"g.delivery > .arrow", kSequenceChecks});
        EXPECT_EQ(verdict.rfind("PASS", 0), 0u) << verdict;
        std::printf("%s\n", verdict.c_str());
    }

    std::string chromium_;
    Scratch scratch_;
    Names names_;
};

// The host starting the service, playing, the service's SOUND_DONE posted back, a handler
// posting to its own port, a delayed post, a malformed record and a type of no protocol.
TEST_F(SequenceInABrowser, EveryKindOfDelivery) {
    const NameId app = names_.Add("AppPort");
    const NameId sound = names_.Add("SoundPort");
    const NameId alias = names_.Add("ALIAS");
    const NameId name = names_.Add("NAME");
    const NameId horn = names_.Add("rain-on-the-window-at-night");
    const NameId hello = names_.Add("HelloPort");
    std::vector<Delivery> run = {
        MakeDelivery(1, SOUND_START, sound, 0),
        MakeDelivery(2, SOUND_PLAY, sound, app, Arrival::kPosted),
        MakeDelivery(3, SOUND_DONE, app, sound, Arrival::kPosted),
        MakeDelivery(4, 1, hello, 0),
        MakeDelivery(5, 2, hello, hello, Arrival::kDelayed),
        MakeDelivery(6, SOUND_SETACTIVE, sound, sound),
        MakeDelivery(7, 4242, app, hello),
        MakeDelivery(8, SOUND_SHUTDOWN, sound, 0, Arrival::kDelayed),
    };
    MessageSetShort(&run[1].record, alias, horn);
    MessageSetShort(&run[2].record, name, horn);
    run[4].delayMs = 200;
    run[6].malformed = true;
    run[6].record.fields[0] = {alias, kFieldTypeShort, 600, 2};
    run[7].delayMs = 1234567;
    Draw(run);
    ExpectLegible();
}

// Thirty ports, some with names far longer than a lane, each sending to the next and back.
TEST_F(SequenceInABrowser, ManyPortsWithLongNames) {
    std::vector<NameId> ports;
    for (int i = 0; i < 30; ++i) {
        std::string name = "Port" + std::to_string(i);
        if (i % 4 == 1) {
            name += std::string(120, i % 8 == 1 ? 'W' : 'i');
        }
        ports.push_back(names_.Add(name));
    }
    std::vector<Delivery> run;
    for (size_t i = 0; i < 120; ++i) {
        const size_t from = i % ports.size();
        const size_t to = (i * 7 + 3) % ports.size();
        run.push_back(MakeDelivery(i + 1, static_cast<uint16_t>(SOUND_START + i % 300), ports[to],
                                   i % 5 == 0 ? 0 : ports[from], static_cast<Arrival>(i % 3)));
    }
    Draw(run);
    ExpectLegible();
}

TEST_F(SequenceInABrowser, ARunLongerThanThePictureKeeps) {
    const NameId app = names_.Add("AppPort");
    const NameId sound = names_.Add("SoundPort");
    std::vector<Delivery> run;
    for (size_t i = 1; i <= kSequenceArrows + 10; ++i) {
        run.push_back(MakeDelivery(i, i % 2 == 0 ? SOUND_PLAY : SOUND_DONE, i % 2 ? app : sound,
                                   i % 2 ? sound : app, static_cast<Arrival>(i % 3)));
    }
    Draw(run);
    ExpectLegible();
}

}  // namespace
}  // namespace orvane::spy::test
