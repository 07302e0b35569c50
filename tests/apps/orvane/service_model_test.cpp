// The host's picture of the channels in the service model follows the service's rules:
// pairs, priorities, aliases, ends.
#include "play/service_model.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// One block of 2048 bytes a pass: a pass is one buffer's duration.
constexpr int kBuffers = 4;
constexpr int kBufferSize = 2048;
constexpr uint64_t kDataBytes = 2048;
constexpr uint32_t kPassMs = 185;
static_assert(kPassMs == ovaudio::BufferMs(kBufferSize));

PlayedSound Sound(const std::string& alias, int pair, int priority, int loop = 0,
                  const std::string& label = "") {
    return {alias,     label.empty() ? alias : label, alias + ".wav", alias, pair, priority, loop,
            kDataBytes};
}

// The choice is ovaudio::ChooseChannel's (tests/sound/rules); the model keeps what it replaced.
TEST(ServiceModel, AFullPairReplacesTheChosenSoundOrDropsTheRequest) {
    const struct {
        int priority;
        std::optional<int> channel;
    } cases[] = {{7, 1}, {12, std::nullopt}, {5, 0}};
    for (const auto& c : cases) {
        ServiceModel model(kBuffers, kBufferSize);
        ASSERT_EQ(model.Play(Sound("a", 0, 5), 0), 0);
        ASSERT_EQ(model.Play(Sound("b", 0, 10), 0), 1);
        EXPECT_EQ(model.Play(Sound("c", 0, c.priority), 1), c.channel) << c.priority;
        const auto& bars = model.stays();
        const bool replaced = c.channel.has_value();
        EXPECT_EQ(bars[static_cast<size_t>(c.channel.value_or(0))].how,
                  replaced ? Outcome::kReplaced : Outcome::kPlaying)
            << c.priority;
        EXPECT_EQ(model.replaced(), replaced ? std::vector<size_t>{static_cast<size_t>(*c.channel)}
                                             : std::vector<size_t>{})
            << c.priority;
    }
}

TEST(ServiceModel, PairsAreApartAndAnAliasReplacesItsSoundFirst) {
    ServiceModel model(kBuffers, kBufferSize);
    ASSERT_EQ(model.Play(Sound("a", 1, 0), 0), 2);
    ASSERT_EQ(model.Play(Sound("b", 1, 0), 0), 3);
    EXPECT_EQ(model.Play(Sound("c", 1, 9), 0), std::nullopt);  // pair 0 stays free
    EXPECT_EQ(model.Play(Sound("b", 1, 9, 0, "b2"), 5), 3);    // b leaves before the choice
    EXPECT_EQ(model.stays()[1].how, Outcome::kReplaced);
    EXPECT_EQ(model.replaced(), std::vector<size_t>{1});
    EXPECT_EQ(model.sound(model.replaced()[0]).label, "b");
    EXPECT_EQ(model.stays()[1].endMs, 5u);
    EXPECT_EQ(model.Occupied(), 2);
}

TEST(ServiceModel, EndsByDoneStopStopAllAndRepeats) {
    ServiceModel model(kBuffers, kBufferSize);
    model.Play(Sound("once", 0, 0), 0);
    model.Play(Sound("thrice", 0, 0, 2), 0);
    model.Play(Sound("ever", 1, 0, -1), 0);
    model.Play(Sound("stopped", 1, 0), 0);
    EXPECT_TRUE(model.Done("once", 100));
    EXPECT_TRUE(model.Done("thrice", 100));
    EXPECT_TRUE(model.Done("ever", 100));
    EXPECT_FALSE(model.Done("nobody", 100));
    model.Stop("stopped", 150);
    model.Advance(100 + 2 * kPassMs - 1);
    EXPECT_EQ(model.Occupied(), 2);
    model.Advance(100 + 2 * kPassMs);
    EXPECT_EQ(model.Occupied(), 1);
    model.StopAll(900);
    EXPECT_TRUE(model.Empty());
    const auto& bars = model.stays();
    EXPECT_EQ(bars[0].how, Outcome::kEnded);
    EXPECT_EQ(bars[0].endMs, 100u);
    EXPECT_EQ(bars[1].how, Outcome::kEnded);
    EXPECT_EQ(bars[1].endMs, 100 + 2 * kPassMs);
    EXPECT_EQ(bars[2].how, Outcome::kStopped);
    EXPECT_EQ(bars[2].endMs, 900u);
    EXPECT_EQ(bars[3].how, Outcome::kStopped);
}

// The service reaps a sound at the fill cycle that took its last block, while the host counts
// it on its channel until the SOUND_DONE arrives: a request in between is placed on each
// picture by that picture's channels, and the timeline (sounds, refused) shows the service's.
TEST(ServiceModel, TheServiceReapsAtTheFillAndTheHostAtTheSoundDone) {
    ServiceModel model(kBuffers, kBufferSize);
    ASSERT_EQ(model.Play(Sound("a", 0, 0), 0), 0);
    ASSERT_EQ(model.Play(Sound("b", 0, 0, 1), 0), 1);  // two passes: two fills
    model.Ticked(10);                                  // one buffer: a's only block and b's first
    EXPECT_EQ(model.Play(Sound("c", 0, 5), 11), std::nullopt);  // the host: a and b play
    EXPECT_TRUE(model.refused().empty());                       // the service: a has gone
    EXPECT_EQ(model.Occupied(), 2);
    EXPECT_TRUE(model.Done("a", 12));
    EXPECT_EQ(model.Occupied(), 1);
    model.Ticked(20);  // b's second pass and c's only block: both reaped
    EXPECT_EQ(model.Play(Sound("d", 0, 5), 21), 0);  // the host: free since a's SOUND_DONE
    EXPECT_EQ(model.Occupied(), 2);                  // b, until its SOUND_DONE and its repeat
    const std::vector<HeardSound> sounds = model.sounds();
    ASSERT_EQ(sounds.size(), 4u);
    const struct {
        const char* alias;
        int channel;
        Outcome how;
        uint32_t heldTo;
    } expected[] = {{"a", 0, Outcome::kEnded, 10},
                    {"b", 1, Outcome::kEnded, 20},
                    {"c", 0, Outcome::kEnded, 20},
                    {"d", 0, Outcome::kPlaying, 21}};
    for (size_t i = 0; i < sounds.size(); ++i) {
        EXPECT_EQ(sounds[i].request.alias, expected[i].alias);
        EXPECT_EQ(sounds[i].channel, expected[i].channel) << expected[i].alias;
        EXPECT_EQ(sounds[i].how, expected[i].how) << expected[i].alias;
        EXPECT_EQ(sounds[i].heldTo, expected[i].heldTo) << expected[i].alias;
    }
}

// A model that forgets finished sounds answers every call as one that keeps them all, and the
// sounds the last request replaced stay readable. Without ticks the service's side holds every
// sound it took, so only those it refused can be forgotten.
TEST(ServiceModel, ForgettingFinishedSoundsChangesNoAnswer) {
    ServiceModel kept(kBuffers, kBufferSize);
    ServiceModel forgetting(kBuffers, kBufferSize);
    forgetting.ForgetFinished();
    for (ServiceModel* model : {&kept, &forgetting}) {
        model->Play(Sound("a", 0, 5), 0);
        model->Play(Sound("b", 0, 9, 2), 0);
        model->Play(Sound("c", 1, 0, -1), 0);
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
        const auto channel = kept.Play(Sound(r.alias, r.pair, r.priority, r.loop), r.at);
        ASSERT_EQ(forgetting.Play(Sound(r.alias, r.pair, r.priority, r.loop), r.at), channel)
            << r.alias << " at " << r.at;
        ASSERT_EQ(forgetting.replaced(), kept.replaced()) << r.alias << " at " << r.at;
        for (size_t sound : kept.replaced()) {
            EXPECT_EQ(forgetting.sound(sound).alias, kept.sound(sound).alias) << r.alias;
            EXPECT_FALSE(forgetting.Holds(sound)) << r.alias;
        }
        if (channel) {
            EXPECT_EQ(forgetting.LastPlayed(), kept.LastPlayed()) << r.alias;
            EXPECT_TRUE(forgetting.Holds(forgetting.LastPlayed())) << r.alias;
        }
        if (r.done != nullptr) {
            EXPECT_EQ(forgetting.Done(r.done, r.at + 1), kept.Done(r.done, r.at + 1)) << r.done;
        }
        kept.Advance(r.at + 2);
        forgetting.Advance(r.at + 2);
        EXPECT_EQ(forgetting.Occupied(), kept.Occupied()) << r.alias << " at " << r.at;
        EXPECT_EQ(forgetting.NextPassEnd(), kept.NextPassEnd()) << r.alias << " at " << r.at;
    }
    EXPECT_EQ(kept.stays().size(), 10u);
    EXPECT_LT(forgetting.stays().size(), kept.stays().size());
}

}  // namespace
}  // namespace orvane
