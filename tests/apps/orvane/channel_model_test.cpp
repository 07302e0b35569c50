// The host's channel model follows the service's rules: pairs, priorities, aliases, ends.
#include "channel_model.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Checks ChannelModel by playing sounds into it at made-up millisecond times and reading back the
// channel chosen, the bars and how they ended. Time is just a number the tests pass in, so nothing
// waits. Play opens a bar, and a later Play, Stop, Done, StopAll or Advance can close it. Bars are
// numbered in the order they were opened, not by channel, and the last test compares two models
// call by call on that numbering.
constexpr uint32_t kPassMs = 185;

// The choice is ovaudio::ChooseChannel's (tests/sound/rules); the model keeps what it replaced.
TEST(ChannelModel, AFullPairReplacesTheChosenSoundOrDropsTheRequest) {
    // The lower number is the stronger claim, and channel 0 is considered before channel 1.
    // Against a at 5 and b at 10, a request at 7 cannot take channel 0 but takes 1; 12 takes
    // neither; 5 ties with a and so takes channel 0, although b is weaker.
    const struct {
        int priority;
        std::optional<int> channel;
    } cases[] = {{7, 1}, {12, std::nullopt}, {5, 0}};
    for (const auto& c : cases) {
        ChannelModel model;
        ASSERT_EQ(model.Play("a", "a", 0, 5, 0, kPassMs, 0), 0);
        ASSERT_EQ(model.Play("b", "b", 0, 10, 0, kPassMs, 0), 1);
        EXPECT_EQ(model.Play("c", "c", 0, c.priority, 0, kPassMs, 1), c.channel) << c.priority;
        const auto& bars = model.bars();
        const bool replaced = c.channel.has_value();
        // a and b opened bars 0 and 1 on channels 0 and 1, so here the channel also serves as the
        // bar number. For the dropped request this looks at bar 0, which must still be playing.
        EXPECT_EQ(bars[static_cast<size_t>(c.channel.value_or(0))].how,
                  replaced ? SoundEnd::kReplaced : SoundEnd::kPlaying)
            << c.priority;
        EXPECT_EQ(model.replaced(), replaced ? std::vector<size_t>{static_cast<size_t>(*c.channel)}
                                             : std::vector<size_t>{})
            << c.priority;
    }
}

TEST(ChannelModel, PairsAreApartAndAnAliasReplacesItsSoundFirst) {
    ChannelModel model;
    ASSERT_EQ(model.Play("a", "a", 1, 0, 0, kPassMs, 0), 2);
    ASSERT_EQ(model.Play("b", "b", 1, 0, 0, kPassMs, 0), 3);
    EXPECT_EQ(model.Play("c", "c", 1, 9, 0, kPassMs, 0), std::nullopt);  // pair 0 stays free
    EXPECT_EQ(model.Play("b", "b2", 1, 9, 0, kPassMs, 5), 3);  // b leaves before the choice
    EXPECT_EQ(model.bars()[1].how, SoundEnd::kReplaced);
    // These are bar numbers: the first b sat on channel 3 but was the second bar opened, hence 1.
    EXPECT_EQ(model.replaced(), std::vector<size_t>{1});
    EXPECT_EQ(model.bars()[1].endMs, 5u);
    EXPECT_EQ(model.Occupied(), 2);
}

TEST(ChannelModel, EndsByDoneStopStopAllAndRepeats) {
    ChannelModel model;
    model.Play("once", "once", 0, 0, 0, kPassMs, 0);
    model.Play("thrice", "thrice", 0, 0, 2, kPassMs, 0);
    model.Play("ever", "ever", 1, 0, -1, kPassMs, 0);
    model.Play("stopped", "stopped", 1, 0, 0, kPassMs, 0);
    EXPECT_TRUE(model.Done("once", 100));
    // Done on a looping sound ends one pass only. With loop 2, thrice has two passes left and ends
    // at 100 + 2 * 185 = 470 ms; ever, with loop -1, goes on until StopAll.
    EXPECT_TRUE(model.Done("thrice", 100));
    EXPECT_TRUE(model.Done("ever", 100));
    EXPECT_FALSE(model.Done("nobody", 100));
    model.Stop("stopped", 150);
    // At 469 ms both thrice and ever still play; one millisecond later only ever does.
    model.Advance(100 + 2 * kPassMs - 1);
    EXPECT_EQ(model.Occupied(), 2);
    model.Advance(100 + 2 * kPassMs);
    EXPECT_EQ(model.Occupied(), 1);
    model.StopAll(900);
    EXPECT_TRUE(model.Empty());
    const auto& bars = model.bars();
    EXPECT_EQ(bars[0].how, SoundEnd::kEnded);
    EXPECT_EQ(bars[0].endMs, 100u);
    EXPECT_EQ(bars[1].how, SoundEnd::kEnded);
    EXPECT_EQ(bars[1].endMs, 100 + 2 * kPassMs);
    EXPECT_EQ(bars[2].how, SoundEnd::kStopped);
    EXPECT_EQ(bars[2].endMs, 900u);
    EXPECT_EQ(bars[3].how, SoundEnd::kStopped);
}

// A model that forgets ended bars answers every call as one that keeps them all, and the bars
// the last request replaced stay readable.
TEST(ChannelModel, ForgettingEndedBarsChangesNoAnswer) {
    ChannelModel kept;
    ChannelModel forgetting;
    forgetting.ForgetEnded();
    for (ChannelModel* model : {&kept, &forgetting}) {
        model->Play("a", "a", 0, 5, 0, kPassMs, 0);
        model->Play("b", "b", 0, 9, 2, kPassMs, 0);
        model->Play("c", "c", 1, 0, -1, kPassMs, 0);
    }
    const struct {
        const char* alias;
        int pair;
        int priority;
        int loop;
        uint32_t at;
        const char* done;  // a SOUND_DONE just after the request, or null
    } requests[] = {{"a", 0, 5, 0, 10, "a"},       {"d", 0, 20, 0, 20, nullptr},
                    {"e", 0, 1, 0, 30, "b"},       {"c", 1, 3, 1, 40, "c"},
                    {"f", 0, 0, 0, 900, "nobody"}, {"g", 1, 0, 0, 950, "f"},
                    {"a", 0, 0, 0, 990, nullptr}};
    for (const auto& r : requests) {
        const auto channel = kept.Play(r.alias, r.alias, r.pair, r.priority, r.loop, kPassMs, r.at);
        ASSERT_EQ(forgetting.Play(r.alias, r.alias, r.pair, r.priority, r.loop, kPassMs, r.at),
                  channel)
            << r.alias << " at " << r.at;
        ASSERT_EQ(forgetting.replaced(), kept.replaced()) << r.alias << " at " << r.at;
        // The forgetting model no longer holds a replaced bar, yet bar() must still find it under
        // the same number as in the model that keeps everything.
        for (size_t bar : kept.replaced()) {
            EXPECT_EQ(forgetting.bar(bar).alias, kept.bar(bar).alias) << r.alias;
            EXPECT_FALSE(forgetting.Holds(bar)) << r.alias;
        }
        if (channel) {
            EXPECT_EQ(forgetting.LastBar(), kept.LastBar()) << r.alias;
            EXPECT_TRUE(forgetting.Holds(forgetting.LastBar())) << r.alias;
        }
        if (r.done != nullptr) {
            EXPECT_EQ(forgetting.Done(r.done, r.at + 1), kept.Done(r.done, r.at + 1)) << r.done;
        }
        kept.Advance(r.at + 2);
        forgetting.Advance(r.at + 2);
        EXPECT_EQ(forgetting.Occupied(), kept.Occupied()) << r.alias << " at " << r.at;
        EXPECT_EQ(forgetting.NextPassEnd(), kept.NextPassEnd()) << r.alias << " at " << r.at;
    }
    // Three opening sounds and seven requests, all of them granted, make ten bars.
    EXPECT_EQ(kept.bars().size(), 10u);
    EXPECT_LT(forgetting.bars().size(), kept.bars().size());
}

}  // namespace
}  // namespace orvane
