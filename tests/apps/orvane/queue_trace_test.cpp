// The queue trace gives back every change exactly as noted, however far apart in time.
#include "timeline/queue_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace orvane {
namespace {

using Changes = std::vector<std::pair<uint32_t, unsigned>>;

// Drains a new reader. The loop ends when Next gives a result that tests false, not on a zero
// field, so the change at time 0 with count 0 is still collected.
Changes ReadAll(const QueueTrace& trace) {
    Changes changes;
    QueueTrace::Reader reader = trace.Read();
    while (const auto change = reader.Next()) {
        changes.emplace_back(change->ms, change->buffers);
    }
    return changes;
}

// A note is kept when its count differs from the count noted just before it, whatever its time:
// {40, 1} stays because 2 came before it, though 1 was noted earlier.
TEST(QueueTrace, GivesBackEachChangeAndDropsRepeats) {
    const struct {
        const char* what;
        Changes noted;
        Changes kept;
    } cases[] = {
        {"nothing", {}, {}},
        {"a count at time 0 is a change", {{0, 0}}, {{0, 0}}},
        {"repeats of the count go",
         {{0, 1}, {10, 1}, {20, 2}, {30, 2}, {40, 1}},
         {{0, 1}, {20, 2}, {40, 1}}},
        // Steps of one, two and three base-128 digits, and the clock's whole range.
        {"long steps",
         {{127, 1}, {255, 2}, {16639, 1}, {2113791, 2}, {UINT32_MAX, 1}},
         {{127, 1}, {255, 2}, {16639, 1}, {2113791, 2}, {UINT32_MAX, 1}}},
        {"a step back and a jump from the clock's end to its start",
         {{500, 1}, {20, 2}, {UINT32_MAX, 3}, {0, 4}},
         {{500, 1}, {20, 2}, {UINT32_MAX, 3}, {0, 4}}},
        {"counts of several digits",
         {{1, 127}, {2, 128}, {3, 70000}, {4, UINT32_MAX}},
         {{1, 127}, {2, 128}, {3, 70000}, {4, UINT32_MAX}}},
    };
    for (const auto& c : cases) {
        // Each case needs its own trace, since the last count decides whether the next note is a
        // repeat.
        QueueTrace trace;
        for (const auto& [ms, buffers] : c.noted) {
            trace.Note(ms, buffers);
        }
        EXPECT_EQ(ReadAll(trace), c.kept) << c.what;
        // Size counts the kept changes, not the calls of Note: five notes with two repeats give 3.
        EXPECT_EQ(trace.Size(), c.kept.size()) << c.what;
        EXPECT_EQ(trace.Empty(), c.kept.empty()) << c.what;
    }
}

}  // namespace
}  // namespace orvane
