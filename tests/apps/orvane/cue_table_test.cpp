// The compact cue table: every field of every kind of cue reads back as added, texts are held
// once, line numbers and the host's numbered aliases survive any order of lines, and the time
// order is stable.
#include "cues/cue_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cues/cue_file.h"
#include "cues/string_table.h"

namespace orvane {
namespace {

Cue Play(const char* path, int line) {
    Cue cue;
    cue.path = path;
    cue.line = line;
    return cue;
}

void ExpectSame(const Cue& read, const Cue& added, uint32_t number) {
    EXPECT_EQ(read.timeMs, added.timeMs);
    EXPECT_EQ(read.kind, added.kind);
    EXPECT_EQ(read.line, added.line);
    EXPECT_EQ(read.path, added.kind == CueKind::kPlay ? added.path : "");
    EXPECT_EQ(read.alias, added.alias);
    EXPECT_EQ(read.number, number);
    EXPECT_EQ(read.pair, added.kind == CueKind::kActive ? 0 : added.pair);
    EXPECT_EQ(read.priority, added.priority);
    EXPECT_EQ(read.loop, added.loop);
    EXPECT_EQ(read.from, added.from);
    EXPECT_EQ(read.offset, added.offset);
    EXPECT_EQ(read.length, added.length);
    EXPECT_EQ(read.active, added.kind != CueKind::kActive || added.active);
}

TEST(CueTable, EveryFieldReadsBackAtItsLimits) {
    std::vector<Cue> cues;
    const auto add = [&cues](Cue cue) { cues.push_back(cue); };
    Cue cue = Play("a.wav", 0);  // a command-line sound
    add(cue);
    cue = Play("/far/b.wav", 3);
    cue.timeMs = 0x7FFFFFFF;
    cue.alias = std::string_view("bell");
    cue.pair = 1;
    cue.priority = kPriorityMax;
    cue.loop = kLoopMax;
    cue.from = SoundFrom::kHandle;
    cue.offset = 0x7FFFFFFF;
    cue.length = 0;
    add(cue);
    cue = Play("a.wav", 4);
    cue.loop = kLoopMin;
    cue.from = SoundFrom::kMemory;
    cue.length = 12;
    add(cue);
    Cue stop;
    stop.kind = CueKind::kStop;
    stop.alias = "bell";
    stop.line = 9;  // after blank lines
    add(stop);
    stop.alias = "#1";
    stop.line = 10;
    add(stop);
    Cue all;
    all.kind = CueKind::kStopAll;
    all.line = 12;
    add(all);
    for (const bool active : {false, true}) {
        Cue device;
        device.kind = CueKind::kActive;
        device.active = active;
        device.line = active ? 14 : 13;
        add(device);
    }
    add(Play("a.wav", 2));  // lines need not rise

    CueTable table;
    for (const Cue& one : cues) {
        table.Add(one);
    }
    ASSERT_EQ(table.size(), cues.size());
    const std::vector<uint32_t> numbers = {1, 0, 2, 0, 0, 0, 0, 0, 3};
    for (size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(table[i], cues[i], numbers[i]);
    }
    // One copy of a text however many cues name it.
    EXPECT_EQ(table[0].path.data(), table[2].path.data());
    EXPECT_EQ(table[1].alias.data(), table[3].alias.data());
}

TEST(CueTable, AliasesOfTheHostsOwnReadBackAsNumbers) {
    CueTable table;
    table.Add(Play("x.wav", 0));
    Cue named = Play("x.wav", 1);
    named.alias = "x";
    table.Add(named);
    table.Add(Play("y.wav", 2));
    EXPECT_EQ(table[0].PlayAlias(), "#1");
    EXPECT_EQ(table[1].PlayAlias(), "x");
    EXPECT_EQ(table[2].PlayAlias(), "#2");

    const struct {
        const char* alias;
        std::optional<uint32_t> number;
    } cases[] = {
        {"#1", 1u},
        {"#4294967295", 4294967295u},
        {"#4294967296", std::nullopt},
        {"#0", std::nullopt},
        {"#01", std::nullopt},
        {"#", std::nullopt},
        {"#-1", std::nullopt},
        {"#+1", std::nullopt},
        {"#1x", std::nullopt},
        {"1", std::nullopt},
        {"a#1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberedAlias(c.alias), c.number) << c.alias;
    }
}

// Numbers are counted, not stored: they must run on across the counts kept every 64 cues, and
// a cue's name is shared exactly by the cues with its path and alias.
TEST(CueTable, NumbersRunOnAndNamesAreSharedByPathAndAlias) {
    CueTable table;
    std::vector<uint32_t> expected;
    uint32_t next = 1;
    for (int i = 0; i < 300; ++i) {
        Cue cue = Play(i % 2 == 0 ? "even.wav" : "odd.wav", i + 1);
        if (i % 3 == 0) {
            cue.alias = "three";
        } else if (i % 7 == 0) {
            cue.kind = CueKind::kStopAll;
        }
        table.Add(cue);
        const bool numbered = cue.kind == CueKind::kPlay && cue.alias.empty();
        expected.push_back(numbered ? next++ : 0);
    }
    for (size_t i = 0; i < table.size(); ++i) {
        ASSERT_EQ(table[i].number, expected[i]) << i;
        ASSERT_EQ(table[i].line, static_cast<int>(i) + 1) << i;
    }
    const auto name = [&table](size_t i) { return table[i].name; };
    EXPECT_EQ(name(0), name(6));  // even.wav, three
    EXPECT_EQ(name(3), name(9));  // odd.wav, three
    EXPECT_EQ(name(1), name(5));  // odd.wav, none
    EXPECT_NE(name(0), name(3));  // another file
    EXPECT_NE(name(0), name(2));  // another alias
}

TEST(CueTable, TimeOrderIsStableAndStartsWhereAsked) {
    CueList list = ParseCues("3 a.wav\n1 b.wav\n1 c.wav\n0 d.wav\n1 e.wav\n2 f.wav\n", "");
    const struct {
        size_t first;
        bool inOrder;
        std::vector<uint32_t> order;
    } cases[] = {
        {0, false, {3, 1, 2, 4, 5, 0}},
        {3, true, {3, 4, 5}},
        {4, true, {4, 5}},
        {6, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InTimeOrder(list.cues, c.first), c.inOrder) << c.first;
        EXPECT_EQ(TimeOrder(list.cues, c.first), c.order) << c.first;
    }
}

// Views of a string table's texts stay where they are as it grows and when it is moved.
TEST(StringTable, TextsStayPutAndAreKeptOnce) {
    StringTable table;
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
    for (int i = 0; i < 5000; ++i) {
        // Short ones fill the shared blocks; every hundredth is long enough for a block of its own.
        texts.push_back(i % 100 == 0 ? std::string(20000, static_cast<char>('a' + i % 26)) +
                                           std::to_string(i)
                                     : "sound" + std::to_string(i) + ".wav");
        ASSERT_EQ(table.Intern(texts.back()), static_cast<uint32_t>(i));
        views.push_back(table[static_cast<uint32_t>(i)]);
    }
    EXPECT_EQ(table.Intern(""), 5000u);
    EXPECT_EQ(table.Intern(""), 5000u);
    EXPECT_EQ(table.Intern(texts[42]), 42u);
    const StringTable moved = std::move(table);
    ASSERT_EQ(moved.size(), 5001u);
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(views[i], texts[i]) << i;
        ASSERT_EQ(moved[static_cast<uint32_t>(i)].data(), views[i].data()) << i;
    }
}

}  // namespace
}  // namespace orvane
