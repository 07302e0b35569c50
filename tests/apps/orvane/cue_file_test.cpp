// The cue grammar: times, keywords, options and their ranges, quotes, comments, paths, order.
#include "cues/cue_file.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// A time is decimal seconds rounded half up to whole milliseconds: 1.2345 s is 1234.5 ms and gives
// 1235, 1.23449 s gives 1234, and 0.9995 s carries into the next full second. The largest whole
// second accepted is 2147483, since 2147484000 ms would pass the signed 32-bit maximum of
// 2147483647. Such a value yields nullopt rather than being clamped, as do signs, exponents, a
// lone point and empty text.
TEST(CueTime, RoundsDecimalSecondsToTheNearestMillisecond) {
    const struct {
        const char* text;
        std::optional<uint32_t> ms;
    } cases[] = {
        {"0", 0u},
        {"1.5", 1500u},
        {".25", 250u},
        {"2.", 2000u},
        {"0.0004", 0u},
        {"0.0005", 1u},
        {"1.2345", 1235u},
        {"1.23449", 1234u},
        {"0.9995", 1000u},
        {"2147483", 2147483000u},
        {"2147484", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"one", std::nullopt},
    };
    // Rows are checked with EXPECT, so one wrong row doesn't hide the rest, and the streamed text
    // tells which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseCueTime(c.text), c.ms) << c.text;
    }
}

TEST(CueFile, ReadsEveryKindOfLine) {
    const CueList list = ParseCues(
        "# a soundscape\n"
        "\n"
        "0 bell.wav pair=1 priority=7 alias=bell loop=-1 from=memory length=100  # note\n"
        "1.5 stop bell\n"
        "2 stopall\n"
        "3 active 0\n"
        "4 active 1\n"
        "5 \"/abs/with space.wav\" from=handle offset=10 length=20\n"
        "6 ./stop\n",
        "scenes");
    // The message is evaluated only when the assertion fails, so errors[0] is never read from an
    // empty list.
    ASSERT_TRUE(list.errors.empty()) << list.errors[0].reason;
    // Nine lines go in, but the comment line and the blank one produce no cue.
    ASSERT_EQ(list.cues.size(), 7u);
    const Cue& bell = list.cues[0];
    EXPECT_EQ(bell.kind, CueKind::kPlay);
    EXPECT_EQ(bell.line, 3);
    EXPECT_EQ(bell.path, "scenes/bell.wav");
    EXPECT_EQ(bell.pair, 1);
    EXPECT_EQ(bell.priority, 7);
    EXPECT_EQ(bell.alias, "bell");
    EXPECT_EQ(bell.loop, -1);
    EXPECT_EQ(bell.from, SoundFrom::kMemory);
    EXPECT_EQ(bell.length, 100u);
    // Length may be given with from=memory, but offset stays unset unless the line names it.
    EXPECT_FALSE(bell.offset);
    EXPECT_EQ(list.cues[1].kind, CueKind::kStop);
    EXPECT_EQ(list.cues[1].alias, "bell");
    EXPECT_EQ(list.cues[1].timeMs, 1500u);
    EXPECT_EQ(list.cues[2].kind, CueKind::kStopAll);
    EXPECT_EQ(list.cues[3].kind, CueKind::kActive);
    EXPECT_FALSE(list.cues[3].active);
    EXPECT_TRUE(list.cues[4].active);
    // An absolute path doesn't get the "scenes" directory in front.
    EXPECT_EQ(list.cues[5].path, "/abs/with space.wav");
    EXPECT_EQ(list.cues[5].from, SoundFrom::kHandle);
    EXPECT_EQ(list.cues[5].offset, 10u);
    EXPECT_EQ(list.cues[6].kind, CueKind::kPlay);
    // Writing ./ keeps a sound named like a keyword from being read as that keyword. The directory
    // is joined as text, so the ./ remains in the result.
    EXPECT_EQ(list.cues[6].path, "scenes/./stop");
}

// With an empty directory the path stays relative: "a.wav", not "/a.wav".
TEST(CueFile, DefaultsAreThoseOfAPositionalSound) {
    const CueList list = ParseCues("0 a.wav\n", "");
    ASSERT_EQ(list.cues.size(), 1u);
    const Cue& cue = list.cues[0];
    EXPECT_EQ(cue.path, "a.wav");
    EXPECT_EQ(cue.pair, 0);
    EXPECT_EQ(cue.priority, 0);
    EXPECT_EQ(cue.loop, 0);
    EXPECT_TRUE(cue.alias.empty());
    EXPECT_EQ(cue.from, SoundFrom::kFile);
}

// Quotes may open partway through a word, as after alias=, and are dropped from the value.
TEST(CueFile, QuotesHoldSpacesAndCommentMarks) {
    const CueList list = ParseCues("0 \"my # sounds/a b.wav\" alias=\"two words\"\n", "/x");
    ASSERT_EQ(list.cues.size(), 1u);
    EXPECT_EQ(list.cues[0].path, "/x/my # sounds/a b.wav");
    EXPECT_EQ(list.cues[0].alias, "two words");
}

TEST(CueFile, RefusesEachBadLineWithItsNumberAndReason) {
    // An alias the name service cannot register would name no sound.
    const std::string tooLong = "0 a.wav alias=" + std::string(kAliasMaxBytes + 1, 'q');
    // Each reason is a fragment of the expected message, so the wording around it can change
    // without breaking the row.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"x a.wav", "time 'x'"},
        {"-1 a.wav", "time '-1'"},
        {"1", "needs a sound or a keyword"},
        {"0 a.wav pair=2", "pair is 0 or 1"},
        {"0 a.wav priority=256", "priority is 0 to 255"},
        {"0 a.wav priority=-1", "priority is 0 to 255"},
        {"0 a.wav loop=-2", "loop is -1 to 32767"},
        {"0 a.wav loop=32768", "loop is -1 to 32767"},
        {"0 a.wav loop=1x", "loop is -1 to 32767"},
        {"0 a.wav from=disk", "from is file, memory or handle"},
        {"0 a.wav offset=4", "offset needs from=handle"},
        {"0 a.wav from=memory offset=4", "offset needs from=handle"},
        {"0 a.wav length=4", "length needs from=memory or from=handle"},
        {"0 a.wav from=handle length=-4", "a byte count"},
        {"0 a.wav volume=3", "unknown option 'volume'"},
        {"0 a.wav loud", "'loud' is not KEY=VALUE"},
        {"0 a.wav loop=1 loop=2", "loop is given twice"},
        {"0 a.wav alias=", "alias is empty"},
        {"0 a.wav alias=\"#3\"", "the host's own"},
        {tooLong.c_str(), "alias of 2049 bytes: a name holds at most 2048"},
        {"0 \"a.wav", "double quote is not closed"},
        {"0 stop", "stop takes one alias"},
        {"0 stop a b", "stop takes one alias"},
        {"0 stopall now", "stopall takes nothing"},
        {"0 active 2", "active takes 0 or 1"},
        {"0 active", "active takes 0 or 1"},
    };
    for (const auto& c : cases) {
        const CueList list = ParseCues(std::string("0 ok.wav\n") + c.line + "\n", "");
        // This must be an ASSERT because the checks below index errors[0].
        ASSERT_EQ(list.errors.size(), 1u) << c.line;
        EXPECT_EQ(list.errors[0].line, 2) << c.line;
        EXPECT_NE(list.errors[0].reason.find(c.reason), std::string::npos)
            << c.line << " gave: " << list.errors[0].reason;
        EXPECT_EQ(list.cues.size(), 1u) << c.line;
    }
}

// Unaliased sounds are numbered in file order, not play order, and aliased sounds and keywords use
// up no number: c.wav is #1 though it plays last, then b.wav is #2 and d.wav #3.
TEST(CueFile, SortsByTimeKeepingFileOrderForTiesAndNamesUnaliasedSounds) {
    const CueList list = ParseCues("2 c.wav\n1 a.wav alias=x\n1 b.wav\n0.5 stopall\n1 d.wav\n", "");
    EXPECT_FALSE(InTimeOrder(list.cues, 0));
    std::vector<std::string> order;
    // TimeOrder yields indexes into list.cues, which itself stays in file order.
    for (const uint32_t index : TimeOrder(list.cues, 0)) {
        const Cue cue = list.cues[index];
        order.push_back(cue.kind == CueKind::kStopAll
                            ? "stopall"
                            : std::string(cue.path) + "=" + cue.PlayAlias());
    }
    // The three cues at 1 s keep their file order: a, b, d.
    EXPECT_EQ(order,
              (std::vector<std::string>{"stopall", "a.wav=x", "b.wav=#2", "d.wav=#3", "c.wav=#1"}));
}

}  // namespace
}  // namespace orvane
