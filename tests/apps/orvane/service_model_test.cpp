// The service model's channels follow the service's rules: pairs, priorities, aliases, and ends
// at the fill cycle that hands out a sound's last block.
#include "play/service_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Ticks 10, 20 and 30 each fill a buffer (four free): once's one block goes at the first,
// thrice's third pass at the third; a SOUND_DONE ends nothing.
TEST(ServiceModel, EndsByTheFillCycleStopAndStopAll) {
    ServiceModel model(kBuffers, kBufferSize);
    model.Play(Sound("once", 0, 0), 0);
    model.Play(Sound("thrice", 0, 0, 2), 0);
    model.Play(Sound("ever", 1, 0, -1), 0);
    model.Play(Sound("stopped", 1, 0, -1), 0);
    model.Ticked(10);
    EXPECT_EQ(model.Occupied(), 3);
    EXPECT_TRUE(model.Done("once", 11));
    EXPECT_TRUE(model.Done("thrice", 11));
    EXPECT_TRUE(model.Done("ever", 11));
    EXPECT_FALSE(model.Done("nobody", 11));
    EXPECT_EQ(model.Occupied(), 3);
    model.Stop("stopped", 15);
    model.Ticked(20);
    EXPECT_EQ(model.Occupied(), 2);
    model.Ticked(30);
    EXPECT_EQ(model.Occupied(), 1);
    model.StopAll(900);
    EXPECT_TRUE(model.Empty());
    const struct {
        Outcome how;
        uint32_t endMs;
    } expected[] = {{Outcome::kEnded, 10},
                    {Outcome::kEnded, 30},
                    {Outcome::kStopped, 900},
                    {Outcome::kStopped, 15}};
    const auto& bars = model.stays();
    ASSERT_EQ(bars.size(), std::size(expected));
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].how, expected[i].how) << i;
        EXPECT_EQ(bars[i].endMs, expected[i].endMs) << i;
    }
}

// A sound's channel is free from the fill cycle that took its last block, before its SOUND_DONE
// arrives, and the model answers the next request from there; the timeline shows the same.
TEST(ServiceModel, AChannelIsFreeFromTheFillThatReapedItsSound) {
    ServiceModel model(kBuffers, kBufferSize);
    ASSERT_EQ(model.Play(Sound("a", 0, 0), 0), 0);
    ASSERT_EQ(model.Play(Sound("b", 0, 0, 1), 0), 1);  // two passes: two fills
    model.Ticked(10);                                  // one buffer: a's only block and b's first
    EXPECT_EQ(model.Play(Sound("c", 0, 5), 11), 0);    // a has gone
    EXPECT_TRUE(model.refused().empty());
    EXPECT_EQ(model.Occupied(), 2);
    EXPECT_TRUE(model.Done("a", 12));
    EXPECT_EQ(model.Occupied(), 2);
    model.Ticked(20);  // b's second pass and c's only block: both reaped
    EXPECT_EQ(model.Play(Sound("d", 0, 5), 21), 0);
    EXPECT_EQ(model.Occupied(), 1);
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

// The device takes and plays the buffer a tick at at fills, when it fills one.
void TickAndPlay(ServiceModel& model, uint32_t at, DWORD& sequence) {
    const bool fills = !model.Empty();  // every buffer is back: a sound on a channel fills one
    model.Ticked(at);
    if (!fills) {
        return;
    }
    PLATFORMWAVEBUFFER buffer{};
    buffer.sequence = ++sequence;
    buffer.length = kBufferSize;
    buffer.writtenAt = at;
    model.Written(buffer);
    buffer.playedFrom = at;
    buffer.playedTo = at + kPassMs;
    buffer.playedBytes = kBufferSize;
    model.Played(buffer);
    model.Returned();
}

// A model that forgets finished sounds answers every call as one that keeps them all, and the
// sounds the last request replaced stay readable. After each request the device plays a buffer.
TEST(ServiceModel, ForgettingFinishedSoundsChangesNoAnswer) {
    ServiceModel kept(kBuffers, kBufferSize);
    ServiceModel forgetting(kBuffers, kBufferSize);
    forgetting.ForgetFinished();
    DWORD keptSequence = 0;
    DWORD forgettingSequence = 0;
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
        TickAndPlay(kept, r.at + 2, keptSequence);
        TickAndPlay(forgetting, r.at + 2, forgettingSequence);
        EXPECT_EQ(forgetting.Occupied(), kept.Occupied()) << r.alias << " at " << r.at;
        EXPECT_EQ(forgetting.OnChannels(), kept.OnChannels()) << r.alias << " at " << r.at;
    }
    EXPECT_TRUE(kept.consistent());
    EXPECT_TRUE(forgetting.consistent());
    EXPECT_EQ(kept.stays().size(), 10u);
    EXPECT_LT(forgetting.stays().size(), kept.stays().size());
}

// Without a timeline a sound's heard times are one span however often the device paused under
// it, so a sound looping for ever holds no more the longer it plays; with one, every span stays.
TEST(ServiceModel, ForgettingKeepsOneHeardSpanASound) {
    ServiceModel kept(kBuffers, kBufferSize);
    ServiceModel forgetting(kBuffers, kBufferSize);
    forgetting.ForgetFinished();
    constexpr int kPasses = 100;
    for (ServiceModel* model : {&kept, &forgetting}) {
        ASSERT_EQ(model->Play(Sound("a", 0, 0, -1), 0), 0);
        DWORD sequence = 0;
        for (uint32_t pass = 0; pass < kPasses; ++pass) {
            TickAndPlay(*model, 1 + pass * 1000, sequence);  // far apart: a gap between each
        }
    }
    const std::vector<HeardSound> all = kept.sounds();
    const std::vector<HeardSound> one = forgetting.sounds();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].heard.size(), static_cast<size_t>(kPasses));
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(one[0].heard.size(), 1u);
    EXPECT_EQ(one[0].heard[0].from, all[0].heard.front().from);
    EXPECT_EQ(one[0].heard[0].to, all[0].heard.back().to);
}

// The model accounts for the end of every sound the service took: a SOUND_DONE owed comes with
// the slice after the fill that reaped the sound, and one that comes before its first pass was
// handed out tells of a source without data. A sound stopped, replaced or still playing owes
// none. Each case runs on a model that keeps every sound and on one that forgets them.
TEST(ServiceModel, AccountsForTheEndOfEverySound) {
    PlayedSound threeBlocks = Sound("a", 0, 0);
    threeBlocks.dataBytes = 3 * kDataBytes;
    const struct {
        const char* what;
        std::function<void(ServiceModel&)> run;
        std::optional<Loss> lost;
    } cases[] = {
        {"done with the slice after the reap",
         [](ServiceModel& m) {
             m.Play(Sound("a", 0, 0), 0);
             m.Ticked(10);
             m.Done("a", 11);
             m.DonesDelivered();
         },
         std::nullopt},
        {"no done with the slice after the reap",
         [](ServiceModel& m) {
             m.Play(Sound("a", 0, 0), 0);
             m.Ticked(10);
             m.DonesDelivered();
         },
         Loss::kDropped},
        {"no done from a sound reaped by the run's last tick",
         [](ServiceModel& m) {
             m.Play(Sound("a", 0, 0), 0);
             m.Ticked(10);
             m.Finish(10);
             m.DonesDelivered();
         },
         Loss::kDropped},
        {"looping: done after the first pass, reaped after the second",
         [](ServiceModel& m) {
             m.Play(Sound("a", 0, 0, 1), 0);
             m.Ticked(10);
             m.DonesDelivered();
             m.Ticked(20);
             m.Done("a", 21);
             m.DonesDelivered();
         },
         std::nullopt},
        {"stopped, replaced by its alias, and playing at the end: no done owed",
         [](ServiceModel& m) {
             m.Play(Sound("stopped", 0, 0, -1), 0);
             m.Play(Sound("replaced", 1, 0, -1), 0);
             m.Play(Sound("ever", 0, 0, -1), 0);
             m.Ticked(10);
             m.DonesDelivered();
             m.Stop("stopped", 15);
             m.Play(Sound("replaced", 1, 0, -1, "again"), 15);
             m.Ticked(20);
             m.DonesDelivered();
             m.Finish(20);
         },
         std::nullopt},
        {"done before the first pass was handed out",
         [&threeBlocks](ServiceModel& m) {
             m.Play(threeBlocks, 0);
             m.Ticked(10);
             m.Done("a", 11);
             m.DonesDelivered();
         },
         Loss::kSilent},
        {"not held by the service",
         [](ServiceModel& m) {
             m.Play(Sound("a", 0, 0, -1), 0);
             m.Ticked(10);
             m.NotHeld();
         },
         Loss::kDropped},
    };
    for (const bool forget : {false, true}) {
        for (const auto& c : cases) {
            ServiceModel model(kBuffers, kBufferSize);
            if (forget) {
                model.ForgetFinished();
            }
            c.run(model);
            ASSERT_EQ(model.lost().has_value(), c.lost.has_value()) << c.what << ", " << forget;
            if (c.lost) {
                EXPECT_EQ(model.lost()->how, *c.lost) << c.what << ", " << forget;
                EXPECT_EQ(model.lost()->request.alias, "a") << c.what << ", " << forget;
            }
        }
    }
}

// Many requests at once replace one another before the service reads any of them: such a
// sound gets no SOUND_DONE, so a forgetting model drops it once the host has read what the
// request replaced, and says every line a keeping model says. A sound whose first pass was read
// before it was replaced stays for the SOUND_DONE that may still come.
TEST(ServiceModel, ForgetsSoundsReplacedBeforeTheyWereRead) {
    ServiceModel kept(kBuffers, kBufferSize);
    ServiceModel forgetting(kBuffers, kBufferSize);
    forgetting.ForgetFinished();
    std::vector<std::string> keptLines;
    std::vector<std::string> forgettingLines;
    kept.OnLine([&](const std::string& line) { keptLines.push_back(line); });
    forgetting.OnLine([&](const std::string& line) { forgettingLines.push_back(line); });
    constexpr int kAtOnce = 50;
    // The host's alias of the n-th sound; built by appending, which GCC 12's -Wrestrict does
    // not misread in a Release build as it does "#" + std::to_string(n).
    const auto numbered = [](int n) {
        std::string alias = "#";
        alias += std::to_string(n);
        return alias;
    };
    DWORD keptSequence = 0;
    DWORD forgettingSequence = 0;
    for (auto [model, sequence] :
         {std::pair{&kept, &keptSequence}, std::pair{&forgetting, &forgettingSequence}}) {
        model->Play(Sound("read", 1, 0), 0);
        TickAndPlay(*model, 1, *sequence);  // its one block is read and played
        model->Play(Sound("read", 1, 0), 2);
        for (int i = 1; i <= kAtOnce; ++i) {
            model->Play(Sound(numbered(i), 0, 0), 3);
        }
        model->Done("read", 4);  // the first one's, which the service posted when it read it
        TickAndPlay(*model, 5, *sequence);
        model->Done(numbered(kAtOnce - 1), 6);
        model->Done(numbered(kAtOnce), 6);
        model->Done("read", 6);
        for (uint32_t at = 10; at < 100; at += 10) {
            TickAndPlay(*model, at, *sequence);
        }
        model->Finish(100);
    }
    EXPECT_EQ(forgettingLines, keptLines);
    EXPECT_EQ(kept.stays().size(), static_cast<size_t>(kAtOnce + 2));
    EXPECT_LE(forgetting.stays().size(), 2u);
    EXPECT_TRUE(forgetting.consistent());
}

}  // namespace
}  // namespace orvane
